#!/usr/bin/env bash
# The board at full scale, watched from outside (run by hand, not by ctest): the real program
# started under Xvfb and openbox on 0 to 327,660 stored icons, timed until it has settled
# (no processor time for a while) with its peak memory, beside the culling floor program
# (bench/floor_board) started on the same files, interleaved in one run; drags from the
# toolbox at 100 and 32,766 stored icons, mouse-up to the row in the file; the same release
# while another reader holds the file for 1 ms, beside it without; and another desk's change
# on screen, from its commit to the pixels changing, beside the floor program following the
# same file. With a PostgreSQL server in the environment (PG*, as `pg_virtualenv -t` sets it), the
# drags and the other desk's change on a server database too, beside the same on a file, and a
# release while another session holds tblMap locked for 1 ms, beside releases without it. With
# bindfs (a FUSE mount, which the program takes for a network share, as it takes NFS or SMB),
# the other desk's change on screen with the file on such a share, beside the floor program
# polling the same file, and the program's processor time while idle there.
#
#   bench/blackbox_board.sh [--rounds N] [--sizes "0 10000 ..."] [--program PATH] [--shots DIR]
#                           [--parts "start drags lock follow server share"] [--no-drags] BUILD_DIR
#
# --program times another tolvarin (an older build, say) with this build's probe and floor;
# --shots keeps a screenshot of the settled window at 10,000 and 327,660 icons in DIR;
# --parts picks what is measured (all of them unless told; server only with a server).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=3
program=""
shots=""
parts="start drags lock follow server share"
sizes=(0 10000 32766 100000 327660)
while [ $# -gt 1 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --no-drags) parts=start; shift ;;
    --parts) parts=$2; shift 2 ;;
    --sizes) read -r -a sizes <<< "$2"; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build=$(cd "${1:?usage: $0 [options] BUILD_DIR}" && pwd)
program=${program:-$build/bin/tolvarin}
probe=$build/bin/board_probe
floor=$build/bin/floor_board
[ -x "$probe" ] && [ -x "$floor" ] && [ -x "$program" ] || { echo "build $build first" >&2; exit 2; }

export TOLVARIN_BIN=$program TOLVARIN_NEWDB=$build/bin/tolvarin-newdb
export TOLVARIN_HELP=$here/../resources/help
# The end-to-end tests' X server, window manager, desktop-shell stand-in and helpers.
source "$here/../tests/e2e/lib.sh"
install_app
start_x
[ -n "$shots" ] && mkdir -p "$shots"

# A database of $1 stored icons, laid out as bench_board's: the categories filled in catalogue
# order, up to 32,766 each, in 26 rows and 16 columns of places with small offsets.
make_database() { # make_database N PATH
  "$TOLVARIN_NEWDB" "$2" >/dev/null
  sqlite3 -batch "$2" <<SQL
CREATE TEMP TABLE cats (k INTEGER, name TEXT, disp TEXT);
INSERT INTO cats VALUES (0,'usrHotel','酒店宾馆'),(1,'usrFactory','企业工厂'),(2,'usrGov','行政区'),
  (3,'usrShool','学校'),(4,'usrHospital','医院'),(5,'usrBank','银行网点'),(6,'usrPost','邮政网点'),
  (7,'usrHouse','住宅区'),(8,'usrMine','矿产资源'),(9,'usrMarket','大型商场');
WITH RECURSIVE n(i) AS (SELECT 0 WHERE $1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < $1)
INSERT INTO tblMap (CtlName, ItemName, "Top", "Left", "Height", "Width")
SELECT name || (i % 32766 + 1), disp || (i % 32766 + 2), 100 + (i * 37 % 26) * 520,
       1095 + (i * 53 % 16) * 1100 + (i % 7) * 13.5, 540, 1095
FROM n JOIN cats ON cats.k = i / 32766 ORDER BY i;
SQL
}

# The program in a folder of its own beside a copy of the database (it reads the Data.mdb
# next to itself).
app_folder() { # app_folder N -> prints the folder
  local dir=$E2E_DIR/run/$1
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    cp "$program" "$dir/tolvarin"
    cp -r "$TOLVARIN_HELP" "$dir/help"
    cp "$E2E_DIR/db/$1.mdb" "$dir/Data.mdb"
  fi
  echo "$dir"
}

