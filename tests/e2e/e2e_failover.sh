#!/usr/bin/env bash
# A primary server and its streaming standby made here on the loopback, replicating
# synchronously; two desks whose address names both (target_session_attrs=read-write) place
# hotels while the primary is stopped and the standby promoted. Both go on placing on the new
# primary within 10 s of the promotion, and every placement neither desk was told had failed is
# in the database afterwards. Needs root (the servers run as postgres); skipped otherwise.
source "$(dirname "$0")/lib.sh"

BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
if [ -z "$BIN" ] || [ "$(id -u)" != 0 ] || ! id postgres >/dev/null 2>&1; then
  log "skipped: needs root, a postgres user and the server programs under /usr/lib/postgresql"
  exit 77
fi
# A folder of the servers' own: the test's folder is its owner's alone.
PGW=$(mktemp -d /tmp/tolvarin-failover.XXXXXX)
chown postgres "$PGW"
P1=$((20000 + RANDOM % 20000)); P2=$((P1 + 1))
as_pg() { runuser -u postgres -- "$@"; }
stop_servers() {
  as_pg "$BIN/pg_ctl" -D "$PGW/primary" -m immediate stop >/dev/null 2>&1 || true
  as_pg "$BIN/pg_ctl" -D "$PGW/standby" -m immediate stop >/dev/null 2>&1 || true
}
trap 'stop_servers; rm -rf "$PGW"; cleanup' EXIT

as_pg "$BIN/initdb" -D "$PGW/primary" -U postgres --auth=trust >"$E2E_DIR/initdb.log" 2>&1
cat >>"$PGW/primary/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
port = $P1
unix_socket_directories = '$PGW'
wal_level = replica
synchronous_standby_names = 'FIRST 1 (standby1)'
synchronous_commit = on
CONF
as_pg "$BIN/pg_ctl" -D "$PGW/primary" -l "$PGW/primary.log" -w start >/dev/null
as_pg "$BIN/pg_basebackup" -d "host=127.0.0.1 port=$P1 user=postgres application_name=standby1" \
  -D "$PGW/standby" -R >"$E2E_DIR/basebackup.log" 2>&1
# The standby took the primary's settings along; promoted, it has no standby of its own to
# wait for, and would hold every commit for one.
printf "port = $P2\nsynchronous_standby_names = ''\n" >>"$PGW/standby/postgresql.conf"
as_pg "$BIN/pg_ctl" -D "$PGW/standby" -l "$PGW/standby.log" -w start >/dev/null
q() { psql -XAtq -h 127.0.0.1 -p "$1" -U postgres -d "${3:-postgres}" -c "$2" 2>/dev/null; }
n=0; while [ "$(q $P1 "SELECT sync_state FROM pg_stat_replication")" != sync ] && [ $n -lt 50 ]; do sleep 0.2; n=$((n+1)); done
check "the standby replicates synchronously" '[ "$(q $P1 "SELECT sync_state FROM pg_stat_replication")" = sync ]'

q "$P1" "CREATE DATABASE tolvarin" >/dev/null
URI="postgresql://postgres@127.0.0.1:$P1,127.0.0.1:$P2/tolvarin?target_session_attrs=read-write"
"$TOLVARIN_NEWDB" "postgresql://postgres@127.0.0.1:$P1/tolvarin" >"$E2E_DIR/newdb.log" 2>&1
pdb() { q "$P2" "$1" tolvarin; } # the standby: what it holds is what survives

install_app
printf '[UserDefault]\nDataBaseFilePath=%s\n' "$URI" >"$E2E_DIR/app/UserDefault.ini"
rm -f "$E2E_DIR/app/Data.mdb"
install_second_app
printf '[UserDefault]\nDataBaseFilePath=%s\n' "$URI" >"$E2E_DIR/app2/UserDefault.ini"
start_x
start_second_x
start_app
start_second_app
check "both desks run on the primary" '[ "$(q $P1 "SELECT count(*) FROM pg_stat_activity WHERE application_name = '"'"'tolvarin'"'"'")" -ge 2 ]'

