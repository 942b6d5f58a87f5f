#!/usr/bin/env bash
# The real program on a scripted session read from a file: turns per second, output bytes per
# second and peak resident memory; then, side by side, the session piped through `cat` against
# `cat | cat` moving the very same output bytes, the best of several runs of each.
set -euo pipefail
program=${1:?usage: pipe-bench.sh path/to/ombrix [turns] [runs]}
turns=${2:-100000}
runs=${3:-7}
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

"$program" < "$work/session" > "$work/output"
bytes=$(wc -c < "$work/output")
/usr/bin/time -f '%e %M' -o "$work/time" "$program" < "$work/session" > /dev/null
read -r _ peak_kib < "$work/time"

# Seconds with nanoseconds for one run of a shell command line.
seconds_of() {
    local start end
    start=$(date +%s%N)
    bash -c "$1"
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000 ))" | awk '{ printf "%.4f", $1 / 1e6 }'
}

game_best=999
cat_best=999
for _ in $(seq "$runs"); do
    game=$(seconds_of "'$program' < '$work/session' | cat > /dev/null")
    moved=$(seconds_of "cat '$work/output' | cat > /dev/null")
    game_best=$(awk -v a="$game" -v b="$game_best" 'BEGIN { print (a < b ? a : b) }')
    cat_best=$(awk -v a="$moved" -v b="$cat_best" 'BEGIN { print (a < b ? a : b) }')
done

awk -v t="$all_turns" -v b="$bytes" -v s="$game_best" -v c="$cat_best" -v m="$peak_kib" -v r="$runs" 'BEGIN {
    printf "turns:              %d\n", t
    printf "output bytes:       %d\n", b
    printf "peak resident:      %d KiB (%.2f MiB)\n", m, m / 1024
    printf "best of %d runs, side by side:\n", r
    printf "  ombrix < session | cat > /dev/null:   %.4f s (%.0f turns/s, %.1f MiB/s)\n", s, t / s, b / s / 1048576
    printf "  cat output | cat > /dev/null:         %.4f s\n", c
    printf "  ratio:                                %.2fx\n", s / c
}'
