#!/usr/bin/env bash
# A start that cannot open its database, as a user meets it: a file beside the program that is
# no database of this program is said in a message box, then the program ends with the three
# server keys written empty; a cancelled database prompt ends the program silently.
source "$(dirname "$0")/lib.sh"
install_app
start_x

# Starts the program without waiting for its main window.
launch() {
  ( cd "$E2E_DIR/app" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
      exec ./tolvarin >>"$E2E_DIR/app.log" 2>&1 ) &
  APP_PID=$!
}

# The exit code of the program once it has ended.
exit_code() { local code=0; wait "$APP_PID" || code=$?; APP_PID=""; echo "$code"; }

# An Access file cut short where Data.mdb should be: it cannot be converted, so nothing is
# asked; opening fails and the reason is shown.
printf '\0\1\0\0Standard Jet DB\0' > "$E2E_DIR/app/Data.mdb"
head -c 2000 /dev/zero >> "$E2E_DIR/app/Data.mdb"
launch
box=$(wait_window_exact "Tolvarin" 30)
check "a message box says why the database cannot be opened" '[ -n "$box" ]'
shot fatal_message
[ -n "$box" ] && TEXT=$(ocr_window fatal_message "$box")
check "it says the Access file is incomplete" 'printf "%s" "${TEXT:-}" | tr -d "\n" | grep -qF "不完整"'
check "the main window is not shown" 'window_gone "城市基本信息-"'
check "the program waits for the message to be read" 'app_running'
[ -n "$box" ] && { xdotool windowactivate --sync "$box" 2>/dev/null || true; xdotool key Return; }
check "the program ends once the message is closed" 'wait_app_exit 10'
code=$(exit_code)
check "it ends with a failure exit code" '[ "$code" -ne 0 ]'
ini="$E2E_DIR/app/UserDefault.ini"
check "SqlUser, SqlPSW and SqlServer are written empty, in that order" \
  '[ "$(grep -E "^(SqlUser|SqlPSW|SqlServer)=" "$ini" | tr "\n" " ")" = "SqlUser= SqlPSW= SqlServer= " ]'
check "DataBaseFilePath is not written" '! grep -q "^DataBaseFilePath" "$ini"'

# No database beside the program and none remembered: the prompt; cancelling it ends silently.
rm -f "$E2E_DIR/app/Data.mdb" "$ini"
launch
prompt=$(wait_window "Tolvarin-" 30)
check "the database prompt is shown" '[ -n "$prompt" ]'
shot prompt
[ -n "$prompt" ] && { xdotool windowactivate --sync "$prompt" 2>/dev/null || true; xdotool key Escape; }
check "cancelling the prompt ends the program at once, with nothing said" 'wait_app_exit 10'
code=$(exit_code)
check "it ends with exit code 0" '[ "$code" -eq 0 ]'
check "nothing is written to the settings file" '[ ! -e "$ini" ]'
finish
