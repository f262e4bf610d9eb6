#!/usr/bin/env bash
# The whole program from first press to the next start, then the finder: spawn, drag, release,
# double-click, rename with 更新(&U), restart (the icon back with its new name, numbering going
# on), Ctrl+F, type part of the name, double-click the entry, and the icon flashes.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app
shot 01_fresh

hx=$(sx 540); hy=$(sy 1740)                          # hotel toolbox caption
drag "$hx" "$hy" $((hx + 400)) $((hy + 200))         # usrHotel1 at 6000, 4320
check "the release stored usrHotel1" '[ "$(db "select CtlName, ItemName from tblMap")" = "usrHotel1|酒店宾馆2" ]'
check "with its record" '[ "$(db "select 名称 from 酒店宾馆")" = "酒店宾馆2" ]'
bx=$(sx 540); by=$(sy $((5325 + 420)))               # bank toolbox caption
drag "$bx" "$by" $((bx + 300)) $((by - 100))         # usrBank1 at 4500, 3825
check "a bank stored too" '[ "$(db "select ItemName from tblMap where CtlName=\"usrBank1\"")" = "银行网点2" ]'
shot 02_placed
help_shot place 02_placed "$CLIENT_X" "$CLIENT_Y" 560 420

double_click $(sx $((6000 + 540))) $(sy $((4320 + 180)))
FORM=$(wait_window_exact "酒店宾馆" 10)
check "a double-click opens the hotel's record" '[ -n "$FORM" ]'
click_in "$FORM" 3000 530
xdotool key ctrl+a; sleep 0.2
type_text "江滨大酒店"
shot 03_typed
help_shot_window record 03_typed "$FORM"
click_in "$FORM" $((1239 + 500)) $((5220 - 630 + 150))   # 更新(&U) on the button strip
check "更新 renames the tblMap row" '[ "$(db "select ItemName from tblMap where CtlName=\"usrHotel1\"")" = "江滨大酒店" ]'
check "and the record" '[ "$(db "select 名称 from 酒店宾馆")" = "江滨大酒店" ]'
shot 04_renamed
crop_twips 04_renamed 4500 3825 1095 540 bank_before
close_window "$FORM"; sleep 0.5

restart_app
shot 05_restarted
check "the stored rows survive the restart" '[ "$(db "select count(*) from tblMap")" = 2 ]'
crop_twips 05_restarted 4500 3825 1095 540 bank_after
check "the bank stands where it was" '[ "$(pixel_diff bank_before bank_after)" = 0 ]'
drag "$hx" "$hy" $((hx + 200)) $((hy + 450))         # the next hotel: usrHotel2, 酒店宾馆3
check "numbering goes on" '[ "$(db "select ItemName from tblMap where CtlName=\"usrHotel2\"")" = "酒店宾馆3" ]'

# The finder: Ctrl+F, narrow the list, double-click the entry.
xdotool key ctrl+f
FINDER=$(wait_window_exact "地图查找" 10)
check "Ctrl+F opens the finder" '[ -n "$FINDER" ]'
shot 06_finder
# Typed straight away, as the help says: the prefilled "Find" is selected and goes.
type_text "江滨"
shot 07_narrowed
help_shot_window find 07_narrowed "$FINDER"
# The first entry of lvW (240, 960 on the finder), below the column header.
window_origin "$FINDER"
ex=$((WX + 240 / 15 + 40)); ey=$((WY + 960 / 15 + 30))
xdotool mousemove "$ex" "$ey"; sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 0.5
check "the finder closes after the double-click" 'window_gone "^地图查找$"'
sleep 0.5
# Shots taken back to back (one takes about 150 ms, so a burst spans several 200 ms ticks).
for s in a b c d e f; do shot 08_flash_$s; done
hotel_changes=0; bank_changes=0
for s in a b c d e f; do
  crop_twips 08_flash_$s 6000 4320 1095 540 hotel_$s
  crop_twips 08_flash_$s 4500 3825 1095 540 bank_$s
  [ "$(pixel_diff hotel_a hotel_$s)" = 0 ] || hotel_changes=$((hotel_changes + 1))
  [ "$(pixel_diff bank_a bank_$s)" = 0 ] || bank_changes=$((bank_changes + 1))
done
help_shot flash 08_flash_a "$(sx 4000)" "$(sy 3000)" 300 160
help_shot flash2 08_flash_b "$(sx 4000)" "$(sy 3000)" 300 160
check "the found hotel flashes: shots taken apart differ where it stands" '[ $hotel_changes -gt 0 ]'
check "the bank stays unchanged" '[ $bank_changes -eq 0 ]'
finish
