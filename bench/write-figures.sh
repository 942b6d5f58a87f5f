#!/usr/bin/env bash
# The figures of `make bench` and `make bench-startup` in docs/benchmarks.md are what they
# printed last, written here between the page's markers for each, with the day, the cores and the
# load they ran at: the page's own words only say what each line measures and its goal.
#
#   bench/write-figures.sh bench|bench-startup OUTPUT PAGE   the block of one, from its output
#   bench/write-figures.sh --check PAGE                       both blocks, in the form written here
#
# The lines each block must hold, which the page's table names as "printed by": a bench whose
# output no longer has one is not written, and a page whose block lacks one fails the check.
set -euo pipefail

lines_of() {
    case $1 in
    bench) printf '%s\n' \
        '^oneTurn +[0-9.]+ [^ ]*s ' \
        '^peak resident: +[0-9]+ KiB \([0-9.]+ MiB\)$' \
        '^  ratio: +[0-9.]+x$' \
        '^  two rooms, back and forth( +[0-9]+){3}$' \
        '^  the whole maze \(seed 1\)( +[0-9]+){3}$' \
        '^    (met|MISSED) +piped: [0-9]+ \(goal: at most [0-9]+\)$' \
        '^    (met|MISSED) +a terminal of 80 columns: [0-9]+ \(goal: at most [0-9]+\)$' \
        '^    (met|MISSED) +a terminal of 40 columns: [0-9]+ \(goal: at most [0-9]+\)$' ;;
    bench-startup) printf '%s\n' \
        '^peak resident: +[0-9]+ KiB \([0-9.]+ MiB\)$' \
        '^  ratio: +[0-9.]+x$' \
        '^[0-9]+ runs of each, alternating' \
        '^tarball +[0-9]+ µs +[0-9]+ µs +[0-9.]+x +[0-9.]+x +[0-9.]+x +[0-9]+ KiB' \
        '^Debian package +[0-9]+ µs' \
        '^make build, shared C\+\+ runtime +[0-9]+ µs' \
        '^C +[0-9]+ µs' \
        '^  (met|MISSED) +tarball: [0-9.]+x the time of C \(' \
        '^  (met|MISSED) +tarball: peak [0-9.]+ MiB \(' \
        '^  (met|MISSED) +Debian package: [0-9.]+x the time of C linked like it \(' \
        '^  (met|MISSED) +Debian package: peak [0-9.]+ MiB over that of C linked like it \(' ;;
    *) echo "write-figures.sh: no such benchmark: $1" >&2; exit 2 ;;
    esac
}
begin_marker() { echo "<!-- the figures of make $1, written by bench/write-figures.sh: not by hand -->"; }
end_marker() { echo "<!-- end of the figures of make $1 -->"; }

# The lines of the block between the markers, with the markers' count as the first line.
block_of() {
    awk -v begin="$(begin_marker "$1")" -v end="$(end_marker "$1")" '
        $0 == begin { inside = 1; begins++; next }
        $0 == end { inside = 0; ends++; next }
        inside { print }
        END { if (begins != 1 || ends != 1 || inside) exit 1 }' "$2"
}

# Every line the benchmark must print is there, in the text given.
holds_every_line() {
    local name=$1 text=$2 pattern missing=0
    while IFS= read -r pattern; do
        if ! grep -Eq -- "$pattern" <<<"$text"; then
            echo "write-figures.sh: the figures of make $name have no line like: $pattern" >&2
            missing=1
        fi
    done < <(lines_of "$name")
    return $missing
}

if [[ ${1-} == --check ]]; then
    page=$2
    failed=0
    for name in bench bench-startup; do
        if ! block=$(block_of "$name" "$page"); then
            echo "write-figures.sh: $page needs one block of the figures of make $name, between:" >&2
            echo "  $(begin_marker "$name")" >&2
            echo "  $(end_marker "$name")" >&2
            failed=1
            continue
        fi
        heading="^\`make $name\` on [0-9]{4}-[0-9]{2}-[0-9]{2} at [0-9]{2}:[0-9]{2} UTC, [0-9]+ cores?, load average [0-9.]+:$"
        if ! sed -n 2p <<<"$block" | grep -Eq "$heading" || [[ $(sed -n 4p <<<"$block") != '```' ]] ||
            [[ $(tail -n 1 <<<"$block") != '```' ]]; then
            echo "write-figures.sh: the block of make $name is not in the form written here (its heading, then the output fenced)" >&2
            failed=1
        fi
        holds_every_line "$name" "$block" || failed=1
    done
    exit $failed
fi

name=$1
output=$2
page=$3
lines_of "$name" >/dev/null
figures=$(cat "$output")
holds_every_line "$name" "$figures" || exit 1
block_of "$name" "$page" >/dev/null || {
    echo "write-figures.sh: $page has no single block for the figures of make $name" >&2
    exit 1
}
{
    echo
    echo "\`make $name\` on $(date -u '+%Y-%m-%d at %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg):"
    echo
    echo '```'
    echo "$figures"
    echo '```'
} > "$page.figures"
awk -v begin="$(begin_marker "$name")" -v end="$(end_marker "$name")" -v figures="$page.figures" '
    $0 == begin { print; while ((getline line < figures) > 0) print line; skipping = 1; next }
    $0 == end { skipping = 0 }
    !skipping { print }' "$page" > "$page.new"
rm "$page.figures"
mv "$page.new" "$page"
echo "the figures of make $name written into $page"
