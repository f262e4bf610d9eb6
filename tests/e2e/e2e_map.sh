#!/usr/bin/env bash
# The office's own map: a PNG the test makes is chosen through 地图 → 更换地图… on one desk; a
# second desk (an X server of its own) shows it within seconds, and a second picture set with
# tolvarin-map at its next start; the icons placed before keep their stored Left/Top. Zoomed in
# twice with the wheel over an icon and dragged 100 px, the icon's stored Left changes by 100 px
# in map twips at that zoom; the toolbox column does not move by one pixel. Unticking 酒店宾馆
# in the legend hides every hotel, ticking shows them; the finder still flashes a hidden hotel.
# The built-in map shows its own drawn scale bar and north arrow alone, the office's picture the
# zoom-following ones in its bottom left corner.
source "$(dirname "$0")/lib.sh"
: "${TOLVARIN_MAP:?path of tolvarin-map}"

# Near-black pixels of a screen area of a shot: the zoom-following scale bar and north arrow
# are drawn black, nothing of the maps here is.
black_pixels() { # black_pixels shot x y w h
  convert "$E2E_SHOTS/$1.png" -crop "$4x$5+$2+$3" +repage -fuzz 10% -fill white +opaque black \
    -fill black -opaque black -format '%[fx:int((1-mean)*w*h)]' info:
}
# A picture of the test's own: one colour, a darker line every 100 pixels.
make_png() { # make_png path width height r g b
  python3 - "$@" <<'PY'
import struct, sys, zlib
path, w, h, r, g, b = sys.argv[1], *map(int, sys.argv[2:])
plain, line = bytes((r, g, b)), bytes((r // 3, g // 3, b // 3))
rows = bytearray()
for y in range(h):
    rows.append(0)
    rows.extend(b''.join(line if x % 100 == 0 or y % 100 == 0 else plain for x in range(w)))
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
                       + chunk(b'IDAT', zlib.compress(bytes(rows))) + chunk(b'IEND', b''))
PY
}
# The colour of a screen pixel of a shot, as "r,g,b".
pixel_at() { # pixel_at shot x y
  convert "$E2E_SHOTS/$1.png" -format '%[fx:int(255*p{'"$2,$3"'}.r)],%[fx:int(255*p{'"$2,$3"'}.g)],%[fx:int(255*p{'"$2,$3"'}.b)]' info:
}
# The middle of an icon's picture on the screen, for its box's left (or top) screen pixel.
icon_mid_x() { echo $(( $1 + 1095 / 30 )); }
icon_mid_y() { echo $(( $1 + 12 )); }

install_app
install_second_app
make_png "$E2E_DIR/office.png" 1300 1000 30 160 220
make_png "$E2E_DIR/second.png" 1300 1000 220 120 40
# Three hotels and a bank, placed before the map changes; off the picture's lines.
db "insert into tblMap (CtlName, ItemName, Top, Left, Height, Width) values
    ('usrHotel1', '酒店宾馆2', 4300, 6020, 540, 1095), ('usrHotel2', '酒店宾馆3', 6100, 9120, 540, 1095),
    ('usrHotel3', '酒店宾馆4', 8200, 12080, 540, 1095), ('usrBank1', '银行网点2', 4300, 12080, 540, 1095);
    insert into 酒店宾馆 (名称) values ('酒店宾馆2'), ('酒店宾馆3'), ('酒店宾馆4');"
places_before=$(db "select CtlName || ' ' || Left || ' ' || Top from tblMap order by CtlName")

start_x
start_second_x
start_app
start_second_app
shoot_both builtin
crop_twips builtin_c1 0 600 1095 5800 toolbox_before
# The built-in picture draws its own scale bar and north arrow, true at every zoom: the
# zoom-following ones do not stand beside them below the picture (its bottom at Top 10,000).
below=$(black_pixels builtin_c1 $(sx 1095) $(sy 10100) 430 $((1024 - $(sy 10100))))
check "the built-in map shows its own scale bar and north arrow alone ($below black pixels below it)" '[ "$below" = 0 ]'

# 地图 → 更换地图…: the first menu (文件) opened with a click, 地图 reached from it (the fifth of
# the bar: 文件, 城市基本信息录入, 城市基本信息查找, 编辑, 地图), its entry from the bottom.
xdotool mousemove $((CLIENT_X + 15)) $((CLIENT_Y - 12)) click 1; sleep 0.6
xdotool key Right Right Right Right; sleep 0.6
shot menu_open
xdotool key Up Up Return
DIALOG=$(wait_window_exact "更换地图" 10)
check "更换地图… shows a file dialog" '[ -n "$DIALOG" ]'
xdotool type --delay 40 "$E2E_DIR/office.png"; xdotool key Return; sleep 1
shot scale_prompt
# The picture says nothing of its scale: asked, two metres a pixel.
xdotool type --delay 80 "2"; xdotool key Return; sleep 1
shot confirm
check "the change is said first: the icons keep their places" \
  'read_area confirm 380 390 520 170 | grep -q "保持原来存储的位置"'
xdotool key Return; sleep 2
shot office_c1
check "the picture is stored in the database, with its scale" \
  '[ "$(db "select file_name || \" \" || width || \" \" || height || \" \" || metres_per_pixel from tolvarin_mappicture")" = "office.png 1300 1000 2.0" ]'
check "the icons placed before keep their stored Left/Top" \
  '[ "$(db "select CtlName || \" \" || Left || \" \" || Top from tblMap order by CtlName")" = "$places_before" ]'
check "this desk shows the office's picture" '[ "$(pixel_at office_c1 $(sx 14000) $(sy 10000))" = "30,160,220" ]'
# It fills the map, and its scale bar and north arrow stand on it, in the bottom left corner.
office_bar=$(black_pixels office_c1 $(sx 1095) 904 220 120)
check "the office's picture has the zoom-following scale bar in its bottom left corner ($office_bar black pixels)" \
  '[ "$office_bar" -gt 100 ]'
check "the opaque patch of the built-in map is gone with it" '[ "$(pixel_at office_c1 $(sx 6000) $(sy 300))" = "30,160,220" ]'
check "the hotels stand on it where they stood" \
  '[ "$(pixel_at office_c1 $(icon_mid_x $(sx 6020)) $(icon_mid_y $(sy 4300)))" != "30,160,220" ]'

# A fresh shot of the second desk: the colour of its map at a point no icon or legend covers.
second_desk_colour() { use_copy 2; shot "$1_c2"; use_copy 1; pixel_at "$1_c2" $(sx 14000) $(sy 10000); }
# (check looks again for some seconds; the desk looks at the database every three.)
check "the second desk shows it within seconds" '[ "$(second_desk_colour office_seen)" = "30,160,220" ]'

# An administrator sets another picture from the command line; the second desk, started again,
# shows it.
"$TOLVARIN_MAP" "$E2E_DIR/app/Data.mdb" "$E2E_DIR/second.png" --scale 1.5 > "$E2E_DIR/tolvarin-map.log" 2>&1
check "tolvarin-map says the icons keep their places" 'grep -q "图标保持原来存储的位置" "$E2E_DIR/tolvarin-map.log"'
use_copy 2
close_window "$MAIN_WIN"; sleep 2
kill -0 "$APP2_PID" 2>/dev/null && fail "the second copy did not end"
start_second_app
check "the second desk shows tolvarin-map's picture at its next start" \
  '[ "$(second_desk_colour second)" = "220,120,40" ]'
check "and the first desk within seconds" '[ "$(shot second_c1; pixel_at second_c1 $(sx 14000) $(sy 10000))" = "220,120,40" ]'
check "the icons still keep their stored Left/Top" \
  '[ "$(db "select CtlName || \" \" || Left || \" \" || Top from tblMap order by CtlName")" = "$places_before" ]'

# The legend, shown from the menu (地图 → 图例, the third entry from the bottom): unticking
# 酒店宾馆 hides every hotel, ticking shows them again.
xdotool mousemove $((CLIENT_X + 15)) $((CLIENT_Y - 12)) click 1; sleep 0.6
xdotool key Right Right Right Right; sleep 0.6
xdotool key Up Up Up Return; sleep 0.8
shot legend_shown
hotel_pixels() { # hotel_pixels shot: the colour under each hotel's picture
  local l t
  while IFS='|' read -r l t; do pixel_at "$1" "$(icon_mid_x "$(sx "$l")")" "$(icon_mid_y "$(sy "$t")")"; echo; done < <(
    db "select cast(Left as integer), cast(Top as integer) from tblMap where CtlName like 'usrHotel%'")
}
tick_x=$(( $(sx 1095) + 8 + 13 )); tick_y=$(( CLIENT_Y + 7 + 8 + 31 ))
xdotool mousemove "$tick_x" "$tick_y" click 1; sleep 0.8
shot unticked
check "unticked, no hotel shows: the map's colour under each" \
  '[ "$(hotel_pixels unticked | grep -vc "^220,120,40$")" = 0 ]'
check "the bank still shows" '[ "$(pixel_at unticked $(icon_mid_x $(sx 12080)) $(icon_mid_y $(sy 4300)))" != "220,120,40" ]'
# The finder still finds a hidden hotel and shows it while it flashes.
xdotool key ctrl+f
FINDER=$(wait_window_exact "地图查找" 10)
check "Ctrl+F opens the finder" '[ -n "$FINDER" ]'
click_in "$FINDER" 1000 500
xdotool key ctrl+a; sleep 0.2
type_text "酒店宾馆3"
window_origin "$FINDER"
xdotool mousemove $((WX + 240 / 15 + 40)) $((WY + 960 / 15 + 30)); sleep 0.2
xdotool click --repeat 2 --delay 80 1; sleep 0.6
flashed=0
for s in a b c d e f; do
  shot flash_$s
  [ "$(pixel_at flash_$s $(icon_mid_x $(sx 9120)) $(icon_mid_y $(sy 6100)))" != "220,120,40" ] && flashed=$((flashed + 1))
done
check "the finder flashes the hidden hotel" '[ $flashed -gt 0 ]'
xdotool mousemove "$tick_x" "$tick_y" click 1; sleep 0.8
shot ticked
check "ticked again, every hotel shows" '[ "$(hotel_pixels ticked | grep -c "^220,120,40$")" = 0 ]'

# Zoom in twice with the wheel over a hotel, then drag it 100 px to the right.
hx=$(icon_mid_x $(sx 6020)); hy=$(icon_mid_y $(sy 4300))
xdotool mousemove "$hx" "$hy"; sleep 0.3
xdotool click 4; sleep 0.4; xdotool click 4; sleep 0.8
shot zoomed
check "zoomed around the pointer: the hotel is still under it" '[ "$(pixel_at zoomed "$hx" "$hy")" != "220,120,40" ]'
drag "$hx" "$hy" $((hx + 100)) "$hy"
shot dragged
# 100 screen pixels are 1,500 twips of the window; at 1.25 x 1.25 they are 960 twips of the map.
check "the stored Left changed by 100 px in map twips at that zoom, the Top not at all" \
  '[ "$(db "select cast(round(Left) as integer) || \" \" || cast(round(Top) as integer) from tblMap where CtlName = \"usrHotel1\"")" = "6980 4300" ]'
crop_twips dragged 0 600 1095 5800 toolbox_after
check "the toolbox column has not moved by one pixel" '[ "$(pixel_diff toolbox_before toolbox_after)" = 0 ]'

# The next start with the office's picture (its tiles made): the built-in picture never shows,
# not even for a frame. Shots as soon as the window is there, looked at once it has settled.
builtin_colour=$(pixel_at builtin_c1 $(sx 14000) $(sy 10000))
kill "$APP_PID"
wait_app_exit 10 || fail "the program did not end"
( cd "$E2E_DIR/app" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
    exec ./tolvarin >>"$E2E_DIR/app.log" 2>&1 ) &
APP_PID=$!
MAIN_WIN=$(wait_window "城市基本信息-" 30)
for n in 1 2 3 4 5 6; do shot "restart_$n"; sleep 0.15; done
sleep 1.5
read_client_origin
shot restarted
check "started again with the office's picture" '[ "$(pixel_at restarted $(sx 14000) $(sy 10000))" = "220,120,40" ]'
flashed=0
for n in 1 2 3 4 5 6; do
  [ "$(pixel_at "restart_$n" $(sx 14000) $(sy 10000))" = "$builtin_colour" ] && flashed=1
done
check "no frame of the start showed the built-in picture ($builtin_colour)" '[ "$flashed" = 0 ]'
finish
