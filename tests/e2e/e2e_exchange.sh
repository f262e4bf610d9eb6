#!/usr/bin/env bash
# What goes in and out, as the user meets it: 1,000 hotels with positions imported (by another
# desk, tolvarin-import) show on the map at their places, one change of the history, and a file
# with a bad number writes nothing; the map exported as PDF through 文件 → 导出地图为 PDF… holds
# the title, the legend and the captions as text and the icons in its picture; a backup made
# while a second desk places icons passes integrity_check; a restore while that desk runs is
# refused with a message, and once it has gone the restore brings back the map of the backup.
source "$(dirname "$0")/lib.sh"
: "${TOLVARIN_IMPORT:?path of tolvarin-import}"
: "${TOLVARIN_EXPORT:?path of tolvarin-export}"
install_app
start_x
APP="$E2E_DIR/app"

# Positions in a grid across the map, clear of the toolbox and of each other's captions.
python3 - "$E2E_DIR/hotels.csv" "$E2E_DIR/bad.csv" <<'PY'
import sys
with open(sys.argv[1], 'w', encoding='utf-8-sig') as f:
    f.write('名称,电话,房间数目,级别,Left,Top\n')
    for i in range(1000):
        f.write(f'酒店{i},0571-{i:04d},{i % 300},三星,{2400 + (i % 40) * 400},{1500 + (i // 40) * 480}\n')
with open(sys.argv[2], 'w', encoding='utf-8-sig') as f:
    f.write('名称,房间数目,Left,Top\n好宾馆,3,3000,3000\n坏宾馆,三十,3000,3600\n')
PY

# The bare map as PDF, what the icons' pixels are judged against.
"$TOLVARIN_EXPORT" "$APP/Data.mdb" "$E2E_DIR/bare.pdf" >/dev/null 2>&1
blue_of() { # pixels near the hotel picture's blue on a PDF's page at 40 dpi
  pdftoppm -r 40 -png "$1" "$E2E_SHOTS/$2"
  convert "$E2E_SHOTS/$2-1.png" -fuzz 12% -fill white +opaque '#2f6fb0' -fill black -opaque '#2f6fb0' \
    -format '%[fx:int((1-mean)*w*h)]' info: 2>/dev/null || echo 0
}
bare_blue=$(blue_of "$E2E_DIR/bare.pdf" bare_page)

start_app
shot empty
# --- Import by another desk: the running map follows -------------------------------------------
"$TOLVARIN_IMPORT" "$E2E_DIR/bad.csv" "$APP/Data.mdb" --category 酒店宾馆 >"$E2E_DIR/bad.log" 2>&1 && bad=0 || bad=$?
check "a file with a bad number fails" '[ "$bad" -ne 0 ]'
check "naming its row" 'grep -q "第 3 行" "$E2E_DIR/bad.log" && grep -q "房间数目" "$E2E_DIR/bad.log"'
check "and nothing of it is written" '[ "$(db "select count(*) from 酒店宾馆") $(db "select count(*) from tblMap")" = "0 0" ]'
"$TOLVARIN_IMPORT" "$E2E_DIR/hotels.csv" "$APP/Data.mdb" --category 酒店宾馆 >"$E2E_DIR/import.log" 2>&1
check "1,000 records" '[ "$(db "select count(*) from 酒店宾馆")" = 1000 ]'
check "1,000 icons stored at their places" \
  '[ "$(db "select count(*) from tblMap m join 酒店宾馆 h on h.名称 = m.ItemName where m.Left = 2400 + (cast(substr(h.名称, 3) as int) % 40) * 400 and m.Top = 1500 + (cast(substr(h.名称, 3) as int) / 40) * 480")" = 1000 ]'
check "one change of the history" '[ "$(db "select count(distinct change_id) || kind from tolvarin_history")" = 1import ]'
check "the file was backed up before" '[ -n "$(ls "$APP/备份" | grep -E "^Data-.*\.mdb$")" ]'
sleep 4
shot imported
# Every icon's picture shows where its row says: the shot differs from the empty map there.
missing=0
while IFS='|' read -r left top; do
  px=$(( $(sx "$left") + 36 )); py=$(( $(sy "$top") + 12 ))
  a=$(convert "$E2E_SHOTS/empty.png" -crop "4x4+$px+$py" +repage -format '%[fx:mean]' info:)
  b=$(convert "$E2E_SHOTS/imported.png" -crop "4x4+$px+$py" +repage -format '%[fx:mean]' info:)
  # (The legend stands over the map's top left corner.)
  [ "$left" -lt 3600 ] && [ "$top" -lt 4200 ] && continue
  [ "$a" = "$b" ] && missing=$((missing + 1))