# Prints "settled_ms cpu_ms peak_kb" for one start of the program on $1 stored icons.
time_program() {
  local dir
  dir=$(app_folder "$1")
  ( cd "$dir" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb "$probe" settle 1500 ./tolvarin ) |
    awk '/settled_ms/ {print $2, $4, $6, $8, $10}'
}
time_floor() {
  QT_QPA_PLATFORM=xcb "$probe" settle 1500 "$floor" "$E2E_DIR/db/$1.mdb" | awk '/settled_ms/ {print $2, $4, $6, $8, $10}'
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

mkdir -p "$E2E_DIR/db" "$E2E_DIR/times"
has() { [[ " $parts " == *" $1 "* ]]; }
if has server && ! psql -XAtqc 'SELECT 1' >/dev/null 2>&1; then
  log "no PostgreSQL server in the environment: the server's figures are left out"
  parts=${parts//server/}
fi

# The share: a folder of the test's own mounted again through bindfs (FUSE), whose file
# system type tells the program that other machines may write behind it, so it polls. Every
# program and the other desk reach the file through the mount, as desks reach a share.
SHARE=$E2E_DIR/share
if has share; then
  if command -v bindfs >/dev/null && mkdir -p "$E2E_DIR/share-disk" "$SHARE" &&
     bindfs "$E2E_DIR/share-disk" "$SHARE" 2>/dev/null; then
    log "share mounted: $(stat -f -c %T "$SHARE") at $SHARE"
  else
    log "no FUSE mount through bindfs here: the share's figures are left out"
    parts=${parts//share/}
    SHARE=""
  fi
fi
# Ends what was started: the share's mount, the server's databases (once written), the X server.
finish() {
  [ -n "$SHARE" ] && mountpoint -q "$SHARE" && umount -l "$SHARE" 2>/dev/null || true
  declare -F drop_server_databases >/dev/null && has server && drop_server_databases
  cleanup
}
trap finish EXIT

if has start; then
  for n in "${sizes[@]}"; do make_database "$n" "$E2E_DIR/db/$n.mdb"; done
  sync
  log "databases written"

  for ((r = 1; r <= rounds; r++)); do
    for n in "${sizes[@]}"; do
      time_program "$n" >> "$E2E_DIR/times/program.$n"
      time_floor "$n" >> "$E2E_DIR/times/floor.$n"
    done
    log "round $r of $rounds done"
  done

  empty_kb=0
  [ -f "$E2E_DIR/times/program.0" ] && empty_kb=$(awk '{print $3}' "$E2E_DIR/times/program.0" | median)
  echo
  echo "Start until settled, medians of $rounds interleaved runs (Xvfb 1280x1024, openbox)"
  echo "| stored icons | program settled | floor settled | ratio | program peak | above empty start | per icon |"
  echo "|---|---|---|---|---|---|---|"
  for n in "${sizes[@]}"; do
    p=$(awk '{print $1}' "$E2E_DIR/times/program.$n" | median)
    f=$(awk '{print $1}' "$E2E_DIR/times/floor.$n" | median)
    kb=$(awk '{print $3}' "$E2E_DIR/times/program.$n" | median)
    awk -v n="$n" -v p="$p" -v f="$f" -v kb="$kb" -v e="$empty_kb" 'BEGIN {
      per = n > 0 ? sprintf("%.0f B", (kb - e) * 1024 / n) : "-";
      printf "| %d | %.0f ms | %.0f ms | %.2fx | %.1f MB | %.1f MB | %s |\n", n, p, f, p / f, kb / 1024, (kb - e) / 1024, per }'
  done

  echo
  echo "Libraries loaded and threads once settled, medians (the floor reads the file with plain SQLite)"
  echo "| stored icons | program libraries | floor libraries | program threads | floor threads |"
  echo "|---|---|---|---|---|"
  for n in "${sizes[@]}"; do
    pl=$(awk '{print $4}' "$E2E_DIR/times/program.$n" | median)
    fl=$(awk '{print $4}' "$E2E_DIR/times/floor.$n" | median)
    pt=$(awk '{print $5}' "$E2E_DIR/times/program.$n" | median)
    ft=$(awk '{print $5}' "$E2E_DIR/times/floor.$n" | median)
    echo "| $n | $pl | $fl | $pt | $ft |"
  done

  if [ -n "$shots" ]; then
    for n in 10000 327660; do
      dir=$(app_folder "$n")
      ( cd "$dir" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb PROBE_KEEP=1 "$probe" settle 1500 ./tolvarin ) \
        > "$E2E_DIR/keep.$n"
      import -window root "$shots/board_$n.png"
      kill "$(awk '/pid/ {print $2}' "$E2E_DIR/keep.$n")"
      sleep 1
      log "screenshot $shots/board_$n.png"
    done
  fi

fi

# The program kept running on the map of folder $1 (started there, settled), its window and
# the map's origin on the screen found.
keep_program() { # keep_program DIR
  sync
  ( cd "$1" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb PROBE_KEEP=1 "$probe" settle 1000 ./tolvarin ) \
    > "$1/keep"
  MAIN_WIN=$(wait_window "城市基本信息-" 30)
  read_client_origin >&2
}
end_kept() { kill "$(awk '/pid/ {print $2}' "$1/keep")"; sleep 1; }

# A fresh folder for a session on the map of $1 stored icons; on a server (server as $2) or on
# the share (share as $2) the program finds the database through its settings and has no file
# of its own. A server's map is first put back as it was made: the factories earlier sessions'
# drags placed taken away.
session_folder() { # session_folder N [server|share] -> prints the folder
  local dir=$E2E_DIR/session/$1${2:+-$2}
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$program" "$dir/tolvarin"; cp -r "$TOLVARIN_HELP" "$dir/help"
  if [ "${2:-}" = share ]; then
    [ -f "$E2E_DIR/db/$1.mdb" ] || make_database "$1" "$E2E_DIR/db/$1.mdb"
    mkdir -p "$SHARE/$1"; cp "$E2E_DIR/db/$1.mdb" "$SHARE/$1/Data.mdb"
    printf '[UserDefault]\nDataBaseFilePath=%s\n' "$SHARE/$1/Data.mdb" > "$dir/UserDefault.ini"
  elif [ -n "${2:-}" ]; then
    psql -XAtq -d "tolvarin_bb_$1" -c "DELETE FROM \"tblMap\" WHERE \"CtlName\" LIKE 'usrFactory%'" \
      -c 'DELETE FROM "企业工厂"'
    printf '[UserDefault]\nDataBaseFilePath=%s\n' "$(server_uri "$1")" > "$dir/UserDefault.ini"
  else
    [ -f "$E2E_DIR/db/$1.mdb" ] || make_database "$1" "$E2E_DIR/db/$1.mdb"
    cp "$E2E_DIR/db/$1.mdb" "$dir/Data.mdb"
  fi
  echo "$dir"
}

# Drag number $1 of the factory toolbox icon onto the map, up to just before the mouse-up.
drag_to_release() { # drag_to_release I
  local x y s
  x=$(sx 540); y=$(sy 2535)
  xdotool mousemove "$x" "$y"; sleep 0.2
  xdotool mousedown 1; sleep 0.2
  for ((s = 1; s <= 8; s++)); do
    xdotool mousemove $((x + (300 + $1 * 40) * s / 8)) $((y + (100 + $1 * 45) * s / 8)); sleep 0.05
  done
  sleep 0.2
}

# One session: the program started on a fresh copy of the map, then drags of the factory
# toolbox icon, each timed from mouse-up to its row in the database; with READER_MS, every
# second drag is released while another session holds the database for that long (a reader of
# the file, a lock of tblMap on a server).
drag_session() { # drag_session N DRAGS [server|share] [READER_MS] -> prints "release_ms reader" per drag
  local dir database i held
  dir=$(session_folder "$1" "${3:-}")
  case "${3:-}" in
    server) database=$(server_uri "$1") ;;
    share) database=$SHARE/$1/Data.mdb ;;
    *) database=$dir/Data.mdb ;;
  esac
  keep_program "$dir"
  for ((i = 1; i <= $2; i++)); do
    drag_to_release "$i"
    held=0
    [ -n "${4:-}" ] && [ $((i % 2)) = 0 ] && held=$4
    echo "$("$probe" release "$database" "select 1 from \"tblMap\" where \"CtlName\" = 'usrFactory$i'" \
            $([ "$held" -gt 0 ] && echo "$held") | awk '{print $2}') $held"
    sleep 0.5
  done
  end_kept "$dir"
}

