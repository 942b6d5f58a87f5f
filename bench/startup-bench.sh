#!/usr/bin/env bash
# Start-up to exit on a one-line session (the title's Enter, then the end of input), side by side
# in one run: each program given, then a minimal C program that reads one line and exits
# (bench/one-line.c). Prints the median and lowest wall times, each median against the C
# program's, and the peak resident memory (bench/startup-timer.c). RUNS=2000 by default.
# A PROGRAM may be written NAME=PATH to be shown as NAME.
set -euo pipefail
(($#)) || { echo "usage: startup-bench.sh PROGRAM... (PATH or NAME=PATH)" >&2; exit 2; }
here=$(dirname "$0")
runs=${RUNS:-2000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -O2 -o "$work/startup-timer" "$here/startup-timer.c"
cc -O2 -o "$work/c-one-line" "$here/one-line.c"
printf '\n' > "$work/session"
echo "$runs runs of each, alternating; the session: one empty line, then the end of input"
"$work/startup-timer" "$work/session" "$runs" "$@" "C, reads one line=$work/c-one-line"
