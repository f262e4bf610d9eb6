#!/usr/bin/env bash
# Two desks on one database: desk A moves an icon, desk B moves it again; A's 撤销 is refused
# with a message naming B's change (its desk, user and time) and B's position stays, on the
# map of both and in the database.
source "$(dirname "$0")/lib.sh"
install_app
install_second_app
start_x
start_second_x
export TOLVARIN_DESK=desk-a
start_app
export TOLVARIN_DESK=desk-b
start_second_app
unset TOLVARIN_DESK

hotel() { db "select \"Left\", \"Top\" from tblMap where CtlName='usrHotel1'"; }

for c in 1 2; do use_copy $c; shot "c${c}_empty"; done
use_copy 1
px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))        # usrHotel1 at 6000, 4320
sleep 1
x=$(sx $((6000 + 540))); y=$(sy $((4320 + 180)))
drag "$x" "$y" $((x + 150)) $((y + 100))            # A: to 8250, 5820
check "desk A moved it" '[ "$(hotel)" = "8250.0|5820.0" ]'
sleep 2

use_copy 2
x=$(sx $((8250 + 540))); y=$(sy $((5820 + 180)))
drag "$x" "$y" $((x + 100)) $((y + 100))            # B: to 9750, 7320
check "desk B moved it again" '[ "$(hotel)" = "9750.0|7320.0" ]'
check "each move is in the history under its desk" \
  '[ "$(db "select desk from tolvarin_history where tbl=\"tblMap\" and action=\"update\" order by entry_id")" = "$(printf "desk-a\ndesk-b")" ]'
sleep 2
entries=$(db "select count(*) from tolvarin_history")

use_copy 1
xdotool windowactivate --sync "$MAIN_WIN"; sleep 0.3
xdotool key ctrl+z; sleep 1.5
MSG=$(wait_window_exact "Tolvarin" 10)
check "A's undo is refused with a message" '[ -n "$MSG" ]'
shot refused
text=$(ocr_window refused "$MSG" chi_sim+eng)
check "which names B's desk and when" 'echo "$text" | grep -qi "desk.\{0,2\}b" && echo "$text" | grep -q "$(date -u +%Y-%m-%d)"'
xdotool key Return; sleep 0.5
check "B's position stays, and the refusal wrote nothing" \
  '[ "$(hotel)" = "9750.0|7320.0" ] && [ "$(db "select count(*) from tolvarin_history")" = "$entries" ]'
shoot_both after
check "both maps show it where B put it" 'shown_in_both after 9750 7320'
finish
