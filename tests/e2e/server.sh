# The server set-up of the end-to-end scripts that run on PostgreSQL, sourced after lib.sh: the
# server is the one the PG* environment names (./setup.sh test runs the tests under
# pg_virtualenv); without one the script is skipped (77), unless TOLVARIN_REQUIRE_SERVER=1.
# Leaves a fresh database of the program's own, its address in URI and psql on it as pdb.

if ! psql -XAtqc 'SELECT 1' >/dev/null 2>&1; then
  if [ "${TOLVARIN_REQUIRE_SERVER:-}" = 1 ]; then
    fail "no PostgreSQL server in the environment (PGHOST, PGPORT, ...)"
    finish
  fi
  log "skipped: no PostgreSQL server named in the environment; run under pg_virtualenv -t"
  exit 77
fi

DBNAME="tolvarin_e2e_$$_$RANDOM"
URI="postgresql://${PGHOST:-localhost}${PGPORT:+:$PGPORT}/$DBNAME"
case "${PGHOST:-}" in /*) URI="postgresql:///$DBNAME" ;; esac
# The server's own data folder and, on Debian, its cluster: found from the server itself.
DATA_DIR=$(psql -XAtqc 'SHOW data_directory')
CLUSTER=$(psql -XAtqc 'SHOW cluster_name')
server_stop() {
  if [[ "$CLUSTER" == */* ]]; then pg_ctlcluster "${CLUSTER%%/*}" "${CLUSTER#*/}" stop -m fast
  else runuser -u "$(stat -c %U "$DATA_DIR")" -- "$(pg_config --bindir)/pg_ctl" -D "$DATA_DIR" -m fast -w stop
  fi
}
server_start() {
  if [[ "$CLUSTER" == */* ]]; then pg_ctlcluster "${CLUSTER%%/*}" "${CLUSTER#*/}" start
  else runuser -u "$(stat -c %U "$DATA_DIR")" -- "$(pg_config --bindir)/pg_ctl" -D "$DATA_DIR" -w start
  fi
}
server_up() { psql -XAtqc 'SELECT 1' >/dev/null 2>&1; }
# The test's database goes when the test ends, the server started again if it was left stopped.
drop_database() {
  server_up || server_start >/dev/null 2>&1 || true
  dropdb --if-exists --force "$DBNAME" >/dev/null 2>&1 || true
}
trap 'drop_database; cleanup' EXIT

createdb "$DBNAME"
"$TOLVARIN_NEWDB" "$URI"
# Statements on the server, as the administrator of the office would type them.
pdb() { psql -XAtq -d "$DBNAME" -c "$1"; }

# Two desks, neither with a Data.mdb of its own: each remembers the server's address.
install_server_desks() {
  install_app
  rm -f "$E2E_DIR/app/Data.mdb"
  printf '[UserDefault]\nDataBaseFilePath=%s\n' "$URI" > "$E2E_DIR/app/UserDefault.ini"
  install_second_app
  printf '[UserDefault]\nDataBaseFilePath=%s\n' "$URI" > "$E2E_DIR/app2/UserDefault.ini"
}
