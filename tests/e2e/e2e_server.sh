#!/usr/bin/env bash
# Two copies of the program on one PostgreSQL server database, as two desks of an office that
# moved to a server: each finds it through the address remembered in its settings. Both place
# hotels at the same time and rename the other's: nothing is lost, and each copy shows the
# other's changes. Then the server stops under the running copies: the next release says the
# server is gone and nothing already stored is lost; once the server is back the program goes
# on, and the other copy follows again. The server is the one the PG* environment names
# (./setup.sh test runs the tests under pg_virtualenv); psql reads it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/server.sh"
install_server_desks
start_x
start_second_x
start_app
start_second_app
check "both copies run on the server database, neither having a file of its own" \
  'app_running && app2_running && [ ! -e "$E2E_DIR/app/Data.mdb" ] && [ ! -e "$E2E_DIR/app2/Data.mdb" ]'
check "the server has both copies' connections" \
  '[ "$(pdb "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND application_name = '"'"'tolvarin'"'"'")" -ge 2 ]'
check "no password was written to either settings file" \
  '! grep -qi "password\|PSW=." "$E2E_DIR/app/UserDefault.ini" "$E2E_DIR/app2/UserDefault.ini"'

for c in 1 2; do use_copy $c; shot "c${c}_empty"; done
use_copy 1

# Where copy $1 drops its hotel number $2 (0 to 5): a grid of its own, in twips.
drop_left() { echo $(( ($1 == 1 ? 1800 : 8100) + ($2 % 3) * 1500 )); }
drop_top() { echo $(( 600 + ($2 / 3) * 1200 )); }
each=5

# Copy $1, at the same moment as the other: drags from the hotel toolbox icon.
place_hotels() { # place_hotels copy from to
  use_copy "$1"
  local n px py
  px=$(sx 540); py=$(sy 1740)
  for ((n = $2; n < $3; n++)); do
    drag "$px" "$py" "$(sx $(( $(drop_left "$1" $n) + 540 )))" "$(sy $(( $(drop_top "$1" $n) + 420 )))"
  done
}
place_hotels 1 0 $each >"$E2E_DIR/place1.log" 2>&1 &
placing1=$!
place_hotels 2 0 $each >"$E2E_DIR/place2.log" 2>&1 &
placing2=$!
wait "$placing1" "$placing2"
use_copy 1

total=$((2 * each))
check "$total rows, $total keys, $total captions on the server" \
  '[ "$(pdb "SELECT count(*) || '"'"' '"'"' || count(DISTINCT \"CtlName\") || '"'"' '"'"' || count(DISTINCT \"ItemName\") FROM \"tblMap\"")" = "$total $total $total" ]'
check "$total records, each named as one icon" \
  '[ "$(pdb "SELECT count(*) || '"'"' '"'"' || count(DISTINCT \"名称\") || '"'"' '"'"' || count(*) FILTER (WHERE \"名称\" IN (SELECT \"ItemName\" FROM \"tblMap\")) FROM \"酒店宾馆\"")" = "$total $total $total" ]'
check "every caption is that of its key" \
  '[ "$(pdb "SELECT count(*) FROM \"tblMap\" WHERE \"ItemName\" = '"'"'酒店宾馆'"'"' || (substr(\"CtlName\", 9)::int + 1)")" = $total ]'
expected=$(for c in 1 2; do for ((n = 0; n < each; n++)); do echo "$(drop_left $c $n),$(drop_top $c $n)"; done; done | sort)
check "every drop point of both copies is stored, once" \
  '[ "$(pdb "SELECT \"Left\"::int || '"'"','"'"' || \"Top\"::int FROM \"tblMap\"" | sort)" = "$expected" ]'
check "no message was shown by either copy" \
  'no_message_box && no_message_box "$DISPLAY2"'

shown_count() { # shown_count shots: how many stored icons both copies show alike
  local l t shown=0
  while IFS='|' read -r l t; do shown_in_both "$1" "$l" "$t" && shown=$((shown + 1)); done < <(
    pdb "SELECT \"Left\"::int, \"Top\"::int FROM \"tblMap\"")
  echo "$shown"
}
all_shown() { shoot_both all; local n; n=$(shown_count all); log "icons shown alike in both copies: $n"; [ "$n" = "$1" ]; }
check "each copy's map shows all $total hotels, both alike" "all_shown $total"