# The server's copy of a map of $1 stored icons, laid out as make_database lays out a file.
server_uri() { echo "postgresql://${PGHOST:-localhost}${PGPORT:+:$PGPORT}/tolvarin_bb_$1"; }
case "${PGHOST:-}" in /*) server_uri() { echo "postgresql:///tolvarin_bb_$1"; } ;; esac
make_server_database() { # make_server_database N
  dropdb --if-exists "tolvarin_bb_$1" >/dev/null 2>&1 || true
  createdb "tolvarin_bb_$1"
  "$TOLVARIN_NEWDB" "$(server_uri "$1")" >/dev/null
  [ -f "$E2E_DIR/db/$1.mdb" ] || make_database "$1" "$E2E_DIR/db/$1.mdb"
  sqlite3 -batch -separator $'\t' "$E2E_DIR/db/$1.mdb" \
    'SELECT CtlName, ItemName, "Top", "Left", "Height", "Width" FROM tblMap ORDER BY rowid' |
    psql -XAtq -d "tolvarin_bb_$1" -c 'COPY "tblMap" ("CtlName", "ItemName", "Top", "Left", "Height", "Width") FROM STDIN'
}
drop_server_databases() {
  local n
  for n in 100 32766 10000; do dropdb --if-exists "tolvarin_bb_$n" >/dev/null 2>&1 || true; done
}
if has server; then
  for n in 100 32766 10000; do make_server_database "$n"; done
  log "server databases written"
fi

median_of() { [ -s "$1" ] && median < "$1" || echo 0; }
worst_of() { [ -s "$1" ] && sort -n "$1" | tail -n1 || echo 0; }

if has drags || has server; then
  wheres=()
  has drags && wheres+=(file)
  has server && wheres+=(server)
  for ((r = 1; r <= rounds; r++)); do
    for where in "${wheres[@]}"; do
      for n in 100 32766; do
        drag_session "$n" 6 "$([ "$where" = server ] && echo server)" > "$E2E_DIR/times/drag.$where.$n.$r"
        head -n1 "$E2E_DIR/times/drag.$where.$n.$r" | awk '{print $1}' >> "$E2E_DIR/times/first.$where.$n"
        tail -n +2 "$E2E_DIR/times/drag.$where.$n.$r" | awk '{print $1}' >> "$E2E_DIR/times/later.$where.$n"
      done
    done
    log "drag round $r of $rounds done"
  done
  echo
  echo "Drags of a toolbox icon, mouse-up to the row in the database, medians of $rounds sessions"
  echo "| drag | database | at 100 icons | at 32,766 icons | ratio |"
  echo "|---|---|---|---|---|"
  for kind in first later; do
    for where in "${wheres[@]}"; do
      a=$(median_of "$E2E_DIR/times/$kind.$where.100")
      b=$(median_of "$E2E_DIR/times/$kind.$where.32766")
      awk -v k="$kind" -v w="$where" -v a="$a" -v b="$b" 'BEGIN { printf "| %s | %s | %.1f ms | %.1f ms | %.2fx |\n", k, w, a, b, b / a }'
    done
  done
  if has drags && has server; then
    echo
    echo "| later drags, server over file | at 100 icons | at 32,766 icons |"
    echo "|---|---|---|"
    awk -v a="$(median_of "$E2E_DIR/times/later.server.100")" -v b="$(median_of "$E2E_DIR/times/later.file.100")" \
        -v c="$(median_of "$E2E_DIR/times/later.server.32766")" -v d="$(median_of "$E2E_DIR/times/later.file.32766")" \
        'BEGIN { printf "| ratio | %.2fx | %.2fx |\n", a / b, c / d }'
  fi
fi

if has lock; then
  wheres=(file)
  has server && wheres+=(server)
  for ((r = 1; r <= rounds; r++)); do
    for where in "${wheres[@]}"; do
      drag_session 100 8 "$([ "$where" = server ] && echo server)" 1 > "$E2E_DIR/times/lock.$where.$r"
      # The first drag claims the key as well; the later ones, with and without the lock held.
      tail -n +2 "$E2E_DIR/times/lock.$where.$r" | awk '$2 == 0 {print $1}' >> "$E2E_DIR/times/lock.$where.free"
      tail -n +2 "$E2E_DIR/times/lock.$where.$r" | awk '$2 > 0 {print $1}' >> "$E2E_DIR/times/lock.$where.held"
    done
    log "lock round $r of $rounds done"
  done
  echo
  echo "A release while another session holds the database for 1 ms from just before the mouse-up"
  echo "(file: a reader's shared lock; server: tblMap locked in SHARE mode), beside the release"
  echo "without it, interleaved in the same sessions at 100 icons ($rounds sessions each)"
  echo "| database | release without | with the 1 ms lock | cost (median over median) |"
  echo "|---|---|---|---|"
  for where in "${wheres[@]}"; do
    a=$(median_of "$E2E_DIR/times/lock.$where.free"); b=$(median_of "$E2E_DIR/times/lock.$where.held")
    awk -v w="$where" -v a="$a" -v b="$b" -v wa="$(worst_of "$E2E_DIR/times/lock.$where.free")" \
        -v wb="$(worst_of "$E2E_DIR/times/lock.$where.held")" \
        'BEGIN { printf "| %s | %.2f ms (worst %.2f) | %.2f ms (worst %.2f) | %.2f ms |\n", w, a, wa, b, wb, b - a }'
  done
fi

# Starts WHO on a fresh copy of the map of $2 stored icons and leaves it running, settled, its
# map's origin on the screen found: program (a file on the local disk), server, share (the
# file on the share), floor (the floor program on a file on the local disk) or sharefloor (the
# floor on the share, polling every 20 ms, the share poll's quick step). Sets FOLLOWER_DIR (its
# keep file names its process) and FOLLOWER_DB (the database another desk writes to).
start_follower() { # start_follower WHO N
  local who=$1 n=$2 win poll=""
  [ -f "$E2E_DIR/db/$n.mdb" ] || make_database "$n" "$E2E_DIR/db/$n.mdb"
  case "$who" in
    floor|sharefloor)
      FOLLOWER_DIR=$E2E_DIR/session/$who-$n
      rm -rf "$FOLLOWER_DIR"; mkdir -p "$FOLLOWER_DIR"
      FOLLOWER_DB=$FOLLOWER_DIR/Data.mdb
      if [ "$who" = sharefloor ]; then
        mkdir -p "$SHARE/floor-$n"; FOLLOWER_DB=$SHARE/floor-$n/Data.mdb; poll=20
      fi
      cp "$E2E_DIR/db/$n.mdb" "$FOLLOWER_DB"; sync
      QT_QPA_PLATFORM=xcb PROBE_KEEP=1 "$probe" settle 1000 "$floor" "$FOLLOWER_DB" $poll > "$FOLLOWER_DIR/keep"
      win=$(wait_window "^floor$" 30)
      CLIENT_X=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {print $4}')
      CLIENT_Y=$(xwininfo -id "$win" | awk '/Absolute upper-left Y/ {print $4}')
      ;;
    server|share)
      FOLLOWER_DIR=$(session_folder "$n" "$who")
      FOLLOWER_DB=$SHARE/$n/Data.mdb
      [ "$who" = server ] && FOLLOWER_DB=$(server_uri "$n")
      keep_program "$FOLLOWER_DIR"
      ;;
    *)
      FOLLOWER_DIR=$(session_folder "$n")
      FOLLOWER_DB=$FOLLOWER_DIR/Data.mdb
      keep_program "$FOLLOWER_DIR"
      ;;
  esac
}

# Another desk moves the front icon of a map of $2 stored icons (the last row) 2,000 twips away
# and back, $3 moves, once a second at a random moment of it; each is timed from its commit to the
# pixels of the icon's place changing on the screen. $1: who follows, as start_follower takes it.
follow_session() { # follow_session WHO N CHANGES -> prints change_ms per line
  local who=$1 n=$2 key left top x y i step
  [ -f "$E2E_DIR/db/$n.mdb" ] || make_database "$n" "$E2E_DIR/db/$n.mdb"
  key=$(sqlite3 -batch -noheader "$E2E_DIR/db/$n.mdb" 'SELECT CtlName FROM tblMap ORDER BY rowid DESC LIMIT 1')
  read -r left top < <(sqlite3 -batch -noheader -separator ' ' "$E2E_DIR/db/$n.mdb" \
    "SELECT CAST(\"Left\" AS INTEGER), CAST(\"Top\" AS INTEGER) FROM tblMap WHERE CtlName = '$key'")
  # The server's map as it was made: a former session's moves put back.
  [ "$who" = server ] &&
    psql -XAtq -d "tolvarin_bb_$n" -c "UPDATE \"tblMap\" SET \"Left\" = $left WHERE \"CtlName\" = '$key'"
  start_follower "$who" "$n"
  # Away and back, towards the middle of the screen; watched: the middle of the icon's caption
  # strip where it stands before each move.
  local away=2000
  [ "$left" -gt 9000 ] && away=-2000
  for ((i = 1; i <= $3; i++)); do
    sleep "0.$((RANDOM % 9 + 1))"
    step=$(( i % 2 ? away : -away ))
    x=$(( $(sx $(( i % 2 ? left : left + away ))) + 20 )); y=$(sy $(( top + 420 )))
    "$probe" change "$FOLLOWER_DB" "UPDATE \"tblMap\" SET \"Left\" = \"Left\" + $step WHERE \"CtlName\" = '$key'" \
      "$x" "$y" 34 4 | awk '{print $2}'
    sleep 0.5
  done
  end_kept "$FOLLOWER_DIR"
}

# The table of follow_session's figures for WHOS at the two sizes of SIZES.
follow_table() { # follow_table "WHOS" "SIZES"
  local who a b
  read -r a b <<< "$2"
  echo "| who | at $a icons, median / worst | at $b icons, median / worst |"
  echo "|---|---|---|"
  for who in $1; do
    echo "| $who | $(median_of "$E2E_DIR/times/follow.$who.$a") / $(worst_of "$E2E_DIR/times/follow.$who.$a") ms |" \
         "$(median_of "$E2E_DIR/times/follow.$who.$b") / $(worst_of "$E2E_DIR/times/follow.$who.$b") ms |"
  done
}

if has follow || has server; then
  whos=()
  has follow && whos+=(program floor)
  has server && whos+=(server)
  for ((r = 1; r <= rounds; r++)); do
    for n in 100 10000; do
      for who in "${whos[@]}"; do
        follow_session "$who" "$n" 8 >> "$E2E_DIR/times/follow.$who.$n"
      done
    done
    log "follow round $r of $rounds done"
  done
  echo
  echo "Another desk's change on screen, from its commit to the pixels changing, 8 changes a session,"
  echo "$rounds sessions (program and floor on a file on the local disk; server: the program on a server database)"
  follow_table "${whos[*]}" "100 10000"
fi

if has share; then
  for ((r = 1; r <= rounds; r++)); do
    for n in 10000 100000; do
      for who in share sharefloor; do
        follow_session "$who" "$n" 8 >> "$E2E_DIR/times/follow.$who.$n"
      done
    done
    # Idle: settled, past the share poll's quick spell after the start's own commits and the
    # tile cache's sweep, then 20 s of nothing happening.
    for who in share program sharefloor; do
      start_follower "$who" 100000
      sleep 6
      "$probe" idle "$(awk '/pid/ {print $2}' "$FOLLOWER_DIR/keep")" 20 | awk '{print $2}' >> "$E2E_DIR/times/idle.$who"
      end_kept "$FOLLOWER_DIR"
    done
    log "share round $r of $rounds done"
  done
  echo
  echo "Another desk's change on screen with the file on a share (bindfs, polled), from its commit to"
  echo "the pixels changing, 8 changes a session, $rounds sessions (share: the program; sharefloor: the"
  echo "floor program reading the file's change counter every 20 ms)"
  follow_table "share sharefloor" "10000 100000"
  echo
  echo "Processor time while idle at 100,000 icons, 20 s after settling, medians of $rounds (% of one core)"
  echo "| program, file on the share | program, file on the local disk | floor polling the share every 20 ms |"
  echo "|---|---|---|"
  echo "| $(median_of "$E2E_DIR/times/idle.share") % | $(median_of "$E2E_DIR/times/idle.program") % | $(median_of "$E2E_DIR/times/idle.sharefloor") % |"
fi
