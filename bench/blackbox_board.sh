#!/usr/bin/env bash
# The board at full scale, watched from outside (run by hand, not by ctest): the real program
# started under Xvfb and openbox on 0 to 327,660 stored icons, timed until it has settled
# (no processor time for a while) with its peak memory, beside the culling floor program
# (bench/floor_board) started on the same files, interleaved in one run; and drags from the
# toolbox at 100 and 32,766 stored icons, mouse-up to the row in the file.
#
#   bench/blackbox_board.sh [--rounds N] [--sizes "0 10000 ..."] [--program PATH] [--shots DIR]
#                           [--no-drags] BUILD_DIR
#
# --program times another tolvarin (an older build, say) with this build's probe and floor;
# --shots keeps a screenshot of the settled window at 10,000 and 327,660 icons in DIR.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
rounds=3
program=""
shots=""
drags=1
sizes=(0 10000 32766 100000 327660)
while [ $# -gt 1 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --program) program=$2; shift 2 ;;
    --shots) shots=$2; shift 2 ;;
    --no-drags) drags=0; shift ;;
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

[ "$drags" = 1 ] || exit 0

# One session: a fresh copy of the map, the program started and settled, then drags of the
# factory toolbox icon onto the map, each timed from mouse-up to its row in the file.
drag_session() { # drag_session N DRAGS -> prints one release_ms per line
  local dir=$E2E_DIR/drag/$1
  rm -rf "$dir"; mkdir -p "$dir"
  cp "$program" "$dir/tolvarin"; cp -r "$TOLVARIN_HELP" "$dir/help"
  cp "$E2E_DIR/db/$1.mdb" "$dir/Data.mdb"
  # A file just written would have its pages written out by the first commit's sync, which
  # costs with the size of the map: the copy is on the disk before the program starts.
  sync
  ( cd "$dir" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb PROBE_KEEP=1 "$probe" settle 1000 ./tolvarin ) \
    > "$dir/keep"
  MAIN_WIN=$(wait_window "城市基本信息-" 30)
  read_client_origin >&2
  local i x y
  for ((i = 1; i <= $2; i++)); do
    x=$(sx 540); y=$(sy 2535)
    xdotool mousemove "$x" "$y"; sleep 0.2
    xdotool mousedown 1; sleep 0.2
    local s
    for ((s = 1; s <= 8; s++)); do
      xdotool mousemove $((x + (300 + i * 40) * s / 8)) $((y + (100 + i * 45) * s / 8)); sleep 0.05
    done
    sleep 0.2
    "$probe" release "$dir/Data.mdb" "select 1 from tblMap where CtlName = 'usrFactory$i'" | awk '{print $2}'
    sleep 0.5
  done
  kill "$(awk '/pid/ {print $2}' "$dir/keep")"
  sleep 1
}

for ((r = 1; r <= rounds; r++)); do
  for n in 100 32766; do
    [ -f "$E2E_DIR/db/$n.mdb" ] || make_database "$n" "$E2E_DIR/db/$n.mdb"
    drag_session "$n" 6 > "$E2E_DIR/times/drag.$n.$r"
    head -n1 "$E2E_DIR/times/drag.$n.$r" >> "$E2E_DIR/times/first.$n"
    tail -n +2 "$E2E_DIR/times/drag.$n.$r" >> "$E2E_DIR/times/later.$n"
  done
  log "drag round $r of $rounds done"
done
echo
echo "Drags of a toolbox icon, mouse-up to the row in the file, medians of $rounds sessions"
echo "| drag | at 100 icons | at 32,766 icons | ratio |"
echo "|---|---|---|---|"
for kind in first later; do
  a=$(median < "$E2E_DIR/times/$kind.100")
  b=$(median < "$E2E_DIR/times/$kind.32766")
  awk -v k="$kind" -v a="$a" -v b="$b" 'BEGIN { printf "| %s | %.1f ms | %.1f ms | %.2fx |\n", k, a, b, b / a }'
done
