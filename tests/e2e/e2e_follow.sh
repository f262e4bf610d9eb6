#!/usr/bin/env bash
# Two desks on one database: desk B's open record form follows what desk A writes (a rename
# shows within a second, a new record joins its grid, a deleted record leaves the form with a
# message), and B's menu bar says when the database goes away under it and when it is back.
# What B shows is read off its screen. With "server" as its argument the desks share a
# PostgreSQL database and the server stops under them; else they share a file whose folder
# goes away.
source "$(dirname "$0")/lib.sh"
ENGINE=${1:-file}
if [ "$ENGINE" = server ]; then
  source "$(dirname "$0")/server.sh"
  install_server_desks
  db() { pdb "$1"; }
else
  install_app
  install_second_app
fi
start_x
start_second_x
start_app
start_second_app

# What tesseract reads in a screen area of a shot, enlarged, in grey stretched to black and
# white (light colours, a disabled box, a selected row do not stand a threshold); -negate
# as a sixth argument for light text on a dark ground.
read_grey() { # read_grey shot x y w h [-negate]
  convert "$E2E_SHOTS/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray ${6:-} -normalize -resize 400% \
    "$E2E_SHOTS/$1_grey.png"
  tesseract "$E2E_SHOTS/$1_grey.png" - -l chi_sim --psm 6 2>/dev/null | tr -d ' \n'
}
# The text at the right end of copy $1's menu bar, where the database's state is shown.
read_state() {
  use_copy "$1"; shot "state_$2"
  window_origin "$MAIN_WIN"
  read_grey "state_$2" 980 "$WY" 300 20
  use_copy 1
}
# What the user reads in copy 2's form in shot $1: its name box (at 3000, 530 twips in the
# form), its grid's current (selected) row, and its grid's rows below the first.
read_name2() { use_copy 2; window_origin "$FORM2"; read_grey "$1" $((WX + 130)) $((WY + 25)) 230 20; use_copy 1; }
read_row2() { use_copy 2; window_origin "$FORM2"; read_grey "$1" $((WX + 122)) $((WY + 154)) 100 19 -negate; use_copy 1; }
read_grid2() { use_copy 2; window_origin "$FORM2"; read_grey "$1" $((WX + 122)) $((WY + 172)) 100 60; use_copy 1; }
check "each copy's menu bar says the database is followed" \
  '[[ "$(read_state 1 start1)" == *数据库已连接* ]] && [[ "$(read_state 2 start2)" == *数据库已连接* ]]'

# How many hotel records have the name $1.
named() { db "select count(*) from 酒店宾馆 where 名称 = '$1'"; }

# Desk A (copy 1) places a hotel: its record is made with it.
use_copy 1
drag "$(sx 540)" "$(sy 1740)" "$(sx 6540)" "$(sy 4020)"
first=$(db "select 名称 from 酒店宾馆 order by 编号 limit 1")
check "copy 1 placed a hotel and made its record" '[ -n "$first" ]'

# Desk B (copy 2) opens the hotel form from the menu: it shows that record.
use_copy 2
open_hotel_from_menu
FORM2=$(wait_window_exact "酒店宾馆" 10)
check "copy 2's hotel form is open" '[ -n "$FORM2" ]'
shot form2_before
use_copy 1

# A renames it through the icon's form.
double_click "$(sx 6540)" "$(sy 3780)"
FORM1=$(wait_window_exact "酒店宾馆" 10)
check "copy 1's form of its hotel is open" '[ -n "$FORM1" ]'
click_in "$FORM1" 3000 530
xdotool key ctrl+a; sleep 0.2
type_text "新华酒店"
xdotool key alt+u
t0=$(date +%s%N)
sleep 0.6
use_copy 2; shot form2_renamed; use_copy 1
shot_ms=$(( ($(date +%s%N) - t0) / 1000000 ))
log "copy 2's form shot $shot_ms ms after the rename"
check "copy 1 renamed the record" '[ "$(named 新华酒店)" = 1 ]'
log "copy 2's form reads \"$(read_name2 form2_renamed)\" in its name box and \"$(read_row2 form2_renamed)\" in its grid"
check "copy 2's open form shows the new name within a second" \
  '[ "$shot_ms" -le 1000 ] && [[ "$(read_name2 form2_renamed)" == *新华酒店* ]] && [[ "$(read_row2 form2_renamed)" == *新华酒店* ]]'
close_window "$FORM1"; sleep 0.5

