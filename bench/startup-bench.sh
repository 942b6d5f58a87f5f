#!/usr/bin/env bash
# Start-up to exit on a one-line session (the title's Enter, then the end of input), side by side
# in one run: each program given, then a minimal C program that reads one line and exits
# (bench/one-line.c), built the ordinary way (shared C library), with -static, and linked like the
# Debian package's game (the shared terminfo and zlib libraries too, every symbol bound at the start). Prints the
# median and lowest wall times, each median against each of the three C programs', and the peak
# resident memory (bench/startup-timer.c). RUNS=2000 by default.
#
# usage: startup-bench.sh PROGRAM... [-- GOAL...]
# A PROGRAM may be written NAME=PATH to be shown as NAME. A GOAL names a program and its limits,
# e.g. "tarball: C 0.9, C -static 1.1, peak 1.0": its median at most 0.9 times the C program's and
# 1.1 times the static C program's, its peak at most 1.0 MiB; "peak over C linked like it 0.3" bounds
# a peak by that program's peak plus 0.3 MiB. Each goal is printed with what was measured, and the
# status is 1 when one is missed.
#
# Every program is run from a copy written here the same way, the C programs too: how a file came
# into the page cache (written by a linker, unpacked by tar, read back from the disk) changes how
# the kernel maps it, and a freshly unpacked game was seen to start 10% slower than a copy of the
# same bytes.
set -euo pipefail
programs=()
while (($#)) && [ "$1" != -- ]; do
    programs+=("$1")
    shift
done
(($#)) && shift
((${#programs[@]})) || { echo "usage: startup-bench.sh PROGRAM... [-- GOAL...] (PATH or NAME=PATH)" >&2; exit 2; }
here=$(dirname "$0")
runs=${RUNS:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/built" "$work/run"
cc -O2 -o "$work/startup-timer" "$here/startup-timer.c"
cc -O2 -o "$work/built/c-one-line" "$here/one-line.c"
cc -O2 -static -o "$work/built/c-one-line-static" "$here/one-line.c"
cc -O2 -o "$work/built/c-one-line-like-deb" "$here/one-line.c" -Wl,-z,relro,-z,now -Wl,--no-as-needed -ltinfo -lz
programs+=("C=$work/built/c-one-line" "C -static=$work/built/c-one-line-static"
    "C linked like it=$work/built/c-one-line-like-deb")
copies=()
for ((i = 0; i < ${#programs[@]}; i++)); do
    program=${programs[i]}
    path=${program#*=}
    [ "$path" != "$program" ] || program="$path=$path"
    cat "$path" > "$work/run/$i"
    chmod +x "$work/run/$i"
    copies+=("${program%%=*}=$work/run/$i")
done
printf '\n' > "$work/session"
echo "$runs runs of each, alternating; the session: one empty line, then the end of input"
"$work/startup-timer" "$work/session" "$runs" 3 "$work/summary" "${copies[@]}"

(($#)) || exit 0
echo "goals:"
printf '%s\n' "$@" | awk -F'\t' -v summary="$work/summary" '
    BEGIN {
        while ((getline line < summary) > 0) {
            split(line, field, "\t")
            median[field[1]] = field[2]
            peak[field[1]] = field[3]
        }
    }
    {
        name = substr($0, 1, index($0, ":") - 1)
        if (!(name in median)) { printf "  %s: no such program measured\n", name; missed = 1; next }
        count = split(substr($0, index($0, ":") + 1), limits, ",")
        for (i = 1; i <= count; i++) {
            limit = limits[i]
            sub(/^ +/, "", limit)
            bound = limit
            sub(/.* /, "", bound)
            what = substr(limit, 1, length(limit) - length(bound) - 1)
            if (what == "peak") {
                value = peak[name] / 1024
                shown = sprintf("peak %.2f MiB (at most %s MiB)", value, bound)
            } else if (what ~ /^peak over / && substr(what, 11) in peak) {
                value = (peak[name] - peak[substr(what, 11)]) / 1024
                shown = sprintf("peak %.2f MiB over that of %s (at most %s MiB)", value, substr(what, 11), bound)
            } else if (what in median) {
                value = median[name] / median[what]
                shown = sprintf("%.2fx the time of %s (at most %sx)", value, what, bound)
            } else {
                printf "  %s: no such yardstick: %s\n", name, what
                missed = 1
                continue
            }
            ok = value <= bound + 0
            missed = missed || !ok
            printf "  %-6s %s: %s\n", ok ? "met" : "MISSED", name, shown
        }
    }
    END { exit missed }'
