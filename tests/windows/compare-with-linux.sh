#!/usr/bin/env bash
# The Windows executable under Wine and the Linux one play the same scripted session with the
# same seed, each in a folder of its own: both must write the same bytes and the same saved
# games. The Windows game records its session, and the Linux one replays that record, in an
# empty folder, to the same bytes again, writing no file. Wine is quiet and uses the prefix named by WINEPREFIX, if set.
set -euo pipefail
linux=$(realpath "${1:?usage: compare-with-linux.sh path/to/ombrix path/to/ombrix.exe}")
windows=$(realpath "${2:?usage: compare-with-linux.sh path/to/ombrix path/to/ombrix.exe}")
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The welcome and a new game; a walk north and back, then east to the emerald and on to the
# diamond, each picked up; the inventory; back west to the monster of the start room; a save
# before the fight. Each fight is answered "y" and then "n", which passes the pause after a
# win and declines another round after a draw or a loss, so that the session goes on the same
# way whatever the seed brings; a load after each fight puts the monster back. Last the
# inventory again, a second save, and the exit with its farewell.
session=(
    "" Ann "" n
    n s e e p "" e e e p ""
    i b
    w w w w w
    m s game ""
    f y n
    m l game ""
    f y n
    m l game ""
    i b
    m s end ""
    m x ""
)
printf '%s\n' "${session[@]}" > "$work/session"

mkdir "$work/linux" "$work/windows"
(cd "$work/linux" && cat "$work/session" | "$linux" --seed 7 > "$work/linux.out")
(cd "$work/windows" && cat "$work/session" | wine "$windows" --seed 7 --record game.rec > "$work/windows.out")
mkdir "$work/replay"
mv "$work/windows/game.rec" "$work/game.rec"
(cd "$work/replay" && "$linux" --replay "$work/game.rec" --speed 0 > "$work/replay.out")

# The session must have done what it is for, or an equal output would prove little.
for landmark in '2. 1 diamond(s)' '5. 1 emerald(s)' 'Saved' 'Loaded' 'The moster strikes with' 'Goodbye Ann'; do
    if ! grep -qaF "$landmark" "$work/linux.out"; then
        echo "compare-with-linux: the session never showed \"$landmark\"" >&2
        exit 1
    fi
done

status=0
cmp "$work/linux.out" "$work/windows.out" || status=1
cmp "$work/windows.out" "$work/replay.out" || status=1
if [[ -n "$(ls -A "$work/replay")" ]]; then
    echo "compare-with-linux: the replay wrote files: $(ls -A "$work/replay")" >&2
    status=1
fi
for saved in game.sav end.sav; do
    cmp "$work/linux/$saved" "$work/windows/$saved" || status=1
done
if ((status == 0)); then
    echo "compare-with-linux: $(wc -c < "$work/linux.out") bytes of output, two saved games and the replay of the Windows record are the same"
fi
exit $status
