#!/usr/bin/env bash
# The administrator's steps of README.md's server section, run as they stand, in their order,
# on a throwaway server (pg_virtualenv): the role, ~/.pgpass, createdb, then tolvarin-newdb or
# tolvarin-import. Only what names this machine's server is changed: the host and port, and
# sslmode=require (the throwaway server has no SSL). Each step must work with the password only
# in ~/.pgpass; tolvarin-import after tolvarin-newdb must be refused, as the README says.
source "$(dirname "$0")/lib.sh"
README=$(dirname "$0")/../../README.md
BIN=$TOLVARIN_BUILD/bin

if [ -z "${PGHOST:-}${PGPORT:-}${PGSERVICE:-}" ]; then
  if [ "${TOLVARIN_REQUIRE_SERVER:-}" = 1 ]; then
    fail "no PostgreSQL server in the environment (PGHOST, PGPORT, ...)"; finish
  fi
  log "skipped: no PostgreSQL server named in the environment; run under pg_virtualenv -t"
  exit 77
fi
HOST=${PGHOST:-localhost}
case "$HOST" in /*) HOST=localhost ;; esac
PORT=${PGPORT:-5432}
ROLE=tolvarin_readme_$$
DB=tolvarin_readme_$$
PW=readme-pw-$$

# The README's code lines of its server section, in order (indented by four or more blanks).
section=$(awk '/^## A server database/ {on = 1; next} /^## / {on = 0} on' "$README")
block() { # block PATTERN: the one code line of the section that matches
  printf '%s\n' "$section" | grep -E '^ {4,}' | sed -E 's/^ +//' | grep -E -- "$1" | head -1 || true
}
here() { # this machine's server for the README's, and names of this run's own
  sed -e "s/dbserver:5432/$HOST:$PORT/g" -e "s/-h dbserver/-h $HOST -p $PORT/g" \
      -e "s#@dbserver/#@$HOST:$PORT/#g" -e 's/sslmode=require/sslmode=prefer/g' \
      -e "s/the-password/$PW/g" -e "s/tolvarin@/$ROLE@/g" -e "s/-U tolvarin tolvarin/-U $ROLE $DB/g" \
      -e "s/:\*:tolvarin:/:*:$ROLE:/g" -e "s#/tolvarin?#/$DB?#g" -e "s/createuser \(.*\) tolvarin$/createuser \1 $ROLE/"
}
createuser_line=$(block '^runuser -u postgres -- createuser')
pgpass_line=$(block "^echo '.*' >> ~/.pgpass")
createdb_line=$(block '^createdb ')
newdb_line=$(block '^tolvarin-newdb ')
import_line=$(block '^tolvarin-import /mnt/')
check "the section shows the five steps in their order" \
  '[ -n "$createuser_line" ] && [ -n "$pgpass_line" ] && [ -n "$createdb_line" ] && [ -n "$newdb_line" ] && [ -n "$import_line" ] &&
   [ "$(printf "%s\n" "$section" | grep -nE "createuser|>> ~/.pgpass|^ +createdb|^ +tolvarin-newdb|^ +tolvarin-import /mnt" | cut -d: -f1 | tr "\n" " ")" = "$(printf "%s\n" "$section" | grep -nE "createuser|>> ~/.pgpass|^ +createdb|^ +tolvarin-newdb|^ +tolvarin-import /mnt" | cut -d: -f1 | sort -n | tr "\n" " ")" ] &&
   [ "$(printf "%s\n" "$section" | grep -nF ".pgpass && chmod" | cut -d: -f1)" -lt "$(printf "%s\n" "$section" | grep -nE "^ +createdb" | cut -d: -f1)" ]'

# 1. The role, made by the server's administrator (here the throwaway server's superuser, who
# needs no runuser); the password answered twice on standard input, with no terminal.
step1=$(printf '%s\n' "$createuser_line" | here | sed 's/^runuser -u postgres -- //')
check "step 1 makes the role: $step1" \
  'printf "%s\n%s\n" "$PW" "$PW" | setsid -w bash -c "$step1 -h $HOST -p $PORT" >"$INST_DIR/step1.log" 2>&1'

# The later steps run as the user who keeps the password in ~/.pgpass, and nowhere else.
SAVED_PGUSER=${PGUSER:-postgres}
SAVED_PGPASSWORD=${PGPASSWORD:-}
export HOME=$INST_DIR/home
mkdir -p "$HOME"
unset PGPASSWORD PGUSER PGDATABASE PGSERVICE PGPASSFILE
# Without a terminal and with nothing on standard input: a step that would ask for a password
# fails at once instead of waiting.
run() { PGCONNECT_TIMEOUT=10 PATH="$BIN:$PATH" setsid -w bash -c "$(printf '%s\n' "$1" | here)" </dev/null >"$INST_DIR/$2.log" 2>&1; }
check "step 2 writes ~/.pgpass, mode 0600" 'run "$pgpass_line" step2 && [ "$(stat -c %a "$HOME/.pgpass")" = 600 ]'
check "step 3 createdb logs in with it" 'run "$createdb_line" step3'
check "step 4 tolvarin-newdb makes the tables" 'run "$newdb_line" step4'
cp "$(dirname "$0")/../fixtures/access/dev-Data.mdb" "$INST_DIR/Data.mdb"
import_here=$(printf '%s\n' "$import_line" | sed "s#/mnt/cityserver/tolvarin/Data.mdb#$INST_DIR/Data.mdb#")
check "tolvarin-import after tolvarin-newdb is refused, as the README says" \
  '! run "$import_here" step4b && grep -q "已经" "$INST_DIR/step4b.log"'
check "the other way: tolvarin-import alone into a fresh empty database" \
  'run "dropdb -h dbserver -U tolvarin tolvarin" step4c_drop && run "$createdb_line" step4c_create && run "$import_here" step4c'
for f in "$INST_DIR"/step*.log; do sed "s/^/  $(basename "$f" .log): /" "$f"; done | grep -v "$PW" || true

# The throwaway server's own administrator takes this run's database and role away again.
PGUSER=$SAVED_PGUSER PGPASSWORD=$SAVED_PGPASSWORD dropdb -h "$HOST" -p "$PORT" --if-exists "$DB" >/dev/null 2>&1 || true
PGUSER=$SAVED_PGUSER PGPASSWORD=$SAVED_PGPASSWORD dropuser -h "$HOST" -p "$PORT" --if-exists "$ROLE" >/dev/null 2>&1 || true
finish
