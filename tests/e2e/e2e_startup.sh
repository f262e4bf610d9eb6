#!/usr/bin/env bash
# Start-up as a user meets it: the home page is handed to the shell once, the main window shows
# maximised with the banner in its caption, and closing the window ends the program.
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
shot startup

close_window "$MAIN_WIN"
check "closing the main window ends the program" 'wait_app_exit 10'
finish