# Each copy renames one of the other's hotels through its record form; the other shows it.
rename_in() { # rename_in copy left top new-name
  local key form name=$4
  key=$(pdb "SELECT \"CtlName\" FROM \"tblMap\" WHERE \"Left\" = $2 AND \"Top\" = $3")
  use_copy "$1"
  double_click "$(sx $(( $2 + 540 )))" "$(sy $(( $3 + 180 )))"
  form=$(wait_window_exact "酒店宾馆" 10)
  check "a double-click in copy $1 opens the record of the other copy's $key" '[ -n "$form" ]'
  [ -n "$form" ] || return 0
  click_in "$form" 3000 530
  xdotool key ctrl+a; sleep 0.2
  type_text "$name"
  xdotool key alt+u; sleep 0.5
  check "copy $1 renamed $key and its record on the server" \
    '[ "$(pdb "SELECT \"ItemName\" FROM \"tblMap\" WHERE \"CtlName\" = '"'"'$key'"'"'")" = "$name" ] && [ "$(pdb "SELECT count(*) FROM \"酒店宾馆\" WHERE \"名称\" = '"'"'$name'"'"'")" = 1 ]'
  close_window "$form"; sleep 0.5
  use_copy 1
}
shoot_both before_rename
rename_in 1 8100 600 "新华酒店"
t0=$(date +%s%N)
check "copy 2 shows copy 1's new caption for its hotel, as copy 1 does" \
  'shoot_both renamed && shown_in_both renamed 8100 600 && crop_twips before_rename_c2 8100 600 1095 540 old2 && [ "$(pixel_diff renamed_b old2)" != 0 ]'
log "copy 2 showed the new caption $(( ($(date +%s%N) - t0) / 1000000 )) ms after the update"
rename_in 2 1800 600 "长江饭店"
check "copy 1 shows copy 2's new caption for its hotel, as copy 2 does" \
  'shoot_both renamed2 && shown_in_both renamed2 1800 600 && crop_twips before_rename_c1 1800 600 1095 540 old1 && [ "$(pixel_diff renamed2_a old1)" != 0 ]'
check "still $total rows and $total records" \
  '[ "$(pdb "SELECT count(*) FROM \"tblMap\"") $(pdb "SELECT count(*) FROM \"酒店宾馆\"")" = "$total $total" ]'
stored_before=$(pdb "SELECT \"CtlName\" || '|' || \"ItemName\" || '|' || \"Left\" || '|' || \"Top\" FROM \"tblMap\" ORDER BY \"ID\"")
records_before=$(pdb "SELECT \"编号\" || '|' || \"名称\" FROM \"酒店宾馆\" ORDER BY \"编号\"")

# The server stops under both running copies.
server_stop >"$E2E_DIR/server-stop.log" 2>&1
check "the server is stopped" '! server_up'
sleep 1
use_copy 1
shoot_both stopped
place_hotels 1 $each $((each + 1))
BOX=$(wait_window_exact "$BANNER_TITLE" 15)
check "the next release says so in a message box" '[ -n "$BOX" ]'
if [ -n "$BOX" ]; then
  shot server_gone
  window_origin "$BOX"
  bw=$(xwininfo -id "$BOX" | awk '/Width:/ {print $2}')
  bh=$(xwininfo -id "$BOX" | awk '/Height:/ {print $2}')
  convert "$E2E_SHOTS/server_gone.png" -crop "${bw}x${bh}+${WX}+${WY}" +repage -resize 300% \
    "$E2E_SHOTS/server_gone_box.png"
  said=$(tesseract "$E2E_SHOTS/server_gone_box.png" - -l chi_sim --psm 6 2>/dev/null | tr -d ' \n')
  log "the message reads: $said"
  check "the message says the server cannot be reached and the hotel was not stored" \
    '[[ "$said" == *服务器* ]] && [[ "$said" == *未能保存* ]]'
  xdotool windowactivate --sync "$BOX" 2>/dev/null || true
  xdotool key Return; sleep 0.5
fi
check "the hotel that was not stored leaves the map" \
  'shoot_both refused && bare_in refused 1 $(drop_left 1 $each) $(drop_top 1 $each)'
check "copy 1 still runs" 'app_running && app2_running'

# The server is back: nothing already stored is lost, and the program goes on.
server_start >"$E2E_DIR/server-start.log" 2>&1
check "the server serves again" 'server_up'
check "every row and record stored before the stop is there, unchanged" \
  '[ "$(pdb "SELECT \"CtlName\" || '"'"'|'"'"' || \"ItemName\" || '"'"'|'"'"' || \"Left\" || '"'"'|'"'"' || \"Top\" FROM \"tblMap\" ORDER BY \"ID\"")" = "$stored_before" ] && [ "$(pdb "SELECT \"编号\" || '"'"'|'"'"' || \"名称\" FROM \"酒店宾馆\" ORDER BY \"编号\"")" = "$records_before" ]'
# Copy 2 finds its server again by itself, within a few seconds, and follows again.
sleep 5
use_copy 1
place_hotels 1 $((each + 1)) $((each + 2))
check "a further release is stored" '[ "$(pdb "SELECT count(*) FROM \"tblMap\"")" = $((total + 1)) ]'
check "without a message" 'no_message_box'
check "and copy 2 shows it, as copy 1 does" \
  'shoot_both resumed && shown_in_both resumed $(drop_left 1 $((each + 1))) $(drop_top 1 $((each + 1)))'
check "both copies show all $((total + 1)) hotels alike" "all_shown $((total + 1))"

use_copy 2; close_window "$MAIN_WIN"
use_copy 1; close_window "$MAIN_WIN"
check "both copies end when their windows close" 'wait_app_exit 10 && ! app2_running'
finish
