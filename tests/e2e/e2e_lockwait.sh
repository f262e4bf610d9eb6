#!/usr/bin/env bash
# A database file that another program has locked, as the user meets it: at start-up a small
# window says the program waits for the file (there is no other window yet) and goes once the
# lock is gone; a release waits the same way, the window above the map; a wait that gives up
# says so in a message naming the lock.
source "$(dirname "$0")/lib.sh"
install_app
start_x

LOCK_PID=""
# Another program holds an exclusive lock on Data.mdb for $1 seconds, counted from the moment it
# has the lock. It waits for the lock itself (the program may be reading or writing just then) and
# says when it holds it: the test goes on only then, so a lock taken late never lets a release
# through that the test meant to hold up.
hold_lock() {
  local held="$E2E_DIR/lock-held"
  rm -f "$held"
  ( printf '.timeout 20000\nBEGIN EXCLUSIVE;\n.output %s\nSELECT 1;\n.output stdout\n' "$held"
    w=0
    while [ ! -s "$held" ] && [ $w -lt 250 ]; do sleep 0.1; w=$((w+1)); done
    sleep "$1"; printf 'ROLLBACK;\n' ) |
    sqlite3 -bail "$E2E_DIR/app/Data.mdb" >/dev/null 2>&1 &
  LOCK_PID=$!
  local n=0
  while [ ! -s "$held" ] && [ $n -lt 250 ]; do sleep 0.1; n=$((n+1)); done
  [ -s "$held" ] || fail "the test's own lock on the file could not be taken"
}
lock_gone() { ! kill -0 "$LOCK_PID" 2>/dev/null; }
launch() {
  ( cd "$E2E_DIR/app" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
      exec ./tolvarin >>"$E2E_DIR/app.log" 2>&1 ) &
  APP_PID=$!
}

# --- Start-up while the file is locked for a few seconds --------------------------------------
hold_lock 8
launch
WAITING=$(wait_window_exact "正在等待数据库" 7)
check "a window says the program waits for the database" '[ -n "$WAITING" ]'
sleep 0.3; shot startup_waiting
text=$(read_window startup_waiting "$WAITING"); log "read: $text"
check "it names the locked file and the wait" '[[ "$text" == *正被其他程序* && "$text" == *等待* && "$text" == *Data.mdb* ]]'
check "no main window yet" 'window_gone "城市基本信息-"'
MAIN_WIN=$(wait_window "城市基本信息-" 20)
check "once the lock is gone the main window shows" '[ -n "$MAIN_WIN" ] && lock_gone'
sleep 1.5
check "and the waiting window has gone" 'window_gone "^正在等待数据库$"'
read_client_origin

# --- A release while the file is locked --------------------------------------------------------
px=$(sx 540); py=$(sy 1740)
shot before_release
hold_lock 6
drag "$px" "$py" $((px + 400)) $((py + 200))          # usrHotel1 at 6000, 4320
WAITING=$(wait_window_exact "正在等待数据库" 5)
check "the release waits with the window shown" '[ -n "$WAITING" ]'
sleep 0.3; shot release_waiting
check "above the main window" 'stands_above "$WAITING" "$MAIN_WIN"'
check "its pixels show on the screen" '[ "$(window_diff before_release release_waiting "$WAITING")" -gt 500 ]'
text=$(read_window release_waiting "$WAITING"); log "read: $text"
check "it says what the program waits for" '[[ "$text" == *正被其他程序* && "$text" == *等待* ]]'
check "once the lock is gone the position is stored" '[ "$(db "select CtlName from tblMap")" = "usrHotel1" ]'
sleep 1
check "and the window has gone" 'window_gone "^正在等待数据库$"'

# --- A release whose wait gives up ---------------------------------------------------------------
hold_lock 14
drag "$px" "$py" $((px + 300)) $((py + 300))          # usrHotel2
BOX=$(wait_window_exact "$BANNER_TITLE" 16)
check "when the wait gives up a message says so" '[ -n "$BOX" ]'
sleep 0.5; shot release_gave_up
text=$(read_window release_gave_up "$BOX"); log "read: $text"
check "naming the lock" '[[ "$text" == *正被其他程序* && "$text" == *未能保存* ]]'
check "the waiting window has gone" 'window_gone "^正在等待数据库$"'
[ -n "$BOX" ] && close_window "$BOX"                 # read: closed as a user closes it
check "the message closes" 'window_gone "^$BANNER_TITLE$"'
while ! lock_gone; do sleep 0.2; done

# --- Start-up whose wait gives up ------------------------------------------------------------------
close_window "$MAIN_WIN"
if ! wait_app_exit 10; then fail "the program did not end when its window closed"; kill "$APP_PID"; fi
APP_PID=""
hold_lock 14
launch
WAITING=$(wait_window_exact "正在等待数据库" 7)
check "the waiting window shows" '[ -n "$WAITING" ]'
BOX=$(wait_window_exact "Tolvarin" 16)
check "when the wait gives up a message says so" '[ -n "$BOX" ]'
sleep 0.5; shot startup_gave_up
text=$(read_window startup_gave_up "$BOX"); log "read: $text"
check "naming the lock" '[[ "$text" == *正被其他程序* && "$text" == *无法打开数据库* ]]'
check "the waiting window has gone" 'window_gone "^正在等待数据库$"'
[ -n "$BOX" ] && close_window "$BOX"
check "the program ends once the message is read" 'wait_app_exit 2'
APP_PID=""
finish
