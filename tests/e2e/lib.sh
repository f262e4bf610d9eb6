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
# The program's cache (the map picture's tiles) in the test's own folder, never the user's.
export XDG_CACHE_HOME="$E2E_DIR/cache"
APP_PID=""
XVFB_PID=""
WM_PID=""
# A second copy of the program, on an X server of its own (see start_second_x).
APP2_PID=""
XVFB2_PID=""
WM2_PID=""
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
  [ -n "$APP2_PID" ] && kill "$APP2_PID" 2>/dev/null || true
  [ -n "$WM2_PID" ] && kill "$WM2_PID" 2>/dev/null || true
  [ -n "$XVFB2_PID" ] && kill "$XVFB2_PID" 2>/dev/null || true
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
# icons_unseen before after size < "left|top" lines: how many of the icons (stored Left/Top)
# show nothing at their picture's place (a size x size square) that differs between the shots.
icons_unseen() {
  local unseen=0 left top px py a b
  while IFS='|' read -r left top; do
    px=$(( $(sx "$left") + 36 )); py=$(( $(sy "$top") + 12 ))
    a=$(convert "$E2E_SHOTS/$1.png" -crop "${3}x${3}+$px+$py" +repage -format '%[fx:mean]' info:)
    b=$(convert "$E2E_SHOTS/$2.png" -crop "${3}x${3}+$px+$py" +repage -format '%[fx:mean]' info:)
    [ "$a" = "$b" ] && { unseen=$((unseen + 1)); log "nothing shows at $px,$py" >&2; }
  done
  echo "$unseen"
}

restart_app() {
  close_window "$MAIN_WIN"
  wait_app_exit 10 || fail "the program did not end when its window closed"
  APP_PID=""
  start_app
}

# A top-level window whose whole title is $1 (anchored), waiting up to $2 seconds.
wait_window_exact() { wait_window "^$1\$" "${2:-10}"; }

# The title of the board's message boxes, as every message box of the main window carries it.
BANNER_TITLE="城市地图信息系统 Tolvarin"
# No message box of the program shown on DISPLAY (or on the display given).
no_message_box() { # no_message_box [DISPLAY]
  local d=${1:-$DISPLAY}
  [ -z "$(DISPLAY=$d xdotool search --onlyvisible --name "^(Tolvarin|$BANNER_TITLE)\$" 2>/dev/null)" ]
}

# Screen origin of a window's client area.
window_origin() { # window_origin WIN -> sets WX WY
  # Without a window xwininfo would wait for a click on one.
  if [ -z "$1" ]; then fail "no window to place"; WX=0; WY=0; return 0; fi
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

# --- Two copies of the program on one database -----------------------------------------
# The second copy lives in a folder of its own without a Data.mdb, and finds the first one's
# through "DataBaseFilePath" in its UserDefault.ini, as a second office desk would. Each copy
# has an X server (and a window manager) of its own, so that both can be driven at once.
# use_copy 1|2 makes the helpers above (sx, sy, drag, shot, ...) act on that copy.
declare -A COPY_DISPLAY=() COPY_WIN=() COPY_CX=() COPY_CY=()

# The program in "$E2E_DIR/app2", its settings naming the first copy's database.
install_second_app() {
  mkdir -p "$E2E_DIR/app2"
  cp "$TOLVARIN_BIN" "$E2E_DIR/app2/tolvarin"
  cp -r "$TOLVARIN_HELP" "$E2E_DIR/app2/help"
  printf '[UserDefault]\nDataBaseFilePath=%s\n' "$E2E_DIR/app/Data.mdb" > "$E2E_DIR/app2/UserDefault.ini"
}

# A second X server and window manager; DISPLAY stays on the first.
start_second_x() {
  exec 5> "$E2E_DIR/display2"
  Xvfb -displayfd 5 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset \
       >"$E2E_DIR/xvfb2.log" 2>&1 &
  XVFB2_PID=$!
  local n=0
  while [ ! -s "$E2E_DIR/display2" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n+1)); done
  exec 5>&-
  DISPLAY2=":$(head -n1 "$E2E_DIR/display2")"
  DISPLAY=$DISPLAY2 openbox >"$E2E_DIR/openbox2.log" 2>&1 &
  WM2_PID=$!
  sleep 1
  log "second X server on $DISPLAY2"
}

# Remembers the copy the helpers act on now as copy $1.
remember_copy() {
  COPY_DISPLAY[$1]=$DISPLAY; COPY_WIN[$1]=$MAIN_WIN; COPY_CX[$1]=$CLIENT_X; COPY_CY[$1]=$CLIENT_Y
}

use_copy() {
  export DISPLAY=${COPY_DISPLAY[$1]}
  MAIN_WIN=${COPY_WIN[$1]}; CLIENT_X=${COPY_CX[$1]}; CLIENT_Y=${COPY_CY[$1]}
}

