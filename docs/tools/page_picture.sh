#!/usr/bin/env bash
# page_picture.sh BUILD OUT.png: the README's picture of tonight's page, made
# again from a sample world. Five nights are recorded, a few players gaining
# score between them, so that the page shows moves, lines and a hall of fame;
# the page is then drawn by Debian's headless chromium at a phone-wide and a
# desk-wide size and the desk one kept. Needs python3 and chromium.
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tool=$build/cinderlattice
game=$work/game
"$tool" sample "$game" --records 120 --humans 40 --seed 28 >/dev/null
for night in 1 2 3 4 5; do
  "$tool" record "$game" --night "2026-12-0$night"
  # The game would change scores during the day; here every third player
  # gains an amount fixed by the night and the record index.
  python3 - "$game/User.dat" "$night" <<'PY'
import struct, sys
path, night = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, 'rb').read())
for index in range(1, len(data) // 220):
    at = index * 220
    kind = struct.unpack_from('<H', data, at + 89)[0]
    if kind == 1 and (index + night) % 3 == 0:
        score = struct.unpack_from('<i', data, at + 106)[0]
        struct.pack_into('<i', data, at + 106, score + (index * 7919 * night) % 40000)
open(path, 'wb').write(data)
PY
done
"$tool" record "$game" --night 2026-12-06
"$tool" scores "$game" --format html --history "$game/history.sqlite" --top 12 --title 'The Grid BBS' \
  --output "$work/scores.html"
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=900,680 \
  --screenshot="$work/page.png" "file://$work/scores.html" >/dev/null 2>&1
[ -s "$work/page.png" ] || { echo "page_picture.sh: chromium made no picture" >&2; exit 1; }
mv "$work/page.png" "$out"
echo "page_picture.sh: $out"
