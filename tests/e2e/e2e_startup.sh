#!/usr/bin/env bash
# Start-up as a user meets it: the home page is handed to the shell once, the main window shows
# maximised with the banner in its caption and the program's icon, and closing the window ends
# the program.
source "$(dirname "$0")/lib.sh"
install_app
start_x
start_app

title=$(xdotool getwindowname "$MAIN_WIN")
check "caption is 城市基本信息- and the banner" '[[ "$title" == 城市基本信息-?* ]]'
state=$(xprop -id "$MAIN_WIN" _NET_WM_STATE)
check "window is maximised" '[[ "$state" == *MAXIMIZED_VERT* && "$state" == *MAXIMIZED_HORZ* ]]'
check "home page handed to the shell once" '[ "$(wc -l < "$E2E_DIR/xdg-open.log")" -eq 1 ]'
check "the home page is the help page beside the program" \
  'grep -qx "file://$E2E_DIR/app/help/index.html" "$E2E_DIR/xdg-open.log"'
# The program's own icon (the menu entry's) in its sizes; a window without one gets the
# toolkit's single 48 x 48 default.
icons=$(xprop -id "$MAIN_WIN" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
check "the window carries the program's icon ($icons)" \
  '[ "$icons" = "Icon (16 x 16) Icon (22 x 22) Icon (24 x 24) Icon (32 x 32) Icon (48 x 48) Icon (64 x 64) Icon (128 x 128) " ]'
shot startup

close_window "$MAIN_WIN"
check "closing the main window ends the program" 'wait_app_exit 10'
finish
