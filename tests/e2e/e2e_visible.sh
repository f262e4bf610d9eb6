#!/usr/bin/env bash
# What the user must be able to see over the record forms, which stay above other windows: a
# refusal that follows the delete question, the finder opened or brought forward while a form
# is open, the close question of a form holding an unwritten edit, and Qt's own texts in
# Chinese; and the restored main window at its design outer size.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app
BANNER=$(xdotool getwindowname "$MAIN_WIN" | sed 's/^城市基本信息-//')

px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))        # usrHotel1 "酒店宾馆2" at 6000, 4320
check "a hotel placed" '[ "$(db "select count(*) from tblMap")" = 1 ]'

# --- The delete question and the refusal after it, from the menu's form ---------------------
open_hotel_from_menu
FORM=$(wait_window_exact "酒店宾馆" 10)
check "the menu opens 酒店宾馆" '[ -n "$FORM" ]'
shot form_alone
xdotool key alt+d
QUESTION=$(wait_window_exact "$BANNER" 10)
check "the delete question is asked" '[ -n "$QUESTION" ]'
sleep 0.5; shot delete_question
check "the delete question stands above the form" 'stands_above "$QUESTION" "$FORM"'
text=$(read_window delete_question "$QUESTION"); log "read: $text"
check "its buttons read 是 and 否, not Yes and No" '[[ "$text" == *是* && "$text" == *否* && "$text" != *Yes* ]]'
xdotool key Return
REFUSAL=$(wait_window_exact "Tolvarin" 10)
check "the refusal follows" '[ -n "$REFUSAL" ]'
sleep 0.5; shot refusal
check "the refusal stands above the form" 'stands_above "$REFUSAL" "$FORM"'
check "its pixels show on the screen" '[ "$(window_diff form_alone refusal "$REFUSAL")" -gt 500 ]'
text=$(read_window refusal "$REFUSAL"); log "read: $text"
check "its text can be read there" '[[ "$text" == *地图信息* || "$text" == *建筑图标* ]]'
xdotool key Return; sleep 0.5
check "nothing was deleted" '[ "$(db "select count(*) from 酒店宾馆")" = 1 ]'

# --- The finder over the open form ------------------------------------------------------------
click_in "$MAIN_WIN" 300 11000                         # the window's own surface, below the toolbox
xdotool key ctrl+f
FINDER=$(wait_window_exact "地图查找" 10)
check "Ctrl+F opens the finder" '[ -n "$FINDER" ]'
sleep 0.5; shot finder
check "the finder stands above the form" 'stands_above "$FINDER" "$FORM"'
text=$(read_window finder "$FINDER"); log "read: $text"
check "the finder can be read" '[[ "$text" == *双击* || "$text" == *地图定位* || "$text" == *返回* ]]'
click_in "$FORM" 150 400                               # back to the form, beside the finder
sleep 0.5
shot form_forward
check "the form came forward" 'stands_above "$FORM" "$FINDER"'
click_in "$MAIN_WIN" 300 11000
xdotool key ctrl+f; sleep 1; shot finder_again
check "Ctrl+F brings the finder forward above the form" 'stands_above "$FINDER" "$FORM"'
text=$(read_window finder_again "$FINDER"); log "read: $text"
check "and it can be read" '[[ "$text" == *双击* || "$text" == *地图定位* || "$text" == *返回* ]]'
close_window "$FINDER"; sleep 0.5

# --- Closing the form with an unwritten edit --------------------------------------------------
click_in "$FORM" 3000 844                              # 电话, txtFields(1) at 2040, 714
type_text "0571-8888"
xdotool key alt+c
QUESTION=$(wait_window_exact "$BANNER" 10)
check "closing asks whether to keep the edit" '[ -n "$QUESTION" ]'
sleep 0.5; shot close_question
check "the question stands above the form" 'stands_above "$QUESTION" "$FORM"'
text=$(read_window close_question "$QUESTION"); log "read: $text"
check "it says the edit is not saved, with 是, 否 and 取消" \
  '[[ "$text" == *未保存* && "$text" == *是* && "$text" == *否* && "$text" == *取消* ]]'
xdotool key Escape; sleep 0.7
check "取消 keeps the form open" '[ -n "$(wait_window_exact "酒店宾馆" 2)" ]'
check "and writes nothing" '[ -z "$(db "select 电话 from 酒店宾馆 where 电话 is not null")" ]'
close_window "$FORM"                                   # the close box asks the same
QUESTION=$(wait_window_exact "$BANNER" 10)
check "the close box asks too" '[ -n "$QUESTION" ]'
xdotool key Return; sleep 1                           # 是
check "是 writes the edit" '[ "$(db "select 电话 from 酒店宾馆")" = "0571-8888" ]'
check "and the form closes" 'window_gone "^酒店宾馆$"'

# --- The input prompt's buttons and a text box's menu, in Chinese -----------------------------
open_hotel_from_menu
FORM=$(wait_window_exact "酒店宾馆" 10)
click_in "$FORM" 3000 844
type_text "abc"; xdotool key ctrl+a; sleep 0.2       # so that its commands are enabled
window_origin "$FORM"
xdotool mousemove $((WX + 3000 / 15)) $((WY + 844 / 15)) click 3; sleep 0.7
shot context_menu
text=$(read_area context_menu $((WX + 3000 / 15)) $((WY + 844 / 15)) 220 260); log "read: $text"
check "the text box's menu is Chinese" '[[ "$text" == *复制* && "$text" == *撤消* && "$text" != *Copy* && "$text" != *Undo* ]]'
xdotool key Escape; sleep 0.3
xdotool key Escape; sleep 0.3
close_window "$FORM"                                   # what was typed is dropped: 否
QUESTION=$(wait_window_exact "$BANNER" 10)
[ -n "$QUESTION" ] && xdotool key n; sleep 0.7
check "否 drops the edit and closes the form" 'window_gone "^酒店宾馆$" && [ "$(db "select 电话 from 酒店宾馆")" = "0571-8888" ]'

# --- The restored main window -----------------------------------------------------------------
wmctrl -i -r "$MAIN_WIN" -b remove,maximized_vert,maximized_horz; sleep 1.5
shot restored
outer_size "$MAIN_WIN"; log "restored outer size: ${OUTER_W}x${OUTER_H}"
check "restored, the outer size is 11145 x 9810 twips (743 x 654 pixels)" \
  '[ "$OUTER_W" = 743 ] && [ "$OUTER_H" = 654 ]'
wmctrl -i -r "$MAIN_WIN" -b add,maximized_vert,maximized_horz; sleep 1
wmctrl -i -r "$MAIN_WIN" -b remove,maximized_vert,maximized_horz; sleep 1.5
outer_size "$MAIN_WIN"
check "and again after a second maximise" '[ "$OUTER_W" = 743 ] && [ "$OUTER_H" = 654 ]'
finish
