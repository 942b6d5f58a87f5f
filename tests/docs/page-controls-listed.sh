#!/usr/bin/env bash
# The page's controls that docs/screen-reader.md lists, in their order, are the controls of the
# page's bar in web/index.html: a control added, renamed or moved there and not in the list (or
# the other way round) fails here.
set -euo pipefail
source_dir=$1

# Each control's name as the page gives it: a button's or a link's words, a list's label.
page=$(sed -n '/<header>/,/<\/header>/p' "$source_dir/web/index.html" |
    sed -n -e 's|.*<button[^>]*>\(.*\)</button>.*|\1|p' -e 's|.*<a [^>]*>\(.*\)</a>.*|\1|p' \
        -e 's|.*<label>\([^<]*[^ <]\) *<select.*|\1|p' | sed 's/&hellip;/…/g')
listed=$(sed -n 's/^[0-9]*\. \*\*\([^*]*\)\*\*.*/\1/p' "$source_dir/docs/screen-reader.md")

if [[ $(wc -l <<<"$page") -lt 5 ]]; then
    echo "found only these controls in web/index.html's bar: $page" >&2
    exit 1
fi
if [[ "$page" != "$listed" ]]; then
    echo "docs/screen-reader.md lists the page's controls otherwise than web/index.html has them:" >&2
    diff <(echo "$listed") <(echo "$page") --label docs/screen-reader.md --label web/index.html -u >&2 || true
    exit 1
fi
