#!/usr/bin/env bash
# Every command line the README and docs/ show in their examples (an indented line that starts
# with `ombrix` or `./play`) is one the program accepts: run in the order the pages show them, in a
# folder and a state folder of their own, with no input, none may be refused as a wrong command
# line (status 2 with nothing on standard output). `./play` passes its options to the game, so
# its lines are run with the game itself; a line whose arguments are a placeholder (`…`, `[`) is
# left out, and so is what follows a `|` or a `#`.
set -euo pipefail
program=$1
source_dir=$2

# The examples are indented code; a fenced block holds a program's output, not a command.
mapfile -t examples < <(cd "$source_dir" && awk '
    FNR == 1 { fenced = 0 }
    /^```/ { fenced = !fenced; next }
    !fenced && /^    +(ombrix|\.\/play)( |$)/ { print FILENAME ":" FNR ":" $0 }' README.md docs/*.md)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state HOME=$work/home
mkdir -p "$work/state" "$work/home" "$work/run"
cd "$work/run"

checked=0
refused=0
for found in "${examples[@]}"; do
    line=${found#*:[0-9]*:}
    [[ $line == *…* || $line == *'['* ]] && continue
    line=${line%%#*}
    line=${line%%|*}
    read -r -a words <<<"$line"
    # The program's own quoting is not needed: no example quotes an argument it runs here.
    rm -f out err
    "$program" "${words[@]:1}" </dev/null >out 2>err &
    pid=$!
    # A refusal ends at once with nothing written; a game, a replay or a watch that waits writes
    # its screen first. Wait for either, with a generous deadline.
    for ((tenth = 0; tenth < 300; tenth++)); do
        kill -0 "$pid" 2>/dev/null || break
        [[ -s out ]] && break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" || true
        status=running
    else
        wait "$pid" && status=0 || status=$?
    fi
    if [[ $status == 2 || ($status == running && ! -s out) ]]; then
        echo "refused: ${found%%:[0-9]*:*}: ${line} (status $status): $(cat err)" >&2
        refused=$((refused + 1))
    fi
    checked=$((checked + 1))
done

echo "$checked command lines of the documents run, $refused refused"
((checked >= 10 && refused == 0))
