#!/usr/bin/env bash
# The real program on a scripted session read from a file, output to /dev/null:
# turns per second, output bytes per second and peak resident memory.
set -euo pipefail
program=${1:?usage: pipe-bench.sh path/to/ombrix [turns]}
turns=${2:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Welcome (banner pause, name, Enter), a new game, then walks between the start room and the
# room north of it, and out through the menu and the farewell.
{
    printf '\nBench\n\nn\n'
    awk -v n="$turns" 'BEGIN { for (i = 0; i < n; i++) print (i % 2 ? "s" : "n") }'
    printf 'm\nx\n\n\n'
} > "$work/session"
all_turns=$((turns + 1))

bytes=$("$program" < "$work/session" | wc -c)
/usr/bin/time -f '%e %M' -o "$work/time" "$program" < "$work/session" > /dev/null
read -r seconds peak_kib < "$work/time"

awk -v t="$all_turns" -v b="$bytes" -v s="$seconds" -v m="$peak_kib" 'BEGIN {
    if (s <= 0) s = 0.01
    printf "turns:              %d\n", t
    printf "seconds:            %.2f\n", s
    printf "turns per second:   %.0f\n", t / s
    printf "output bytes:       %d\n", b
    printf "bytes per second:   %.0f (%.1f MiB/s)\n", b / s, b / s / 1048576
    printf "peak resident:      %d KiB (%.2f MiB)\n", m, m / 1024
}'