# A places a second hotel: its record joins B's grid.
drag "$(sx 540)" "$(sy 1740)" "$(sx 9540)" "$(sy 4020)"
check "copy 1 made a second record" '[ "$(db "select count(*) from 酒店宾馆")" = 2 ]'
second=$(db "select 名称 from 酒店宾馆 order by 编号 desc limit 1")
sleep 1
use_copy 2; shot form2_added; use_copy 1
check "copy 2's grid shows the new record" \
  '[ "$(use_copy 2; window_diff form2_renamed form2_added "$FORM2")" != 0 ] && [[ "$(read_grid2 form2_added)" == *"$second"* ]]'

# A deletes the renamed hotel: it leaves B's form, and B is told.
double_click "$(sx 6540)" "$(sy 3780)"
FORM1=$(wait_window_exact "酒店宾馆" 10)
xdotool key alt+d
QUESTION=$(wait_window_exact "$(xdotool getwindowname "$MAIN_WIN" | sed 's/^城市基本信息-//')" 10)
check "copy 1 asks whether to delete" '[ -n "$QUESTION" ]'
xdotool key Return; sleep 0.5
check "the record is gone" '[ "$(named 新华酒店)" = 0 ]'
close_window "$FORM1"
use_copy 2
BOX2=""
n=0
while [ -z "$BOX2" ] && [ $n -lt 30 ]; do
  BOX2=$(xdotool search --onlyvisible --name "^(Tolvarin|$BANNER_TITLE)\$" 2>/dev/null | head -n1 || true)
  sleep 0.1; n=$((n + 1))
done
check "copy 2 says the record it showed was deleted elsewhere" \
  '[ -n "$BOX2" ] && shot deleted_box && [[ "$(ocr_window deleted_box "$BOX2")" == *其他电脑上删除* ]]'
if [ -n "$BOX2" ]; then xdotool key Return; sleep 0.5; fi
shot form2_deleted
log "copy 2's form reads \"$(read_name2 form2_deleted)\" in its name box"
check "copy 2's form no longer shows it, and shows the other record" \
  '[[ "$(read_name2 form2_deleted)" == *"$second"* ]] && ! [[ "$(read_name2 form2_deleted)$(read_grid2 form2_deleted)" == *新华酒店* ]]'
close_window "$FORM2"; sleep 0.5
use_copy 1

# Waits until $3 ms after $5 (a time in ns; now if not given) for copy $1's menu bar to read
# $2, in shots named $4_<n>, and says how long it took.
state_within() { # state_within copy text ms shots [since]
  local t0=${5:-$(date +%s%N)} n=0 ms
  while :; do
    ms=$(( ($(date +%s%N) - t0) / 1000000 ))
    [[ "$(read_state "$1" "$4_$n")" == *"$2"* ]] && { log "copy $1 read \"$2\" after $ms ms"; return 0; }
    [ "$ms" -lt "$3" ] || { log "copy $1 did not read \"$2\" within $3 ms"; return 1; }
    sleep 0.3; n=$((n + 1))
  done
}
if [ "$ENGINE" = server ]; then
  # The server stops under idle copy 2, and is started again.
  t0=$(date +%s%N)
  server_stop >"$E2E_DIR/server-stop.log" 2>&1
  check "the server is stopped" '! server_up'
  check "copy 2's menu bar says within 5 s that the database cannot be reached, and that it tries again" \
    'state_within 2 无法访问 5000 lost "$t0"'
  t0=$(date +%s%N)
  server_start >"$E2E_DIR/server-start.log" 2>&1
  check "the server serves again" 'server_up'
  check "copy 2's menu bar says within 5 s of the restart that the database is back" \
    'state_within 2 恢复 5000 back "$t0"'
else
  # The file's folder goes away under idle copy 2 (a share unmounted), and comes back.
  mv "$E2E_DIR/app" "$E2E_DIR/app.away"
  check "copy 2's menu bar says the database cannot be reached, and that it tries again" \
    'state_within 2 无法访问 5000 lost'
  mv "$E2E_DIR/app.away" "$E2E_DIR/app"
  check "copy 2's menu bar says the database is back" 'state_within 2 恢复 5000 back'
fi
check "no other message was shown" 'no_message_box && no_message_box "$DISPLAY2"'

use_copy 2; close_window "$MAIN_WIN"
use_copy 1; close_window "$MAIN_WIN"
check "both copies end when their windows close" 'wait_app_exit 10 && ! app2_running'
finish
