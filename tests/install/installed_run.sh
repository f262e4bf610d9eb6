#!/usr/bin/env bash
# The Debian package's programs as a clerk meets them: the package is extracted into a
# temporary root (dpkg -x) and the program started from there by an ordinary user (nobody)
# with a fresh home, under Xvfb with a window manager. As root the test could write anywhere,
# so it would never meet what an installed program meets: a folder of its own it cannot write.
#
#   installed_run.sh           first start: the prompt offers the user's data folder, the
#                              program offers to create the database there, and does (the
#                              prompt and the offer read off the screen, each above the
#                              browser window the home page brings up)
#   installed_run.sh existing  the user types the path of a database made beforehand with the
#                              package's tolvarin-newdb
#
# Then, in both: the home page is the installed help page, the remembered path is in the
# user's configuration folder and nothing is written among the installed files, an icon
# placed on the map is stored, and a restart finds the database again without a prompt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mode=${1:-create}
if [ "$(id -u)" -ne 0 ]; then
  echo "[e2e] skipped: only root can start the program as another user"
  exit 77
fi
: "${TOLVARIN_DEB_DIR:?folder holding the package}"
: "${TOLVARIN_DEB_VERSION:?version of the package}"
deb=$TOLVARIN_DEB_DIR/tolvarin_${TOLVARIN_DEB_VERSION}_$(dpkg --print-architecture).deb
[ -s "$deb" ] || { echo "[e2e] FAIL: no package at $deb (the deb_package test builds it)"; exit 1; }

# The end-to-end helpers (X server, windows, mouse, screenshots), pointed at the package's files.
export TOLVARIN_BIN=/usr/bin/tolvarin TOLVARIN_NEWDB=/usr/bin/tolvarin-newdb
export TOLVARIN_HELP=/usr/share/tolvarin/help
source "$here/../e2e/lib.sh"

USER_NAME=nobody
chmod 755 "$E2E_DIR"
ROOT=$E2E_DIR/root
dpkg -x "$deb" "$ROOT"
PROGRAM=$ROOT/usr/bin/tolvarin
USER_HOME=$E2E_DIR/home
mkdir -p "$USER_HOME/runtime" "$E2E_DIR/etc-xdg"
chmod 700 "$USER_HOME/runtime"
chown -R "$USER_NAME:$(id -gn "$USER_NAME")" "$USER_HOME"
SETTINGS=$USER_HOME/.config/Tolvarin/UserDefault.ini
DATA_FOLDER=$USER_HOME/.local/share/Tolvarin
DB_PATH=$DATA_FOLDER/Data.mdb
# The prompt's title: the banner tail, "-", the whole banner.
PROMPT_TITLE="Tolvarin-城市地图信息系统 Tolvarin"
(cd "$ROOT" && find . -printf '%M %u %s %p\n' | sort) >"$E2E_DIR/root.before"

# The desktop shell stand-in records what it was asked to open; the user must be able to write.
# The first time, a browser's window comes up a moment later over the screen, as one does on a
# desktop, so that the first start shows whether what the program asks stays above it.
BROWSER_TITLE="浏览器-主页"
cat >"$E2E_DIR/fakebin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$E2E_DIR/xdg-open.log"
if [ ! -e "$E2E_DIR/browser/pid" ]; then
  ( sleep 1; exec xmessage -title "$BROWSER_TITLE" -geometry 1100x800+20+40 "\$*" ) >/dev/null 2>&1 &
  echo \$! > "$E2E_DIR/browser/pid"
fi
STUB
chmod 755 "$E2E_DIR/fakebin" "$E2E_DIR/fakebin/xdg-open"
: >"$E2E_DIR/xdg-open.log"
chmod 666 "$E2E_DIR/xdg-open.log"
mkdir "$E2E_DIR/browser"
chown "$USER_NAME" "$E2E_DIR/browser"

# A command run as the user, in a clean environment with the fresh home; the system's own
# configuration folders are replaced by an empty one, so that this machine's cannot answer.
# setpriv and env replace themselves with the command: a background job's id is the program's.
as_user=()
set_user_env() {
  as_user=(setpriv --reuid="$USER_NAME" --regid="$(id -g "$USER_NAME")" --clear-groups --
    env -i HOME="$USER_HOME" USER="$USER_NAME" LOGNAME="$USER_NAME" LANG=C.UTF-8
    PATH="$E2E_DIR/fakebin:/usr/bin:/bin" DISPLAY="${DISPLAY:-}" QT_QPA_PLATFORM=xcb
    XDG_RUNTIME_DIR="$USER_HOME/runtime" XDG_CONFIG_DIRS="$E2E_DIR/etc-xdg")
}

db() { sqlite3 -batch -noheader "$DB_PATH" "$@"; }

launch() {
  ( cd "$USER_HOME" && exec "${as_user[@]}" "$PROGRAM" >>"$E2E_DIR/app.log" 2>&1 ) &
  APP_PID=$!
}

# A visible window of the program other than the prompt, waiting up to $1 seconds.
wait_other_window() {
  local n=0 w
  while [ $n -lt $(($1 * 10)) ]; do
    for w in $(xdotool search --onlyvisible --name "Tolvarin" 2>/dev/null || true); do
      [ "$(xdotool getwindowname "$w")" != "$PROMPT_TITLE" ] && { echo "$w"; return 0; }
    done
    sleep 0.1; n=$((n + 1))
  done
  return 0
}

