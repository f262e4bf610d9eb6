# Shared steps of the end-to-end tests: a fresh folder with the real program and its own
# database, an X server with a window manager, a recording stand-in for xdg-open, and helpers
# that act as a person would (xdotool) and read the database (sqlite3).
set -euo pipefail

: "${TOLVARIN_BIN:?path of the tolvarin binary}"
: "${TOLVARIN_NEWDB:?path of tolvarin-newdb}"
: "${TOLVARIN_HELP:?folder of the help page}"

E2E_DIR=$(mktemp -d /tmp/tolvarin-e2e.XXXXXX)
E2E_SHOTS=${E2E_SHOTS:-$E2E_DIR/shots}
mkdir -p "$E2E_DIR/app" "$E2E_DIR/fakebin" "$E2E_SHOTS"
APP_PID=""
XVFB_PID=""
WM_PID=""
FAILED=0

# ImageMagick's own convert, not a look-alike earlier on PATH.
if [ -x /usr/bin/convert ]; then convert() { /usr/bin/convert "$@"; }; fi

log() { printf '[e2e] %s\n' "$*"; }
fail() { printf '[e2e] FAIL: %s\n' "$*"; FAILED=1; }
# Checks a condition, giving the program up to five seconds to get there (a slow machine
# may still be writing when the check starts).
check() { # check "what" 'shell condition'
  local n=0
  until eval "$2"; do
    n=$((n + 1))
    if [ $n -ge 25 ]; then fail "$1"; return 0; fi
    sleep 0.2
  done
  log "ok: $1"
}

cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  if [ "$FAILED" -eq 0 ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_DIR"; else log "kept $E2E_DIR"; fi
}
trap cleanup EXIT

# The program copied into a fresh folder with a fresh database and its help page.
install_app() {
  cp "$TOLVARIN_BIN" "$E2E_DIR/app/tolvarin"
  cp -r "$TOLVARIN_HELP" "$E2E_DIR/app/help"
  "$TOLVARIN_NEWDB" "$E2E_DIR/app/Data.mdb" >/dev/null
  # The desktop shell stand-in records what it was asked to open.
  cat > "$E2E_DIR/fakebin/xdg-open" <<STUB
#!/bin/sh
printf '%s\n' "\$*" >> "$E2E_DIR/xdg-open.log"
STUB
  chmod +x "$E2E_DIR/fakebin/xdg-open"
  : > "$E2E_DIR/xdg-open.log"
}

start_x() {
  exec 5> "$E2E_DIR/display"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
       >"$E2E_DIR/xvfb.log" 2>&1 &
  XVFB_PID=$!
  local n=0
  while [ ! -s "$E2E_DIR/display" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n+1)); done
  exec 5>&-
  export DISPLAY=":$(head -n1 "$E2E_DIR/display")"
  openbox >"$E2E_DIR/openbox.log" 2>&1 &
  WM_PID=$!
  sleep 1
  log "X server on $DISPLAY"
}

db() { sqlite3 -batch -noheader "$E2E_DIR/app/Data.mdb" "$@"; }

start_app() {
  ( cd "$E2E_DIR/app" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
      exec ./tolvarin >>"$E2E_DIR/app.log" 2>&1 ) &
  APP_PID=$!
  MAIN_WIN=$(wait_window "城市基本信息-" 30)
  [ -n "$MAIN_WIN" ] || { fail "main window did not appear"; return 1; }
  sleep 1.5 # let the maximise settle
  read_client_origin
}

# The first visible window whose title contains $1, waiting up to $2 seconds.
wait_window() {
  local title=$1 secs=${2:-10} n=0 w=""
  while [ $n -lt $((secs*10)) ]; do
    w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1; n=$((n+1))
  done
  return 0
}

window_gone() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

