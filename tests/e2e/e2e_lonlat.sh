#!/usr/bin/env bash
# Buildings placed by longitude and latitude, as the clerk meets it: on the office's own
# georeferenced picture (a GeoTIFF in WGS 84 degrees, set with tolvarin-map), a CSV of hotels
# with 经度/纬度 imported through 文件 → 导入…: the dialog guesses the two columns, and each icon
# is stored centred on its point of the picture and shows there on the screen.
source "$(dirname "$0")/lib.sh"
: "${TOLVARIN_MAP:?path of tolvarin-map}"
install_app
APP="$E2E_DIR/app"

# 1300 x 1000 pixels of 0.0001°, its top left corner at 116° E, 40° N; one sand colour.
convert -size 1300x1000 'xc:rgb(225,215,180)' "$E2E_DIR/plain.png"
gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr 116.0 40.0 116.13 39.9 "$E2E_DIR/plain.png" "$E2E_DIR/map.tif"
"$TOLVARIN_MAP" "$APP/Data.mdb" "$E2E_DIR/map.tif" >"$E2E_DIR/map.log" 2>&1
check "the picture is stored with its georeference" '[ "$(db "select count(*) from tolvarin_mappicture")" = 1 ]'

# Hotels on picture pixels (column, row), clear of the legend in the top left corner.
PIXELS="400,250 650,300 900,350 500,550 800,650 1000,500"
python3 - "$E2E_DIR/lonlat.csv" $PIXELS <<'PY'
import sys
with open(sys.argv[1], 'w', encoding='utf-8-sig') as f:
    f.write('名称,电话,经度,纬度\n')
    for i, p in enumerate(sys.argv[2:]):
        c, r = map(int, p.split(','))
        f.write(f'经纬饭店{i},0571-{i:04d},{116 + c * 0.0001:.6f},{40 - r * 0.0001:.6f}\n')
PY

start_x
start_app
sleep 2
shot before
WIN_X=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left X/ {print $4}')
WIN_Y=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1
sleep 0.8; xdotool key Down; sleep 0.3; shot file_menu_import; xdotool key Return   # 导入…
PICK=$(wait_window_exact "导入" 10)
check "导入… asks for the sheet" '[ -n "$PICK" ]'
sleep 1; shot import_pick
type_text "$E2E_DIR/lonlat.csv"; xdotool key Return
DIALOG=$(wait_window_exact "导入 - lonlat.csv-$BANNER_TITLE" 15)
check "the import dialog shows the sheet, titled with the banner" '[ -n "$DIALOG" ]'
sleep 1; shot import_dialog
if [ -n "$DIALOG" ]; then
  # (The choosers as guessed, 经度 and 纬度: the shot shows them; the stored places prove them.)
  xdotool key Return   # 导入, the dialog's default button
fi
for i in $(seq 1 40); do [ "$(db "select count(*) from tblMap")" -gt 0 ] && break; sleep 0.5; done
sleep 1; shot import_report
xdotool key Return; sleep 2
check "six records" '[ "$(db "select count(*) from 酒店宾馆")" = 6 ]'
check "six icons" '[ "$(db "select count(*) from tblMap")" = 6 ]'
# Each icon centred on its point: pixel (c, r) is at twips (1095 + 15c, 100 + 15r).
i=0; off=0
for p in $PIXELS; do
  c=${p%,*}; r=${p#*,}
  got=$(db "select (Left + Width / 2.0 - (1095 + 15 * $c)) * (Left + Width / 2.0 - (1095 + 15 * $c))
                 + (Top + Height / 2.0 - (100 + 15 * $r)) * (Top + Height / 2.0 - (100 + 15 * $r)) < 0.01
            from tblMap where ItemName = '经纬饭店$i'")
  [ "$got" = 1 ] || { off=$((off + 1)); log "经纬饭店$i: $(db "select Left, Top, Width, Height from tblMap where ItemName = '经纬饭店$i'")"; }
  i=$((i + 1))
done
check "each icon's Left/Top centres it on its longitude and latitude ($off off)" '[ "$off" = 0 ]'
shot imported
# On the screen: where each icon stands the shot differs from the map before the import.
missing=$(icons_unseen before imported 6 < <(db "select cast(Left as int), cast(Top as int) from tblMap"))
check "the icons show on the screen at their places ($missing not)" '[ "$missing" -eq 0 ]'
finish
