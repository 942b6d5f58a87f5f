#!/usr/bin/env bash
# Remakes web/test/windows-game.rec, the record the page's tests play: the Windows build under
# Wine records a short session (a walk, a pick-up, a save, a fight, a load, the exit). Run it
# again when the game's version changes, which a record names.
# Usage: WINEPREFIX=$PWD/build/wine web/test/make-windows-record.sh build/windows/ombrix.exe
set -euo pipefail
windows=$(realpath "${1:?usage: make-windows-record.sh path/to/ombrix.exe}")
here=$(dirname "$(realpath "$0")")
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' "" Ann "" n n s e e p "" i b w w w w w m s game "" f y n m l game "" m x "" > "$work/session"
(cd "$work" && wine "$windows" --seed 7 --record game.rec < session > /dev/null)
cp "$work/game.rec" "$here/windows-game.rec"
echo "make-windows-record: $(grep -c '^line ' "$here/windows-game.rec") lines recorded in $here/windows-game.rec"