app_running() { [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; }

wait_app_exit() {
  local n=0
  while app_running && [ $n -lt $(( ${1:-10} * 10 )) ]; do sleep 0.1; n=$((n+1)); done
  ! app_running
}

shot() { import -window root "$E2E_SHOTS/$1.png"; }

# Screen position of the main window's client area (below the menu bar). The map picture
# starts at 1095, 100 twips, so the first row of a column through the map that is neither the
# window's flat background nor the menu bar's edge is 100 twips (7 pixels) below the origin.
read_client_origin() {
  WIN_X=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left X/ {print $4}')
  WIN_Y=$(xwininfo -id "$MAIN_WIN" | awk '/Absolute upper-left Y/ {print $4}')
  shot calibrate
  local probe_x=$((WIN_X + 600)) y
  CLIENT_Y=""
  while read -r y; do CLIENT_Y=$((WIN_Y + y - 7)); break; done < <(
    convert "$E2E_SHOTS/calibrate.png" -crop "1x200+$probe_x+$WIN_Y" +repage txt:- |
      awk -F'[,: ]+' 'NR > 1 && $0 !~ /#EFEFEF/ && $0 !~ /#D6D6D6/ && $2 > 12 {print $2}')
  CLIENT_X=$WIN_X
  [ -n "$CLIENT_Y" ] || { fail "could not find the map on the screen"; CLIENT_Y=$((WIN_Y + 20)); }
  log "client area origin on screen: $CLIENT_X,$CLIENT_Y (window at $WIN_X,$WIN_Y)"
}

# Screen pixel of a client point in twips (15 twips a pixel at 96 dpi).
sx() { echo $(( CLIENT_X + $1 / 15 )); }
sy() { echo $(( CLIENT_Y + $1 / 15 )); }

# A person's drag: press, move in steps, release.
drag() { # drag x1 y1 x2 y2 (screen pixels)
  xdotool mousemove "$1" "$2"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  local i steps=8
  for ((i = 1; i <= steps; i++)); do
    xdotool mousemove $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps ))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1; sleep 0.5
}

double_click() { xdotool mousemove "$1" "$2"; sleep 0.2; xdotool click --repeat 2 --delay 80 1; sleep 1; }

close_window() { wmctrl -i -c "$1"; }

finish() {
  if [ "$FAILED" -eq 0 ]; then log "passed"; exit 0; else log "failed"; exit 1; fi
}

# Crops a client-area rectangle given in twips out of a screenshot.
crop_twips() { # crop_twips shot left top width height out
  convert "$E2E_SHOTS/$1.png" -crop "$(( $4 / 15 ))x$(( $5 / 15 ))+$(sx "$2")+$(sy "$3")" +repage "$E2E_SHOTS/$6.png"
}

# Number of pixels that differ between two crops.
pixel_diff() { compare -metric AE "$E2E_SHOTS/$1.png" "$E2E_SHOTS/$2.png" null: 2>&1 || true; }

restart_app() {
  close_window "$MAIN_WIN"
  wait_app_exit 10 || fail "the program did not end when its window closed"
  APP_PID=""
  start_app
}

# A top-level window whose whole title is $1 (anchored), waiting up to $2 seconds.
wait_window_exact() { wait_window "^$1\$" "${2:-10}"; }

# Screen origin of a window's client area.
window_origin() { # window_origin WIN -> sets WX WY
  WX=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
  WY=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
}

# Clicks a point given in twips inside a window's client area.
click_in() { # click_in WIN left top
  window_origin "$1"
  xdotool mousemove $(( WX + $2 / 15 )) $(( WY + $3 / 15 )); sleep 0.2
  xdotool click 1; sleep 0.3
}

# Types text slowly enough that no character is dropped.
type_text() { xdotool type --delay 100 "$1"; sleep 0.3; }

# With HELP_SHOTS set to a folder, keeps a screen area of a shot there for the help page.
help_shot() { # help_shot name shot x y w h (screen pixels)
  [ -n "${HELP_SHOTS:-}" ] || return 0
  mkdir -p "$HELP_SHOTS"
  convert "$E2E_SHOTS/$2.png" -crop "$5x$6+$3+$4" +repage "$HELP_SHOTS/$1.png"
}

# The same for a whole window, frame excluded.
help_shot_window() { # help_shot_window name shot WIN
  [ -n "${HELP_SHOTS:-}" ] || return 0
  local w h
  window_origin "$3"
  w=$(xwininfo -id "$3" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$3" | awk '/Height:/ {print $2}')
  help_shot "$1" "$2" "$WX" "$WY" "$w" "$h"
}

# A window's text as the user reads it: tesseract (simplified Chinese, or the languages given:
# chi_sim+eng reads paths better and Chinese worse) on the window's part of a screenshot,
# enlarged twice; blanks removed (chi_sim sets one between characters), lines kept. The text
# is also kept beside the shot.
ocr_window() { # ocr_window shot WIN [languages]
  local w h
  window_origin "$2"
  w=$(xwininfo -id "$2" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$2" | awk '/Height:/ {print $2}')
  convert "$E2E_SHOTS/$1.png" -crop "${w}x${h}+$WX+$WY" +repage -colorspace Gray -resize 200% "$E2E_DIR/ocr.png"
  tesseract "$E2E_DIR/ocr.png" - -l "${3:-chi_sim}" --psm 6 2>/dev/null | tr -d ' ' | tee "$E2E_SHOTS/$1${3:+.$3}.txt"
}

# Whether the window is above every other: the last of the window manager's stacking order.
on_top() { # on_top WIN
  local top
  top=$(xprop -root _NET_CLIENT_LIST_STACKING | awk '{print $NF}')
  [ -n "$top" ] && [ $((top)) -eq $(($1)) ]
}
