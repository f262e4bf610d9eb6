#!/usr/bin/env bash
# The record forms as a user meets them: a double-click on a placed hotel opens its record,
# a new name with Alt+U renames icon, tblMap row and record, Yes to the delete question removes
# row, record and icon, and from the menu a record that an icon bears cannot be deleted.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app

px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))        # usrHotel1 "酒店宾馆2" at 6000, 4320
drag "$px" "$py" $((px + 600)) $((py + 400))        # usrHotel2 "酒店宾馆3" at 9000, 7320
check "two hotels placed" '[ "$(db "select count(*) from tblMap")" = 2 ]'

# Double-click the first hotel's picture.
double_click $(sx $((6000 + 540))) $(sy $((4320 + 180)))
FORM=$(wait_window_exact "酒店宾馆" 10)
check "a double-click opens 酒店宾馆" '[ -n "$FORM" ]'
shot form_opened

# The name box is txtFields(5), at 2040, 387 on the hotel form.
click_in "$FORM" 3000 530
xdotool key ctrl+a; sleep 0.2
type_text "新华酒店"
xdotool key alt+u; sleep 1
check "Alt+U renames the tblMap row" '[ "$(db "select ItemName from tblMap where CtlName=\"usrHotel1\"")" = "新华酒店" ]'
check "and saves the record" '[ "$(db "select 名称 from 酒店宾馆 order by 编号")" = "$(printf "新华酒店\n酒店宾馆3")" ]'
shot renamed

# Delete with Yes.
xdotool key alt+d
QUESTION=$(wait_window_exact "$(xdotool getwindowname "$MAIN_WIN" | sed 's/^城市基本信息-//')" 10)
check "the delete question is asked" '[ -n "$QUESTION" ]'
shot delete_question
xdotool key Return; sleep 1
check "Yes removes the tblMap row" '[ "$(db "select count(*) from tblMap where CtlName=\"usrHotel1\"")" = 0 ]'
check "and the record" '[ "$(db "select count(*) from 酒店宾馆 where 名称=\"新华酒店\"")" = 0 ]'
shot deleted
crop_twips deleted 6000 4320 1095 540 gone
crop_twips form_opened 6000 4320 1095 540 was
check "and the icon is gone from the map" '[ "$(pixel_diff gone was)" != 0 ]'
close_window "$FORM"; sleep 1

# From the menu: 酒店宾馆3 is borne by usrHotel2, so its deletion is refused.
xdotool key alt; sleep 0.3
window_origin "$MAIN_WIN"
xdotool mousemove $((WX + 50)) $((WY + 8)) click 1; sleep 0.5
xdotool key Down Return; sleep 1
FORM=$(wait_window_exact "酒店宾馆" 10)
check "the menu opens 酒店宾馆" '[ -n "$FORM" ]'
shot menu_form
xdotool key alt+d; sleep 1
xdotool key Return; sleep 1
REFUSAL=$(wait_window_exact "Tolvarin" 10)
check "the refusal message is shown" '[ -n "$REFUSAL" ]'
shot refusal
xdotool key Return; sleep 0.5
check "nothing is deleted" '[ "$(db "select count(*) from 酒店宾馆 where 名称=\"酒店宾馆3\"")" = 1 ] && [ "$(db "select count(*) from tblMap")" = 1 ]'
finish
