#!/usr/bin/env bash
# Two copies of the program on one database, as two desks of one office: the second finds the
# first one's Data.mdb through the path remembered in its settings. Both place 15 hotels at the
# same time; no placement is lost, every key and caption is unique, and each copy's map shows
# all 30. Each copy follows the other within about a second: a moved icon moves, a renamed one
# shows its new caption, a deleted one vanishes. What each copy shows is judged from its screen.
source "$(dirname "$0")/lib.sh"
install_app
install_second_app
start_x
start_second_x
start_app
start_second_app
check "the second copy runs on the first one's database, having none of its own" \
  'app2_running && [ ! -e "$E2E_DIR/app2/Data.mdb" ]'

# Where copy $1 drops its hotel number $2 (0 to 14): a grid of its own, in twips.
drop_left() { echo $(( ($1 == 1 ? 1800 : 8100) + ($2 % 3) * 1500 )); }
drop_top() { echo $(( 600 + ($2 / 3) * 1200 )); }

for c in 1 2; do use_copy $c; shot "c${c}_empty"; done
use_copy 1

# Copy $1 at the same moment as the other: 15 drags from the hotel toolbox icon.
place_hotels() {
  use_copy "$1"
  local n px py
  px=$(sx 540); py=$(sy 1740)
  for ((n = 0; n < 15; n++)); do
    drag "$px" "$py" "$(sx $(( $(drop_left "$1" $n) + 540 )))" "$(sy $(( $(drop_top "$1" $n) + 420 )))"
  done
}
place_hotels 1 >"$E2E_DIR/place1.log" 2>&1 &
placing1=$!
place_hotels 2 >"$E2E_DIR/place2.log" 2>&1 &
placing2=$!
wait "$placing1" "$placing2"
use_copy 1

check "30 rows, 30 keys, 30 captions" \
  '[ "$(db "select count(*) || \" \" || count(distinct CtlName) || \" \" || count(distinct ItemName) from tblMap")" = "30 30 30" ]'
check "30 records, each named as one icon" \
  '[ "$(db "select count(*) || \" \" || count(distinct 名称) || \" \" || sum(名称 in (select ItemName from tblMap)) from 酒店宾馆")" = "30 30 30" ]'
check "every caption is that of its key" \
  '[ "$(db "select count(*) from tblMap where ItemName = \"酒店宾馆\" || (cast(substr(CtlName, 9) as integer) + 1)")" = 30 ]'
expected=$(for c in 1 2; do for ((n = 0; n < 15; n++)); do echo "$(drop_left $c $n),$(drop_top $c $n)"; done; done | sort)
check "every drop point of both copies is stored, once" \
  '[ "$(db "select cast(Left as integer) || \",\" || cast(Top as integer) from tblMap" | sort)" = "$expected" ]'
check "no message was shown by either copy" 'no_message_box && no_message_box "$DISPLAY2"'

all_shown() {
  shoot_both all
  local l t shown=0
  while IFS='|' read -r l t; do shown_in_both all "$l" "$t" && shown=$((shown + 1)); done < <(
    db "select cast(Left as integer), cast(Top as integer) from tblMap")
  log "icons shown alike in both copies: $shown"
  [ "$shown" = 30 ]
}
check "each copy's map shows all 30 hotels, both alike" 'all_shown'

# Milliseconds since $1 (date +%s%N), for the log.
since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }

# Copy 1 drags one of copy 2's hotels; its row moves and copy 2 follows.
key=$(db "select CtlName from tblMap where Left = 8100 and Top = 600")
use_copy 1
drag "$(sx 8640)" "$(sy 1020)" "$(sx 8640)" "$(sy 7620)"
t0=$(date +%s%N)
check "copy 1 moved copy 2's $key: that row moved" \
  '[ "$(db "select cast(Left as integer) || \",\" || cast(Top as integer) from tblMap where CtlName = \"$key\"")" = "8100,7200" ]'
