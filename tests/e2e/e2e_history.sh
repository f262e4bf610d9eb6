#!/usr/bin/env bash
# The change history as a clerk meets it: an icon placed, dragged, renamed and deleted; 撤销
# (Ctrl+Z) three times brings it back at its first place with its first name and its record,
# 重做 (Ctrl+Y) repeats the three; inside a text box Ctrl+Z undoes the typing only; after a
# restart the deleted building comes back from 历史记录 with its icon, caption, place and
# every field.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app

hotel() { db "select ItemName, \"Left\", \"Top\" from tblMap where CtlName='usrHotel1'"; }
record() { db "select 名称 from 酒店宾馆 order by 编号"; }
entries() { db "select count(*) from tolvarin_history"; }

px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))        # usrHotel1 "酒店宾馆2" at 6000, 4320
check "the hotel is placed" '[ "$(hotel)" = "酒店宾馆2|6000.0|4320.0" ]'
check "the history table was added to the file" '[ "$(db "pragma user_version")" = 4 ]'
check "the placing, its row and its record, is one change" \
  '[ "$(db "select count(distinct change_id) || '"'|'"' || count(*) from tolvarin_history")" = "1|2" ]'
shot placed
crop_twips placed 6000 4320 1095 540 first_place

x=$(sx $((6000 + 540))); y=$(sy $((4320 + 180)))
drag "$x" "$y" $((x + 150)) $((y + 100))            # to 8250, 5820
check "dragged" '[ "$(hotel)" = "酒店宾馆2|8250.0|5820.0" ]'

double_click $(sx $((8250 + 540))) $(sy $((5820 + 180)))
FORM=$(wait_window_exact "酒店宾馆" 10)
check "its form opens" '[ -n "$FORM" ]'
click_in "$FORM" 3000 530
xdotool key ctrl+a; sleep 0.2
type_text "错字"
before=$(entries)
xdotool key ctrl+z; sleep 1
check "Ctrl+Z in the name box undoes the typing, not a change" \
  '[ "$(entries)" = "$before" ] && [ "$(hotel)" = "酒店宾馆2|8250.0|5820.0" ]'
xdotool key ctrl+a; sleep 0.2
type_text "新华酒店"
xdotool key alt+u; sleep 1
check "renamed" '[ "$(hotel)" = "新华酒店|8250.0|5820.0" ] && [ "$(record)" = "新华酒店" ]'
xdotool key alt+d
QUESTION=$(wait_window_exact "$(xdotool getwindowname "$MAIN_WIN" | sed 's/^城市基本信息-//')" 10)
xdotool key Return; sleep 1
check "deleted: row and record" '[ -z "$(hotel)" ] && [ -z "$(record)" ]'
close_window "$FORM"; sleep 1

undo() { xdotool windowactivate --sync "$MAIN_WIN"; sleep 0.3; xdotool key "$1"; sleep 1.2; }
undo ctrl+z
check "undo 1: the building is back, renamed, where it was dragged" \
  '[ "$(hotel)" = "新华酒店|8250.0|5820.0" ] && [ "$(record)" = "新华酒店" ]'
undo ctrl+z
check "undo 2: its first name, on row and record" '[ "$(hotel)" = "酒店宾馆2|8250.0|5820.0" ] && [ "$(record)" = "酒店宾馆2" ]'
undo ctrl+z
check "undo 3: at its first place" '[ "$(hotel)" = "酒店宾馆2|6000.0|4320.0" ]'
shot undone
crop_twips undone 6000 4320 1095 540 undone_place
check "and the screen shows it there as it first stood" '[ "$(pixel_diff undone_place first_place)" = 0 ]'
crop_twips undone 8250 5820 1095 540 dragged_place_empty
crop_twips placed 8250 5820 1095 540 dragged_place_before
check "and nothing where it was dragged" '[ "$(pixel_diff dragged_place_empty dragged_place_before)" = 0 ]'

undo ctrl+y
check "redo 1: dragged again" '[ "$(hotel)" = "酒店宾馆2|8250.0|5820.0" ]'
undo ctrl+y
check "redo 2: renamed again" '[ "$(hotel)" = "新华酒店|8250.0|5820.0" ] && [ "$(record)" = "新华酒店" ]'
shot before_delete
crop_twips before_delete 8250 5820 1095 540 standing
map_row=$(db "select * from tblMap where CtlName='usrHotel1'")
record_row=$(db "select * from 酒店宾馆")
undo ctrl+y
check "redo 3: deleted again" '[ -z "$(hotel)" ] && [ -z "$(record)" ]'
undo ctrl+y
check "a fourth 重做 has nothing to redo and says so" '[ -n "$(wait_window_exact Tolvarin 5)" ] || [ -n "$(wait_window "Tolvarin" 5)" ]'
shot nothing_to_redo
xdotool key Return; sleep 0.5

restart_app
shot restarted
# 编辑 → 历史记录: the fourth menu (after 文件 and the two of the records), its third entry.
xdotool windowactivate --sync "$MAIN_WIN"; sleep 0.3
xdotool key alt; sleep 0.3
xdotool key Right Right Right Down; sleep 0.5
xdotool key Down Down Return; sleep 1
HIST=$(wait_window_exact "历史记录" 10)
check "历史记录 opens" '[ -n "$HIST" ]'
[ -n "$HIST" ] || finish
shot history_window
text=$(ocr_window history_window "$HIST")
check "its newest line is the deletion" 'echo "$text" | grep -q "删除"'
xdotool key alt+r; sleep 1.5
check "恢复 brings the deleted building back, every field as before" \
  '[ "$(db "select * from tblMap where CtlName='"'usrHotel1'"'")" = "$map_row" ] && [ "$(db "select * from 酒店宾馆")" = "$record_row" ]'
shot restored_in_window
close_window "$HIST"; sleep 1
shot restored
crop_twips restored 8250 5820 1095 540 restored_icon
check "and its icon stands at its place with its caption" '[ "$(pixel_diff restored_icon standing)" = 0 ]'
check "the history holds each change and its inverse" \
  '[ "$(db "select count(distinct change_id) from tolvarin_history where kind in ('"'undo'"','"'redo'"')")" = 6 ] && [ "$(db "select count(*) from tolvarin_history where kind='"'external'"'")" = 0 ]'
finish
