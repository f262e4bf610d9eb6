#!/usr/bin/env bash
# `cmake --install` into a temporary root: the layout, the pictures of the help page, the menu
# entry and the AppStream metadata as their validators judge them, and the manual pages.
source "$(dirname "$0")/lib.sh"

DESTDIR="$INST_DIR/root" cmake --install "$TOLVARIN_BUILD" --prefix /usr >"$INST_DIR/install.log" 2>&1 ||
  { cat "$INST_DIR/install.log"; fail "cmake --install failed"; finish; }
usr=$INST_DIR/root/usr
(cd "$usr" && find . -type f -o -type l | sed 's|^\./||') >"$INST_DIR/files"
check_file_list "$INST_DIR/files"

for program in "$usr"/bin/*; do
  check "$(basename "$program") is executable" '[ -x "$program" ]'
done
pictures=$(grep -o 'src="images/[^"]*"' "$usr/share/tolvarin/help/index.html" | sed 's/^src="//; s/"$//')
check "the help page shows pictures" '[ -n "$pictures" ]'
for picture in $pictures; do
  check "help picture $picture is installed" '[ -s "$usr/share/tolvarin/help/$picture" ]'
done

id=$TOLVARIN_APP_ID
desktop=$usr/share/applications/$id.desktop
check "desktop-file-validate passes" 'desktop-file-validate "$desktop" >"$INST_DIR/desktop.log" 2>&1'
cat "$INST_DIR/desktop.log"
check "the menu entry starts the installed program" '[ "$(sed -n "s/^Exec=//p" "$desktop")" = tolvarin ]'
check "the menu entry shows the installed icon" '[ "$(sed -n "s/^Icon=//p" "$desktop")" = "$id" ]'
check "the menu entry is in Office" 'grep -qx "Categories=Office;.*" "$desktop"'
chinese=$(LC_ALL=C.UTF-8 grep -cP '^(Name|Comment)=\p{Han}' "$desktop" || true)
check "its name and comment are Chinese" '[ "$chinese" = 2 ]'
check "the icon is an SVG picture" 'grep -q "<svg" "$usr/share/icons/hicolor/scalable/apps/$id.svg"'

metainfo=$usr/share/metainfo/$id.metainfo.xml
check "appstreamcli validate passes" 'appstreamcli validate --no-net "$metainfo" >"$INST_DIR/appstream.log" 2>&1'
check "appstreamcli validate-tree passes (the entry and icon it names are there)" \
  'appstreamcli validate-tree --no-net "$INST_DIR/root" >>"$INST_DIR/appstream.log" 2>&1'
cat "$INST_DIR/appstream.log"

for page in "$usr"/share/man/man1/*.1.gz; do
  check "manual page $(basename "$page") reads without warnings" \
    '[ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" ] && man -l "$page" 2>/dev/null | grep -q NAME'
done
for page in "$usr"/share/man/zh_CN/man1/*.1.gz; do
  check "Chinese manual page $(basename "$page") reads without warnings" \
    '[ -z "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" ] && LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q 名称'
done
check "man -L zh_CN finds the Chinese page where it is installed" \
  '[ "$(MANPATH="$usr/share/man" man -L zh_CN -w tolvarin)" = "$usr/share/man/zh_CN/man1/tolvarin.1.gz" ] && MANPATH="$usr/share/man" LC_ALL=C.UTF-8 MANWIDTH=80 man -L zh_CN tolvarin 2>/dev/null | grep -q "程序使用哪个数据库"'
# Both languages' page of the program name every way of pointing it at its database.
for page in "$usr"/share/man/man1/tolvarin.1.gz "$usr"/share/man/zh_CN/man1/tolvarin.1.gz; do
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$page" 2>/dev/null | sed 's/\xe2\x80\x90 *//g' | tr -s ' \n' ' ')
  for way in Data.mdb DataBaseFilePath UserDefault.ini /etc/xdg/Tolvarin/UserDefault.ini postgresql:// \
             .pgpass PGPASSFILE pg_service.conf PGPASSWORD; do
    check "$(basename "$(dirname "$(dirname "$page")")")/tolvarin.1 names $way" 'printf "%s" "$text" | grep -qF -- "$way"'
  done
done
finish
