#!/usr/bin/env bash
# The office's own picture, large and turned: set with tolvarin-map while the program runs, it
# shows at once as a coarse image while its tiles are made off the user's thread (the map zooms
# meanwhile), then from its tiles; the north arrow turns to the picture's north; tolvarin-export
# prints the database's own picture.
source "$(dirname "$0")/lib.sh"
: "${TOLVARIN_MAP:?path of tolvarin-map}"
: "${TOLVARIN_EXPORT:?path of tolvarin-export}"

install_app
# A 16,000 x 12,000 scan of the test's own: blocks of green and sand, streets between them,
# drawn small and enlarged by GDAL (never whole in this script's memory).
python3 - "$E2E_DIR/small.png" <<'PY'
import struct, sys, zlib
w, h = 1600, 1200
rows = bytearray()
for y in range(h):
    rows.append(0)
    for x in range(w):
        if x % 80 < 6 or y % 60 < 5:
            rows += bytes((235, 235, 225))
        elif (x // 80 + y // 60) % 2:
            rows += bytes((120, 180, 110))
        else:
            rows += bytes((215, 190, 140))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                              + chunk(b'IDAT', zlib.compress(bytes(rows), 1)) + chunk(b'IEND', b''))
PY
gdal_translate -q -outsize 1000% 1000% -r nearest -co COMPRESS=DEFLATE -co ZLEVEL=1 -co TILED=YES \
  "$E2E_DIR/small.png" "$E2E_DIR/scan.tif"
# Its world file turns it: columns (cos, sin) and rows (sin, -cos) of 2 metres put north 30
# degrees clockwise from up.
printf '%s\n' 1.7320508 1.0 1.0 -1.7320508 500000 3400000 > "$E2E_DIR/scan.tfw"

start_x
start_app
shot builtin
# The built-in picture draws its own scale bar and north arrow: the zoom-following ones show
# once those have left the view. Zoomed in far around its middle, they stand in the map's
# bottom left corner as they will for the scan; then back to the view of the start.
xdotool mousemove "$(sx 8000)" "$(sy 5000)"; sleep 0.3
for i in 1 2 3 4 5 6 7 8; do xdotool click 4; sleep 0.3; done
sleep 0.8; shot builtin_zoomed
for i in 1 2 3 4 5 6 7 8; do xdotool click 5; sleep 0.3; done
sleep 0.8
CACHE="$XDG_CACHE_HOME/Tolvarin/maps"

"$TOLVARIN_MAP" "$E2E_DIR/app/Data.mdb" "$E2E_DIR/scan.tif" >"$E2E_DIR/map.log" 2>&1
check "tolvarin-map stores the scan" '[ "$(db "select count(*) from tolvarin_mappicture")" = 1 ]'
# The desk follows within its look (3 s) and starts the tiles: a half-made folder in its cache.
check "the tiles are being made" 'ls -a "$CACHE" 2>/dev/null | grep -q "^\.pyramid-"'
# Its coarse image comes first (the whole scan read once, about a second), the tiles after.
sleep 1.5
making=0; ls -a "$CACHE" | grep -q '^\.pyramid-' && making=1
shot coarse
# While they are made the map answers: the zoom key changes what it shows.
xdotool mousemove "$(sx 8000)" "$(sy 5000)"; xdotool key plus; sleep 0.6
shot coarse_zoomed
still=0; ls -a "$CACHE" | grep -q '^\.pyramid-' && still=1
if [ "$making" = 1 ] && [ "$still" = 1 ]; then
  crop_twips coarse 1500 600 12000 9000 coarse_part
  crop_twips coarse_zoomed 1500 600 12000 9000 coarse_zoomed_part
  check "the map zooms while its tiles are made" '[ "$(pixel_diff coarse_part coarse_zoomed_part)" -gt 1000 ]'
else
  log "the tiles were made before the zoom could be tried ($making $still)"
fi
check "the pyramid appears, whole, under its own name" \
  'ls "$CACHE"/*.tif >/dev/null 2>&1 && ! ls -a "$CACHE" | grep -q "^\.pyramid-"'
sleep 1
xdotool key equal; sleep 0.8
shot tiled
# The picture on screen: its green and sand blocks, not the built-in town.
crop_twips tiled 1500 1500 15000 12000 tiled_part
count_near() { # count_near shot colour: pixels near the colour
  convert "$E2E_SHOTS/$1.png" -fuzz 8% -fill black -opaque "$2" -fill white +opaque black \
    -format '%[fx:int((1-mean)*w*h)]' info:
}
green=$(count_near tiled_part '#78B46E'); sand=$(count_near tiled_part '#D7BE8C')
check "the scan's blocks show from its tiles ($green green, $sand sand pixels)" \
  '[ "$green" -gt 20000 ] && [ "$sand" -gt 20000 ]'
no_message_box || fail "a message box came up"

# The north arrow: its tip, the top-most dark pixel over the scale bar's right (172 px right of
# the bar's left edge, itself 8 px right of the map's), straight above the arrow's middle when
# upright (the built-in picture's zoomed in), leaning right for the scan turned 30 degrees (12 px
# from the middle: 6 px). Over the built-in picture at the default view no bar and arrow of the
# program's stand there: the picture's own drawn ones show whole.
ARROW_X=$(( CLIENT_X + 1095 / 15 + 8 + 172 ))
arrow_tip() { # arrow_tip shot: the tip's x less the arrow's middle
  convert "$E2E_SHOTS/$1.png" -crop "40x260+$((ARROW_X - 20))+760" +repage -colorspace gray txt:- |
    awk -F'[,: ()]+' 'NR > 1 && $3 < 60 { if (!seen || $2 < y) { y = $2; x = $1; seen = 1 } }
                      END { print (seen ? x - 20 : 99) }'
}
beside=$(arrow_tip builtin); up=$(arrow_tip builtin_zoomed); turned=$(arrow_tip tiled)
log "north arrow tip: $turned px right of its middle over the scan, $up upright ($beside beside the built-in picture)"
check "no second arrow beside the built-in picture's own" '[ "$beside" = 99 ]'
check "the built-in picture's arrow, zoomed in, points straight up" '[ "$up" -ge -2 ] && [ "$up" -le 1 ]'
check "the scan's arrow leans 30 degrees right of upright" \
  '[ "$turned" -ge 3 ] && [ "$turned" -le 9 ] && [ $((turned - up)) -ge 4 ] && [ $((turned - up)) -le 8 ]'

# --- tolvarin-export prints the database's own picture -----------------------------------------
"$TOLVARIN_EXPORT" "$E2E_DIR/app/Data.mdb" "$E2E_DIR/map.pdf" >"$E2E_DIR/export.log" 2>&1
check "the map is exported as PDF" '[ -s "$E2E_DIR/map.pdf" ]'
pdftoppm -r 50 -png -singlefile "$E2E_DIR/map.pdf" "$E2E_SHOTS/exported"
sand=$(count_near exported '#D7BE8C')
check "its map is the scan ($sand sand pixels)" '[ "$sand" -gt 30000 ]'
finish
