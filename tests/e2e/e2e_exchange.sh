#!/usr/bin/env bash
# What goes in and out, as the user meets it: 1,000 hotels with positions imported (by another
# desk, tolvarin-import) show on the map at their places, one change of the history, and a file
# with a bad number writes nothing; the map exported as PDF through 文件 → 导出地图为 PDF… holds
# the title, the legend and the captions as text and the icons in its picture; a backup made
# while a second desk places icons passes integrity_check; a restore while that desk runs is
# refused with a message, and once it has gone the restore brings back the map of the backup.
# A record form's rows: all 1,000 printed through the print preview and Qt's print dialog to
# its PDF printer, and the one a form opened from an icon shows written as PDF, both read back
# with pdftotext: a table with its header, every row in the form's order with its place.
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
# (The legend stands over the map's top left corner.)
missing=$(icons_unseen empty imported 4 < <(db "select cast(Left as int), cast(Top as int) from tblMap
                                               where (ID % 50) = 1 and Top < 12000 and not (Left < 3600 and Top < 4200)"))
check "the icons show on the screen at their places (sampled, $missing unchanged)" '[ "$missing" -eq 0 ]'

# --- The map as PDF through the menu ----------------------------------------------------------
# Typed as ASCII: xdotool can drop a Chinese character from a typed path on a loaded machine.
pdf="$E2E_DIR/citymap.pdf"
WIN_X=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left X/ {print $4}')
WIN_Y=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left Y/ {print $4}')
xdotool mousemove $((WIN_X + 18)) $(( (WIN_Y + CLIENT_Y) / 2 )) click 1
sleep 0.8; shot file_menu
for i in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done   # 导入… 导出表格… 打印表格… 打印地图… 导出地图为 PDF…
sleep 0.3; shot file_menu_entry; xdotool key Return
CHOICES=$(wait_window_exact "导出地图为 PDF-$BANNER_TITLE" 10)
check "the PDF entry asks for its choices, in a dialog titled with the banner as the program's other boxes are" '[ -n "$CHOICES" ]'
sleep 0.5; shot pdf_choices; xdotool key Return
SAVE=$(wait_window_exact "导出地图为 PDF" 10)
sleep 1; shot pdf_save
xdotool key ctrl+a; type_text "$pdf"; xdotool key Return
sleep 1.5; shot pdf_done; xdotool key Return; sleep 0.5
# The map is drawn from its tiles at the printer's resolution: on a busy machine that takes a while.
for i in $(seq 1 60); do [ -s "$pdf" ] && break; sleep 0.5; done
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

# --- A record form's rows printed through the print preview and its print dialog ---------------
# From the menu the form shows all 1,000 hotels: Ctrl+P shows them in the preview, whose print
# button opens Qt's print dialog; its PDF printer writes the table.
# (Paths typed in ASCII: xdotool's typing of Chinese can drop characters on a loaded machine.)
printed="$E2E_DIR/hotels-printed.pdf"
open_hotel_from_menu
FORM=$(wait_window_exact "酒店宾馆" 10)
check "the hotel form opens" '[ -n "$FORM" ]'
xdotool key ctrl+p
PREVIEW=$(wait_window "打印预览 - 酒店宾馆" 20)
check "Ctrl+P on the form shows the print preview" '[ -n "$PREVIEW" ]'
sleep 2; shot form_preview
check "the preview stands above the form" 'stands_above "$PREVIEW" "$FORM"'
check "its title carries the banner" '[ -n "$(wait_window_exact "打印预览 - 酒店宾馆-$BANNER_TITLE" 2)" ]'
window_origin "$PREVIEW"
preview_w=$(xwininfo -id "$PREVIEW" | awk '/Width:/ {print $2}')
xdotool mousemove $((WX + preview_w - 22)) $((WY + 18)); sleep 0.5; xdotool click 1   # the print button
PRINTDIALOG=$(wait_window_exact "打印-$BANNER_TITLE" 10)
check "its print button opens the print dialog, titled with the banner as the program's other boxes are" '[ -n "$PRINTDIALOG" ]'
sleep 1; shot form_print_dialog
xdotool key alt+f; sleep 0.3; xdotool key ctrl+a; type_text "$printed"; xdotool key alt+p
sleep 3; shot form_printed
check "the print dialog's PDF printer writes the table" '[ -s "$printed" ]'
check "and the preview closes" 'window_gone "打印预览"'
if [ -s "$printed" ]; then
  pdftotext -layout "$printed" "$E2E_DIR/printed.txt"
  check "the table's header row is text, the map position at its end" \
    'grep -qE "^ *编号 +名称 +电话 +电子邮箱 +房间数目 +级别 +Left +Top *$" "$E2E_DIR/printed.txt"'
  # Every hotel once, in the form's order, with its record's values and its icon's place.
  python3 - "$E2E_DIR/printed.txt" > "$E2E_DIR/printed_rows.txt" <<'PY'
import re, sys
rows = [l.split() for l in open(sys.argv[1], encoding='utf-8') if re.match(r'^ *\d+ +酒店\d+ ', l)]
good = [r for r in rows if len(r) == 7 and r[1] == f'酒店{int(r[0]) - 1}' and r[2] == f'0571-{int(r[0]) - 1:04d}'
        and r[5] == str(2400 + ((int(r[0]) - 1) % 40) * 400) and r[6] == str(1500 + ((int(r[0]) - 1) // 40) * 480)]
print(len(rows), len(good), [r[0] for r in rows] == [str(i) for i in range(1, 1001)])
PY
  log "printed rows (all, as expected, in order): $(cat "$E2E_DIR/printed_rows.txt")"
  check "every one of the 1,000 hotels is a row of its own, in the form's order, with its Left and Top" \
    '[ "$(cat "$E2E_DIR/printed_rows.txt")" = "1000 1000 True" ]'
fi
close_window "$FORM"; sleep 1

# --- The rows a form opened from an icon shows, written as PDF ---------------------------------
# 酒店439 stands last in its row, above its neighbour; its form shows its record alone.
shown="$E2E_DIR/shown-record.pdf"
double_click $(( $(sx 18000) + 36 )) $(( $(sy 6300) + 12 ))
FORM=$(wait_window_exact "酒店宾馆" 10)
check "a hotel's icon opens its form" '[ -n "$FORM" ]'
window_origin "$FORM"
xdotool mousemove $((WX + 20)) $((WY + 20)) click 3; sleep 0.8
shot form_menu
text=$(read_area form_menu $((WX + 20)) $((WY + 20)) 200 80); log "read: $text"
check "the form's menu has the export beside the printing" '[[ "$text" == *导出显示的记录* && "$text" == *打印显示的记录* ]]'
xdotool key Down Down Return
SAVE=$(wait_window "导出显示的记录" 10)
check "导出显示的记录… asks where" '[ -n "$SAVE" ]'
sleep 1; xdotool key ctrl+a; type_text "$shown"; xdotool key Return
sleep 2; shot form_exported
check "the shown record is written as PDF" '[ -s "$shown" ]'
if [ -s "$shown" ]; then
  pdftotext -layout "$shown" "$E2E_DIR/shown.txt"
  check "holding the one hotel the form shows, with its place, and no other" \
    '[ "$(grep -cE "酒店[0-9]+" "$E2E_DIR/shown.txt")" = 1 ] && grep -qE "^ *440 +酒店439 +0571-0439 +139 +三星 +18000 +6300 *$" "$E2E_DIR/shown.txt"'
fi
close_window "$FORM"; sleep 1
check "the program runs on" 'app_running'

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
check "in a box titled with the banner, as the program's other boxes are" '[ -n "$(wait_window_exact "城市地图信息系统 Tolvarin" 2)" ]'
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
