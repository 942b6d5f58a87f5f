#!/usr/bin/env bash
# What a turn costs, in instructions (callgrind), piped and on a terminal of 80x24 columns: the
# walk of the piped benchmark, TURNS turns long (200 by default) played once from a file into
# a file, once on a pseudo-terminal where each line is typed only when the game waits for it
# (bench/on-terminal.c). A turn's figure is the difference between that session and the same
# session without the walk, divided by the turns, so that start-up and the end do not count.
# The status is 1 when the terminal's figure is above the goal (5,000 by default).
set -euo pipefail
program=${1:?usage: terminal-bench.sh path/to/ombrix [turns] [goal]}
turns=${2:-200}
goal=${3:-5000}
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/on-terminal" "$here/on-terminal.c"
mkdir "$work/state" # no kept game to be offered first
export XDG_STATE_HOME="$work/state" TERM=xterm

# The welcome, a new game, the walk between the start room and the room north of it, Exit.
session() {
    printf '\nBench\n\nn\n'
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) print (i % 2 ? "s" : "n") }'
    printf 'm\nx\n\n\n'
}
session "$turns" > "$work/walk"
session 0 > "$work/none"

# callgrind's total for one run of a session, piped or on the terminal.
instructions() {
    local grind=(valgrind --tool=callgrind --callgrind-out-file="$work/out" --log-file="$work/log")
    if [ "$2" = piped ]; then
        "${grind[@]}" "$program" --seed 1 < "$1" > "$work/output"
    else
        "$work/on-terminal" 24 80 "$1" "${grind[@]}" "$program" --seed 1
    fi
    sed -n 's/^summary: *//p' "$work/out"
}

per_turn() {
    local walk none
    walk=$(instructions "$work/walk" "$1")
    none=$(instructions "$work/none" "$1")
    echo $(((walk - none) / turns))
}

piped=$(per_turn piped)
terminal=$(per_turn terminal)
printf 'instructions a turn (callgrind, %d turns, a terminal of 80 columns and 24 rows):\n' "$turns"
printf '  piped:      %6d\n' "$piped"
printf '  terminal:   %6d (%.1fx the piped; goal: at most %d) %s\n' "$terminal" \
    "$(awk -v t="$terminal" -v p="$piped" 'BEGIN { print t / p }')" "$goal" \
    "$([ "$terminal" -le "$goal" ] && echo met || echo MISSED)"
[ "$terminal" -le "$goal" ]