# Starts the second copy on the second X server and remembers both copies; the helpers then
# act on copy 1.
start_second_app() {
  remember_copy 1
  export DISPLAY=$DISPLAY2
  ( cd "$E2E_DIR/app2" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
      exec ./tolvarin >>"$E2E_DIR/app2.log" 2>&1 ) &
  APP2_PID=$!
  MAIN_WIN=$(wait_window "城市基本信息-" 30)
  [ -n "$MAIN_WIN" ] || { fail "the second copy's main window did not appear"; use_copy 1; return 1; }
  sleep 1.5
  read_client_origin
  remember_copy 2
  use_copy 1
}

app2_running() { [ -n "$APP2_PID" ] && kill -0 "$APP2_PID" 2>/dev/null; }

# Fresh screenshots of both copies, named $1_c1 and $1_c2.
shoot_both() { use_copy 1; shot "$1_c1"; use_copy 2; shot "$1_c2"; use_copy 1; }
# True when both copies show the same thing on the icon's place at left $2, top $3 in shots $1,
# and it is not the bare map of copy 1 (shot c1_empty): the icon stands there in both.
shown_in_both() {
  crop_twips "$1_c1" "$2" "$3" 1095 540 "$1_a"
  crop_twips "$1_c2" "$2" "$3" 1095 540 "$1_b"
  crop_twips c1_empty "$2" "$3" 1095 540 "$1_e"
  [ "$(pixel_diff "$1_a" "$1_b")" = 0 ] && [ "$(pixel_diff "$1_a" "$1_e")" != 0 ]
}
# True when copy $2 shows the bare map at left $3, top $4 in shot $1 (shot c$2_empty): the icon
# is gone there.
bare_in() {
  crop_twips "$1_c$2" "$3" "$4" 1095 540 "$1_g"
  crop_twips "c$2_empty" "$3" "$4" 1095 540 "$1_h"
  [ "$(pixel_diff "$1_g" "$1_h")" = 0 ]
}

# Place of a window in the stacking order, bottom first; -1 when the window manager lists it not.
stack_index() { # stack_index WIN
  local want
  want=$(printf '0x%x' "$1")
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^[^#]*# //' | tr ',' '\n' | tr -d ' ' |
    awk -v w="$want" 'BEGIN {i = -1} $0 == w {i = NR - 1} END {print i}'
}

# True when window $1 stands above window $2.
stands_above() { [ "$(stack_index "$1")" -gt "$(stack_index "$2")" ]; }

# Outer size of a window, frame and caption included: sets OUTER_W OUTER_H (pixels).
outer_size() { # outer_size WIN
  local w h l r t b
  if [ -z "$1" ]; then OUTER_W=0; OUTER_H=0; return 0; fi
  w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  OUTER_W=$((w + l + r)); OUTER_H=$((h + t + b))
}

# The text tesseract reads (Simplified Chinese) in a window's area of a screenshot, without
# blanks or line breaks: what the user can read of that window there.
read_window() { # read_window shot WIN
  local w h
  [ -n "$2" ] || return 0
  window_origin "$2"
  w=$(xwininfo -id "$2" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$2" | awk '/Height:/ {print $2}')
  read_area "$1" "$WX" "$WY" "$w" "$h"
}

# The same for a screen area of a screenshot (pixels): enlarged and made black on white first.
read_area() { # read_area shot x y w h
  convert "$E2E_SHOTS/$1.png" -crop "$4x$5+$2+$3" +repage -colorspace Gray -resize 300% \
    -threshold 60% "$E2E_SHOTS/$1_read.png"
  tesseract "$E2E_SHOTS/$1_read.png" - -l chi_sim --psm 6 2>/dev/null | tr -d ' \n'
}

# Number of pixels of a window's area that differ between two screenshots.
window_diff() { # window_diff shotA shotB WIN
  local w h
  if [ -z "$3" ]; then echo 0; return 0; fi
  window_origin "$3"
  w=$(xwininfo -id "$3" | awk '/Width:/ {print $2}')
  h=$(xwininfo -id "$3" | awk '/Height:/ {print $2}')
  convert "$E2E_SHOTS/$1.png" -crop "${w}x${h}+${WX}+${WY}" +repage "$E2E_SHOTS/$1_area.png"
  convert "$E2E_SHOTS/$2.png" -crop "${w}x${h}+${WX}+${WY}" +repage "$E2E_SHOTS/$2_area.png"
  pixel_diff "$1_area" "$2_area"
}

# Opens the hotel form from the menu 城市基本信息录入 (its first entry).
open_hotel_from_menu() {
  window_origin "$MAIN_WIN"
  xdotool mousemove $((WX + 50)) $((WY + 8)) click 1; sleep 0.5
  xdotool key Down Return; sleep 1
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