done < <(db "select cast(Left as int), cast(Top as int) from tblMap where (ID % 50) = 1 and Top < 12000")
check "the icons show on the screen at their places (sampled, $missing unchanged)" '[ "$missing" -eq 0 ]'

# --- The map as PDF through the menu ----------------------------------------------------------
pdf="$E2E_DIR/城市地图.pdf"
WIN_X=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left X/ {print $4}')
WIN_Y=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1
sleep 0.8; shot file_menu
for i in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done   # 导入… 导出表格… 打印表格… 打印地图… 导出地图为 PDF…
sleep 0.3; shot file_menu_entry; xdotool key Return
CHOICES=$(wait_window "导出地图为 PDF" 10)
check "the PDF entry asks for its choices" '[ -n "$CHOICES" ]'
sleep 0.5; shot pdf_choices; xdotool key Return
SAVE=$(wait_window "导出地图为 PDF" 10)
sleep 1; shot pdf_save
xdotool key ctrl+a; type_text "$pdf"; xdotool key Return
sleep 1.5; shot pdf_done; xdotool key Return; sleep 0.5
check "the PDF is written" '[ -s "$pdf" ]'
if [ -s "$pdf" ]; then
  pdftotext "$pdf" "$E2E_DIR/pdf.txt"
  check "it holds the title as text" 'grep -q "城市地图信息系统" "$E2E_DIR/pdf.txt"'
  check "the legend" 'grep -q "图例" "$E2E_DIR/pdf.txt" && grep -q "酒店宾馆（1000）" "$E2E_DIR/pdf.txt" && ! grep -q "大型商场" "$E2E_DIR/pdf.txt"'
  check "every caption on the map" '[ "$(grep -oE "酒店[0-9]+" "$E2E_DIR/pdf.txt" | sort -u | wc -l)" -eq 1000 ]'
  blue=$(blue_of "$pdf" pdf_page)
  log "PDF page: $blue pixels of the hotels' blue, the bare map's $bare_blue"
  check "its map picture shows the icons" '[ "$blue" -gt $((bare_blue + 5000)) ]'
fi

# --- Backup while a second desk places icons; restore refused, then done -----------------------
install_second_app
start_second_x
start_second_app
use_copy 2
( for i in $(seq 1 30); do sqlite3 "$APP/Data.mdb" ".timeout 5000" "update tblMap set Top = Top + 1 where ID = $i"; sleep 0.05; done ) &
WRITER=$!
use_copy 1
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1; sleep 0.6
for i in 1 2 3 4 5 6; do xdotool key Down; sleep 0.15; done
xdotool key Right; sleep 0.3; xdotool key Return    # 备份 → 立即备份
sleep 2; shot backup_done; xdotool key Return
wait "$WRITER"
backup=$(ls -t "$APP/备份"/Data-*.mdb | head -n1)
check "the backup passes integrity_check" '[ "$(sqlite3 "$backup" "pragma integrity_check")" = ok ]'
at_backup=$(sqlite3 "$backup" "select group_concat(Top) from (select Top from tblMap order by ID)")
db "update tblMap set Left = Left + 15"
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1; sleep 0.6
for i in 1 2 3 4 5 6; do xdotool key Down; sleep 0.15; done
xdotool key Right; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return   # 从备份恢复…
sleep 1.5; shot restore_list; xdotool key Return
sleep 1.5; shot restore_refused
text=$(read_area restore_refused 300 300 700 400); log "read: $text"
check "a restore while another desk runs is refused" '[[ "$text" == *不能恢复* || "$text" == *桌面锁* ]]'
check "nothing restored" '[ "$(db "select count(*) from tblMap where Left % 400 = 15")" = 1000 ]'
xdotool key Return; sleep 0.5
use_copy 2; close_window "$MAIN_WIN"; sleep 2; use_copy 1
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1; sleep 0.6
for i in 1 2 3 4 5 6; do xdotool key Down; sleep 0.15; done
xdotool key Right; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return
sleep 1.5; xdotool key Return
sleep 2; shot restored; xdotool key Return
check "restored, the map is the map at the backup" \
  '[ "$(db "select group_concat(Top) from (select Top from tblMap order by ID)")" = "$at_backup" ] && [ "$(db "select count(*) from tblMap where Left % 400 = 15")" = 0 ]'
check "the file as it was is kept aside" '[ -n "$(ls "$APP" | grep "恢复前")" ]'
finish
