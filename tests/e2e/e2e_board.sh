#!/usr/bin/env bash
# The map board as a user meets it: a hotel dragged from the toolbox onto the map is stored at
# the drop point in twips with its record, and after a restart it stands there again with a
# fresh toolbox icon at its slot, numbering going on.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app

# Press the hotel toolbox icon (Left 0, Top 1320) on its caption and drag it 400 x 200 pixels.
px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))
check "tblMap holds usrHotel1 named 酒店宾馆2 at the drop point in twips" \
  '[ "$(db "select CtlName, ItemName, Left, Top, Width, Height from tblMap")" = "usrHotel1|酒店宾馆2|6000.0|4320.0|1095.0|540.0" ]'
check "酒店宾馆 holds a record named 酒店宾馆2" '[ "$(db "select 名称 from 酒店宾馆")" = "酒店宾馆2" ]'
shot placed
crop_twips placed 6000 4320 1095 540 icon_before
crop_twips placed 0 1320 1095 540 toolbox_before

restart_app
shot restarted
crop_twips restarted 6000 4320 1095 540 icon_after
crop_twips restarted 0 1320 1095 540 toolbox_after
check "after a restart the icon stands at its place" '[ "$(pixel_diff icon_before icon_after)" = 0 ]'
check "and a toolbox icon stands at its slot" '[ "$(pixel_diff toolbox_before toolbox_after)" = 0 ]'

# The toolbox icon is now element 2: the next hotel is usrHotel2, 酒店宾馆3.
drag "$px" "$py" $((px + 400)) $((py + 300))
check "numbering goes on after the stored icons" \
  '[ "$(db "select CtlName || \"=\" || ItemName from tblMap order by ID" | tr "\n" " ")" = "usrHotel1=酒店宾馆2 usrHotel2=酒店宾馆3 " ]'
check "still one row for the first icon" '[ "$(db "select count(*) from tblMap where CtlName=\"usrHotel1\"")" = 1 ]'
finish
