#!/usr/bin/env bash
# The Debian package as CPack builds it: its name, version, dependencies (the shared libraries'
# and the plugins and font the program loads without linking them) and its files under /usr.
# It is left in TOLVARIN_DEB_DIR for the installed run.
source "$(dirname "$0")/lib.sh"
: "${TOLVARIN_DEB_DIR:?folder the package is built in}"
: "${TOLVARIN_DEB_VERSION:?version of the package}"

rm -rf "$TOLVARIN_DEB_DIR"
mkdir -p "$TOLVARIN_DEB_DIR"
cpack -G DEB --config "$TOLVARIN_BUILD/CPackConfig.cmake" -B "$TOLVARIN_DEB_DIR" >"$INST_DIR/cpack.log" 2>&1 ||
  { cat "$INST_DIR/cpack.log"; fail "cpack -G DEB failed"; finish; }
rm -rf "$TOLVARIN_DEB_DIR/_CPack_Packages"
deb=$TOLVARIN_DEB_DIR/tolvarin_${TOLVARIN_DEB_VERSION}_$(dpkg --print-architecture).deb
check "cpack built $(basename "$deb")" '[ -s "$deb" ]'
[ -s "$deb" ] || finish

field() { dpkg-deb -f "$deb" "$1"; }
check "package tolvarin" '[ "$(field Package)" = tolvarin ]'
check "version $TOLVARIN_DEB_VERSION" '[ "$(field Version)" = "$TOLVARIN_DEB_VERSION" ]'
depends=$(field Depends)
log "Depends: $depends"
# Each name must stand in Depends as a whole package name, with or without a version.
depends_on() { printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$1"; }
for package in libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei; do
  check "depends on $package (loaded, not linked)" 'depends_on "$package"'
done
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libqt6svg6 libsqlite3-0 libmdb3 libpq5 libstdc++6 libc6; do
  check "depends on $package (from the shared libraries)" 'depends_on "$package"'
done
unknown=$(printf '%s\n' "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' |
  while read -r package; do apt-cache show "$package" >/dev/null 2>&1 || echo "$package"; done)
check "every dependency is a package Debian knows${unknown:+ (not: $(echo $unknown))}" '[ -z "$unknown" ]'

dpkg-deb -c "$deb" >"$INST_DIR/contents"
awk '$1 !~ /^d/ { print $6 }' "$INST_DIR/contents" >"$INST_DIR/paths"
outside=$(grep -v '^\./usr/' "$INST_DIR/paths" || true)
check "every file lies under /usr${outside:+ (not: $(echo $outside))}" '[ -z "$outside" ]'
sed 's|^\./usr/||' "$INST_DIR/paths" >"$INST_DIR/files"
check_file_list "$INST_DIR/files"
odd=$(awk '$1 !~ /^d/ && $6 ~ /^\.\/usr\/bin\// && ($1 != "-rwxr-xr-x" || $2 != "root/root") { print $6 }' "$INST_DIR/contents")
check "the programs belong to root and everyone may run them${odd:+ (not: $(echo $odd))}" '[ -z "$odd" ]'
finish
