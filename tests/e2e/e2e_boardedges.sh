#!/usr/bin/env bash
# The board at its edges, as a user meets it: icons of two categories dropped over each other
# stack after a restart as before it, pixel for pixel, and a double-click there opens the same
# record; the edge pixel of an icon at a fraction of a pixel answers a double-click; and a
# double-click whose first click fell on the neighbouring icon opens the icon under the pointer.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app

# Drags the toolbox icon of the category whose slot is at Top $1 to Left $2, Top $3 (twips,
# multiples of 15), pressing it on its caption.
drop() {
  local x y
  x=$(sx 540); y=$(sy $(( $1 + 420 )))
  drag "$x" "$y" $(( x + $2 / 15 )) $(( y + ($3 - $1) / 15 ))
}
HOTEL=1320
FACTORY=2115

# Two factories, then two hotels: the second hotel lands on the second factory.
drop $FACTORY 6000 3000
drop $FACTORY 7500 4500
drop $HOTEL 12000 9000
drop $HOTEL 7800 4800
check "four icons stored" '[ "$(db "select group_concat(CtlName, \" \") from (select CtlName from tblMap order by ID)")" = "usrFactory1 usrFactory2 usrHotel1 usrHotel2" ]'
shot dropped
crop_twips dropped 5700 2700 3600 3000 overlap_before
# Where the two overlap, the hotel dropped last is in front: a double-click opens the hotels.
double_click $(sx 8400) $(sy 4950)
FORM=$(wait_window_exact "酒店宾馆" 10)
check "before a restart, a double-click on the overlap opens 酒店宾馆" '[ -n "$FORM" ]'
[ -n "$FORM" ] && close_window "$FORM"
sleep 1

restart_app
shot restarted
crop_twips restarted 5700 2700 3600 3000 overlap_after
check "after a restart the overlapping icons look as before, pixel for pixel" '[ "$(pixel_diff overlap_before overlap_after)" = 0 ]'
double_click $(sx 8400) $(sy 4950)
FORM=$(wait_window_exact "酒店宾馆" 10)
check "and a double-click on the overlap opens 酒店宾馆 again" '[ -n "$FORM" ]'
[ -n "$FORM" ] && close_window "$FORM"
sleep 1

# Rows another desk stored: a school at Left 9036 (its first column is 602) in front of a
# hotel behind it; a bank and a post office 3 pixels apart.
close_window "$MAIN_WIN"
wait_app_exit 10 || fail "the program did not end when its window closed"
APP_PID=""
db "insert into tblMap (CtlName, ItemName, Top, Left, Height, Width) values
      ('usrShool1', '学校2', 10500, 12000, 540, 1095),
      ('usrHotel3', '后面的酒店', 7005, 8436, 540, 1095),
      ('usrShool2', '前面的学校', 7005, 9036, 540, 1095),
      ('usrBank1', '银行网点2', 9000, 3000, 540, 1095),
      ('usrPost1', '邮政网点2', 9000, 4140, 540, 1095)"
start_app
shot edges

# Column 602 shows the school: a double-click there opens the schools, not the hotel behind.
double_click $(sx 9036) $(sy 7410)
FORM=$(wait_window_exact "学校" 10)
check "a double-click on the school's edge column opens 学校" '[ -n "$FORM" ]'
check "and not the hotel behind it" 'window_gone "^酒店宾馆$"'
[ -n "$FORM" ] && close_window "$FORM"
sleep 1

# A click on the bank's last column, then at once one on the post office 4 pixels on: a
# double-click for the platform, on the post office.
xdotool mousemove $(( $(sx 3000) + 72 )) $(sy 9300); sleep 0.5
xdotool click 1 mousemove $(sx 4140) $(sy 9300) click 1
FORM=$(wait_window_exact "邮政网点" 10)
check "a double-click begun on the neighbouring bank opens 邮政网点" '[ -n "$FORM" ]'
shot neighbour
check "and no bank form" 'window_gone "^银行网点$"'
finish