check "copy 2 shows it at its new place and no more at the old one" \
  'shoot_both moved && shown_in_both moved 8100 7200 && bare_in moved 2 8100 600'
log "copy 2 followed the move after $(since "$t0") ms"

# And the other way round.
key=$(db "select CtlName from tblMap where Left = 1800 and Top = 600")
use_copy 2
drag "$(sx 2340)" "$(sy 1020)" "$(sx 2340)" "$(sy 7620)"
use_copy 1
t0=$(date +%s%N)
check "copy 2 moved copy 1's $key: that row moved" \
  '[ "$(db "select cast(Left as integer) || \",\" || cast(Top as integer) from tblMap where CtlName = \"$key\"")" = "1800,7200" ]'
check "copy 1 shows it at its new place and no more at the old one" \
  'shoot_both moved2 && shown_in_both moved2 1800 7200 && bare_in moved2 1 1800 600'
log "copy 1 followed the move after $(since "$t0") ms"
check "still 30 rows" '[ "$(db "select count(*) from tblMap")" = 30 ]'

# Copy 1 renames one of copy 2's hotels through its record form.
key=$(db "select CtlName from tblMap where Left = 9600 and Top = 600")
use_copy 1
shoot_both before_rename
double_click "$(sx 10140)" "$(sy 780)"
FORM=$(wait_window_exact "酒店宾馆" 10)
check "a double-click in copy 1 opens the record of copy 2's $key" '[ -n "$FORM" ]'
click_in "$FORM" 3000 530
xdotool key ctrl+a; sleep 0.2
type_text "新华酒店"
xdotool key alt+u; sleep 0.5
t0=$(date +%s%N)
check "the row and the record are renamed" \
  '[ "$(db "select ItemName from tblMap where CtlName = \"$key\"")" = "新华酒店" ] && [ "$(db "select count(*) from 酒店宾馆 where 名称 = \"新华酒店\"")" = 1 ]'
close_window "$FORM"; sleep 0.5
check "copy 2 shows the new caption, as copy 1 does" \
  'shoot_both renamed && shown_in_both renamed 9600 600 && crop_twips before_rename_c2 9600 600 1095 540 old_caption && [ "$(pixel_diff renamed_b old_caption)" != 0 ]'
log "copy 2 showed the new caption $(since "$t0") ms after the update"

# Copy 2 deletes one of copy 1's hotels through its record form.
key=$(db "select CtlName from tblMap where Left = 4800 and Top = 600")
use_copy 2
double_click "$(sx 5340)" "$(sy 780)"
FORM=$(wait_window_exact "酒店宾馆" 10)
check "a double-click in copy 2 opens the record of copy 1's $key" '[ -n "$FORM" ]'
xdotool key alt+d
QUESTION=$(wait_window_exact "$(xdotool getwindowname "$MAIN_WIN" | sed 's/^城市基本信息-//')" 10)
check "the delete question is asked" '[ -n "$QUESTION" ]'
xdotool key Return; sleep 0.5
t0=$(date +%s%N)
use_copy 1
check "its row and its record are gone" \
  '[ "$(db "select count(*) from tblMap where CtlName = \"$key\"")" = 0 ] && [ "$(db "select count(*) from tblMap")" = 29 ]'
check "copy 1 no longer shows it" 'shoot_both deleted && bare_in deleted 1 4800 600'
log "copy 1 hid the deleted icon $(since "$t0") ms after the delete"
use_copy 2
close_window "$FORM"; sleep 0.5
shoot_both final
check "copy 2 no longer shows it either" 'bare_in final 2 4800 600'
check "29 rows and 29 records, nothing else lost" \
  '[ "$(db "select count(*) from tblMap") $(db "select count(*) from 酒店宾馆")" = "29 29" ]'

use_copy 2; close_window "$MAIN_WIN"
use_copy 1; close_window "$MAIN_WIN"
check "both copies end when their windows close" 'wait_app_exit 10 && ! app2_running'
finish