main_window_appears() {
  MAIN_WIN=$(wait_window "城市基本信息-" 30)
  [ -n "$MAIN_WIN" ] || { fail "main window did not appear"; return 1; }
  sleep 1.5 # let the maximise settle
  read_client_origin
}

start_x
set_user_env
launch
PROMPT=$(wait_window_exact "$PROMPT_TITLE" 30)
[ -n "$PROMPT" ] || { shot first_start; fail "the first start asked for no database"; finish; }
log "ok: the first start asks for the database"
BROWSER=$(wait_window_exact "$BROWSER_TITLE" 10)
check "the home page's browser window comes up" '[ -n "$BROWSER" ]'
sleep 0.5
shot first_start
TEXT=$(ocr_window first_start "$PROMPT")
log "the prompt reads: $(printf '%s' "$TEXT" | tr '\n' ' ')"
check "it asks where the database is" 'printf "%s" "$TEXT" | grep -qF "程序同一目录下没有对应数据库,请输入数据"'
check "the question stands above the browser" 'on_top "$PROMPT"'
# Its default answer, selected, reads too unevenly to be judged here; that it is the user's data
# folder shows below, where accepting it as it is puts the database there.
check "the home page is the installed help page" \
  'grep -qx "file://$ROOT/usr/share/tolvarin/help/index.html" "$E2E_DIR/xdg-open.log"'

case "$mode" in
  create)
    # The default answer is the user's data folder; accepting it offers to create the file.
    xdotool windowactivate --sync "$PROMPT" key Return
    n=0; while ! window_gone "^$PROMPT_TITLE\$" && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
    OFFER=$(wait_other_window 10)
    sleep 0.5
    shot offer
    [ -n "$OFFER" ] || { fail "no offer to create the database (the prompt came back)"; finish; }
    log "ok: the program offers to create the database: $(xdotool getwindowname "$OFFER")"
    check "the offer stands above every other window" 'on_top "$OFFER"'
    TEXT=$(ocr_window offer "$OFFER")
    log "the offer reads: $(printf '%s' "$TEXT" | tr '\n' ' ')"
    for words in "还没有这个数据库文件" "新建一个空的数据库?" "新建以后程序就使用它,下次启动时不再询问"; do
      check "the offer says $words" 'printf "%s" "$TEXT" | tr -d "\n" | grep -qF "$words"'
    done
    PATH_TEXT=$(ocr_window offer "$OFFER" chi_sim+eng)
    check "and names the file in the user's data folder" 'printf "%s" "$PATH_TEXT" | grep -qF "share/Tolvarin/Data.mdb"'
    xdotool windowactivate --sync "$OFFER" key Return
    ;;
  existing)
    "${as_user[@]}" mkdir -p "$DATA_FOLDER"
    "${as_user[@]}" "$ROOT/usr/bin/tolvarin-newdb" "$DB_PATH"
    xdotool windowactivate --sync "$PROMPT" key ctrl+a
    type_text "$DB_PATH"
    xdotool key Return
    ;;
  *) fail "unknown mode $mode"; finish ;;
esac

main_window_appears || finish
shot opened
# The browser has been seen; it goes, so that only the program's windows are on the screen.
[ -s "$E2E_DIR/browser/pid" ] && kill "$(cat "$E2E_DIR/browser/pid")" 2>/dev/null || true
check "the database is in the user's data folder" '[ -s "$DB_PATH" ] && [ "$(db "select count(*) from tblMap")" = 0 ]'
check "its path is remembered in the user's configuration folder" \
  'grep -qxF "DataBaseFilePath=$DB_PATH" "$SETTINGS" && [ "$(stat -c %U "$SETTINGS")" = "$USER_NAME" ]'
(cd "$ROOT" && find . -printf '%M %u %s %p\n' | sort) >"$E2E_DIR/root.after"
check "nothing was written among the installed files" 'cmp -s "$E2E_DIR/root.before" "$E2E_DIR/root.after"'

# A hotel dragged from the toolbox (Left 0, Top 1320; pressed on its caption) onto the map.
px=$(sx 540); py=$(sy 1740)
drag "$px" "$py" $((px + 400)) $((py + 200))
check "the placed icon is stored" '[ "$(db "select CtlName || \"|\" || ItemName from tblMap")" = "usrHotel1|酒店宾馆2" ]'
shot placed
crop_twips placed 6000 4320 1095 540 icon_before

close_window "$MAIN_WIN"
check "closing the main window ends the program" 'wait_app_exit 10'
APP_PID=""
launch
main_window_appears || finish
check "a restart asks for nothing" 'window_gone "^$PROMPT_TITLE\$"'
shot restarted
crop_twips restarted 6000 4320 1095 540 icon_after
check "and the icon stands at its place again" '[ "$(pixel_diff icon_before icon_after)" = 0 ]'
check "the home page was opened at each start" '[ "$(wc -l <"$E2E_DIR/xdg-open.log")" -eq 2 ]'
close_window "$MAIN_WIN"
check "closing the main window ends the program" 'wait_app_exit 10'
APP_PID=""
finish
