# Shared steps of the install checks: a temporary folder, checks that say what failed, and
# the layout every install of Tolvarin has under its prefix.
set -euo pipefail

: "${TOLVARIN_BUILD:?build folder}"
: "${TOLVARIN_APP_ID:?application id, the name of the desktop entry, icon and metadata}"
: "${TOLVARIN_TOOLS:?programs of tools/, separated by blanks}"

INST_DIR=$(mktemp -d /tmp/tolvarin-install.XXXXXX)
FAILED=0

log() { printf '[install] %s\n' "$*"; }
fail() { printf '[install] FAIL: %s\n' "$*"; FAILED=1; }
check() { # check "what" 'shell condition'
  if eval "$2"; then log "ok: $1"; else fail "$1"; fi
}

cleanup() {
  if [ "$FAILED" -eq 0 ] && [ -z "${INSTALL_KEEP:-}" ]; then rm -rf "$INST_DIR"; else log "kept $INST_DIR"; fi
}
trap cleanup EXIT

finish() {
  if [ "$FAILED" -eq 0 ]; then log "passed"; exit 0; else log "failed"; exit 1; fi
}

# The files every install holds, relative to its prefix, one a line, sorted: the program and
# each tool with its manual page (in English and in Chinese), the menu entry, icon and metadata,
# the two READMEs, the server backup's systemd service and timer, and the
# help page (its pictures are checked against the page itself, not listed here).
expected_files() {
  local id=$TOLVARIN_APP_ID tool
  {
    printf '%s\n' bin/tolvarin share/man/man1/tolvarin.1.gz share/man/zh_CN/man1/tolvarin.1.gz \
      share/tolvarin/help/index.html \
      "share/applications/$id.desktop" \
      "share/icons/hicolor/scalable/apps/$id.svg" \
      "share/metainfo/$id.metainfo.xml" \
      share/doc/tolvarin/README.md share/doc/tolvarin/README.zh-CN.md \
      share/tolvarin/systemd/tolvarin-backup.service share/tolvarin/systemd/tolvarin-backup.timer
    for tool in $TOLVARIN_TOOLS; do
      printf '%s\n' "bin/$tool" "share/man/man1/$tool.1.gz" "share/man/zh_CN/man1/$tool.1.gz"
    done
  } | LC_ALL=C sort
}

# check_file_list LIST: LIST (a file of paths relative to the prefix, one a line) holds
# exactly the expected files, besides the help page's pictures.
check_file_list() {
  local list=$1 missing extra
  missing=$(LC_ALL=C comm -23 <(expected_files) <(LC_ALL=C sort "$list"))
  extra=$(grep -v '^share/tolvarin/help/images/' "$list" | LC_ALL=C sort | LC_ALL=C comm -13 <(expected_files) -)
  check "every expected file is there${missing:+ (missing: $(echo $missing))}" '[ -z "$missing" ]'
  check "nothing else is there${extra:+ (also: $(echo $extra))}" '[ -z "$extra" ]'
}