# Desk $1 drops hotel $2 (0..47) on a grid of its own; after each drop a message box (a release
# that could not be stored) is read, dismissed and its drop noted as told.
drop_left() { echo $(( ($1 == 1 ? 1800 : 8100) + ($2 % 4) * 1200 )); }
drop_top() { echo $(( 600 + ($2 / 4) * 600 )); }
place() {
  use_copy "$1"
  local n box
  : >"$E2E_DIR/told$1"
  for ((n = 0; n < 48; n++)); do
    drag "$(sx 540)" "$(sy 1740)" "$(sx $(( $(drop_left "$1" $n) + 540 )))" "$(sy $(( $(drop_top "$1" $n) + 420 )))"
    echo "$n $(date +%s%N)" >>"$E2E_DIR/dropped$1"
    box=$(xdotool search --onlyvisible --name "^(Tolvarin|$BANNER_TITLE)\$" 2>/dev/null | head -n1 || true)
    if [ -n "$box" ]; then
      echo "$(drop_left "$1" $n),$(drop_top "$1" $n)" >>"$E2E_DIR/told$1"
      xdotool key Return; sleep 0.3
    fi
    sleep 0.3
  done
}
place 1 >"$E2E_DIR/place1.log" 2>&1 &
placing1=$!
place 2 >"$E2E_DIR/place2.log" 2>&1 &
placing2=$!
sleep 8
as_pg "$BIN/pg_ctl" -D "$PGW/primary" -m immediate stop >/dev/null
log "primary stopped"
sleep 2
as_pg "$BIN/pg_ctl" -D "$PGW/standby" -w promote >/dev/null
promoted=$(date +%s%N)
log "standby promoted"
wait "$placing1" "$placing2"
# Who holds what on the new primary, for the log.
q "$P2" "SELECT a.pid, a.state, a.xact_start IS NOT NULL, l.locktype, l.granted, left(a.query, 60) FROM pg_stat_activity a
         LEFT JOIN pg_locks l ON l.pid = a.pid AND l.locktype = 'advisory' WHERE a.datname = 'tolvarin'" tolvarin \
  >"$E2E_DIR/sessions.log"
log "sessions on the new primary: $(tr '\n' ';' <"$E2E_DIR/sessions.log")"

stored=$(pdb "SELECT cast(\"Left\" as integer) || ',' || cast(\"Top\" as integer) FROM \"tblMap\"" | sort)
for c in 1 2; do
  # Drops made from 10 s after the promotion on must all be stored.
  late=$(awk -v t=$((promoted + 10000000000)) '$2 > t {print $1}' "$E2E_DIR/dropped$c")
  missing=0; total=0
  for n in $late; do
    total=$((total + 1))
    grep -qx "$(drop_left $c $n),$(drop_top $c $n)" <<<"$stored" || missing=$((missing + 1))
  done
  log "desk $c: $total drops from 10 s after the promotion, $missing not stored; told of $(wc -l <"$E2E_DIR/told$c") failures"
  check "desk $c goes on placing on the new primary within 10 s of the promotion" '[ "$total" -gt 0 ] && [ "$missing" = 0 ]'
  lost=0
  for ((n = 0; n < 48; n++)); do
    p="$(drop_left $c $n),$(drop_top $c $n)"
    grep -qx "$p" <<<"$stored" || grep -qx "$p" "$E2E_DIR/told$c" || lost=$((lost + 1))
  done
  check "every placement of desk $c it was not told had failed is in the database ($lost lost)" '[ "$lost" = 0 ]'
done
check "no row was stored twice" '[ -z "$(uniq -d <<<"$stored")" ]'
shoot_both final
use_copy 2; close_window "$MAIN_WIN"
use_copy 1; close_window "$MAIN_WIN"
finish
