#!/usr/bin/env bash
# What a turn costs, in instructions (callgrind), on two walks of TURNS moves (400 by default):
# between the start room and the room north of it, where every view the game keeps stays warm,
# and through the whole maze (the seeded tours of ombrix_maze_walk, every room but the exit and
# the teleporter room), each played piped (from a file into a file) and on pseudo-terminals of
# 24 rows and 80 and 40 columns, where each line is typed only when the game waits for it
# (bench/on-terminal.c). A turn's figure is the difference between that session and the same
# session without the walk, divided by the turns, so that start-up and the end do not count.
# The maze walk's figures are printed against their goals, and the status is 1 when one is missed.
set -euo pipefail
program=${1:?usage: terminal-bench.sh path/to/ombrix path/to/ombrix_maze_walk [turns]}
walker=${2:?usage: terminal-bench.sh path/to/ombrix path/to/ombrix_maze_walk [turns]}
turns=${3:-400}
# A turn through the maze at most: piped, at 80 columns, at 40.
declare -A goal=([piped]=1500 [80]=3000 [40]=3500)
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/on-terminal" "$here/on-terminal.c"
mkdir "$work/state" # no kept game to be offered first
export XDG_STATE_HOME="$work/state" TERM=xterm

# The welcome, a new game, the moves given on standard input, Exit.
session() {
    printf '\nBench\n\nn\n'
    cat
    printf 'm\nx\n\n\n'
}
awk -v n="$turns" 'BEGIN { for (i = 0; i < n; i++) print (i % 2 ? "s" : "n") }' | session > "$work/two-rooms"
"$walker" "$turns" 1 | session > "$work/maze"
session < /dev/null > "$work/none"

# callgrind's total for one run of a session, piped or on a terminal of that many columns.
instructions() {
    local grind=(valgrind --tool=callgrind --callgrind-out-file="$work/out" --log-file="$work/log")
    if [ "$2" = piped ]; then
        "${grind[@]}" "$program" --seed 1 < "$1" > "$work/output"
    else
        "$work/on-terminal" 24 "$2" "$1" "${grind[@]}" "$program" --seed 1
    fi
    sed -n 's/^summary: *//p' "$work/out"
}

declare -A none
for where in piped 80 40; do
    none[$where]=$(instructions "$work/none" "$where")
done
per_turn() {
    echo $((($(instructions "$work/$1" "$2") - none[$2]) / turns))
}

missed=0
printf 'instructions a turn (callgrind, %d turns; terminals of 24 rows):\n' "$turns"
printf '  %-28s %8s %14s %14s\n' walk piped "80 columns" "40 columns"
for walk in two-rooms maze; do
    line=$(printf '  %-28s' "$([ $walk = maze ] && echo 'the whole maze (seed 1)' || echo 'two rooms, back and forth')")
    verdicts=""
    for where in piped 80 40; do
        figure=$(per_turn "$walk" "$where")
        line+=$(printf ' %*d' "$([ $where = piped ] && echo 8 || echo 14)" "$figure")
        if [ $walk = maze ]; then
            if [ "$figure" -le "${goal[$where]}" ]; then verdict=met; else verdict=MISSED; missed=1; fi
            verdicts+=$(printf '\n    %-6s %s: %d (goal: at most %d)' "$verdict" \
                "$([ $where = piped ] && echo piped || echo "a terminal of $where columns")" "$figure" "${goal[$where]}")
        fi
    done
    echo "$line"
done
printf 'goals, a turn through the maze:%s\n' "$verdicts"
exit $missed
