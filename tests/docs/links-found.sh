#!/usr/bin/env bash
# Every link between the documents finds its file, and its heading when it names one: in the
# source tree, and in a folder that carries them (the tarball's share/doc/ombrix, the Windows
# zip), so that a page one of them links to cannot be left out of it.
#   tests/docs/links-found.sh FOLDER   (the folder that holds README.md and docs/)
set -euo pipefail
cd "$1"

# A heading's anchor as the pages' viewers make it: lower case, blanks as hyphens, no punctuation.
anchors() { sed -n 's/^#\{1,6\} \(.*\)/\1/p' "$1" | tr '[:upper:]' '[:lower:]' | sed "s/[^a-z0-9 _-]//g; s/ /-/g"; }

broken=0
pages=0
for page in README.md NEWS.md CONTRIBUTING.md docs/*.md; do
    [[ -f $page ]] || { echo "no $page in $1" >&2; broken=$((broken + 1)); continue; }
    pages=$((pages + 1))
    while IFS= read -r link; do
        target=${link%%#*}
        anchor=${link#"$target"}
        anchor=${anchor#\#}
        path=$page
        if [[ -n $target ]]; then path=$(dirname "$page")/$target; fi
        if [[ ! -e $path ]]; then
            echo "$page links to $link, which is not there" >&2
            broken=$((broken + 1))
        elif [[ -n $anchor ]] && ! anchors "$path" | grep -qxF -- "$anchor"; then
            echo "$page links to $link, whose page has no such heading" >&2
            broken=$((broken + 1))
        fi
    done < <(grep -oE '\]\([^)]+\)' "$page" | sed 's/^](//; s/)$//' | grep -vE '^[a-z]+:')
done
echo "$pages pages looked at, $broken links broken"
((pages >= 10 && broken == 0))
