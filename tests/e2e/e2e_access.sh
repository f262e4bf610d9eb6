#!/usr/bin/env bash
# An office's Access "Data.mdb" beside the program, as the clerk meets it: the program asks
# (above every other window) whether to convert it. 否 ends the program as an Access file always
# has, with the file as it was. 是 converts it: the original stays byte for byte beside it under
# the name the question gave, the map shows the imported icons where their rows say, and a
# double-click opens an imported record.
source "$(dirname "$0")/lib.sh"
FIXTURE=$(cd "$(dirname "$0")/../fixtures/access" && pwd)/dev-Data.mdb
KEPT="Data-Access备份.mdb"
install_app
start_x

# Starts the program without waiting for its main window.
launch() {
  ( cd "$E2E_DIR/app" && PATH="$E2E_DIR/fakebin:$PATH" QT_QPA_PLATFORM=xcb \
      exec ./tolvarin >>"$E2E_DIR/app.log" 2>&1 ) &
  APP_PID=$!
}
# The exit code of the program once it has ended.
exit_code() { local code=0; wait "$APP_PID" || code=$?; APP_PID=""; echo "$code"; }
files() { (cd "$E2E_DIR/app" && ls -A | LC_ALL=C sort | tr '\n' ' '); }
said() { printf '%s' "$TEXT" | tr -d '\n' | grep -qF "$1"; }

# The map without icons, which the imported icons are judged against.
start_app
shot empty_map
close_window "$MAIN_WIN"
check "the program ends when its window closes" 'wait_app_exit 10'
APP_PID=""
rm "$E2E_DIR/app/Data.mdb"
cp "$FIXTURE" "$E2E_DIR/app/Data.mdb"

# 否: nothing converted, the program ends as it does for an Access file it cannot open.
launch
QUESTION=$(wait_window_exact "Tolvarin" 30)
check "the program asks about the Access file" '[ -n "$QUESTION" ]'
[ -n "$QUESTION" ] || finish
sleep 0.5
shot question
check "the question stands above every other window" 'on_top "$QUESTION"'
TEXT=$(ocr_window question "$QUESTION")
log "the question reads: $(printf '%s' "$TEXT" | tr '\n' ' ')"
for words in "Access格式的数据库" "是否现在转换" "原文件不会被改动" "$KEPT" "为名原样保留"; do
  check "the question says $words" 'said "$words"'
done
check "the main window is not shown while it asks" 'window_gone "城市基本信息-"'
xdotool windowactivate --sync "$QUESTION" 2>/dev/null || true
xdotool key alt+n
n=0; while xdotool getwindowname "$QUESTION" >/dev/null 2>&1 && [ $n -lt 50 ]; do sleep 0.1; n=$((n + 1)); done
BOX=$(wait_window_exact "Tolvarin" 10)
check "否: the program says it cannot open the database" '[ -n "$BOX" ]'
[ -n "$BOX" ] || finish
sleep 0.5
shot declined
TEXT=$(ocr_window declined "$BOX")
log "the message reads: $(printf '%s' "$TEXT" | tr '\n' ' ')"
check "the message says the program ends" 'said "无法打开数据库,程序将退出"'
check "and names an Access file" 'said "格式的数据库" && said "无法打开Access文件"'
xdotool windowactivate --sync "$BOX" 2>/dev/null || true
xdotool key Return
check "the program ends once the message is closed" 'wait_app_exit 10'
code=$(exit_code)
check "with a failure exit code" '[ "$code" -ne 0 ]'
ini="$E2E_DIR/app/UserDefault.ini"
check "SqlUser, SqlPSW and SqlServer are written empty, as before" \
  '[ "$(cat "$ini")" = "$(printf "[UserDefault]\nSqlUser=\nSqlPSW=\nSqlServer=")" ]'
# (备份 holds the day's first backup, made at the first start above.)
check "no other file is written" '[ "$(files)" = "Data.mdb UserDefault.ini help tolvarin 备份 " ]'
check "the Access file is as it was" 'cmp -s "$E2E_DIR/app/Data.mdb" "$FIXTURE"'
cp "$ini" "$E2E_DIR/ini.before"

# 是: converted while a window shows the tables, then the program goes on with it.
launch
QUESTION=$(wait_window_exact "Tolvarin" 30)
check "the question is asked again" '[ -n "$QUESTION" ]'
[ -n "$QUESTION" ] || finish
xdotool windowactivate --sync "$QUESTION" 2>/dev/null || true
xdotool key Return # 是 is the default answer
# The conversion of this file takes a moment; the window is caught when the machine is slow
# enough (its lines are the unit tests' to judge).
n=0; PROGRESS=""
while [ -z "$PROGRESS" ] && [ $n -lt 40 ] && window_gone "城市基本信息-"; do
  PROGRESS=$(xdotool search --onlyvisible --name "^转换 Access 数据库\$" 2>/dev/null | head -n1 || true)
  [ -n "$PROGRESS" ] || { sleep 0.05; n=$((n + 1)); }
done
[ -n "$PROGRESS" ] && { shot progress; log "the progress window was seen: shots/progress.png"; }
MAIN_WIN=$(wait_window "城市基本信息-" 30)
check "是: the main window opens on the converted database" '[ -n "$MAIN_WIN" ]'
[ -n "$MAIN_WIN" ] || finish
sleep 1.5
read_client_origin
shot imported

check "the original is kept beside it byte for byte" 'cmp -s "$E2E_DIR/app/$KEPT" "$FIXTURE"'
check "the converted database is Data.mdb" '[ "$(head -c 15 "$E2E_DIR/app/Data.mdb")" = "SQLite format 3" ]'
check "no other file is left" '[ "$(files)" = "$KEPT Data.mdb UserDefault.ini help tolvarin 备份 " ]'
check "the settings file is untouched" 'cmp -s "$ini" "$E2E_DIR/ini.before"'
check "tblMap holds the 120 icons" '[ "$(db "select count(*) from tblMap")" = 120 ]'
for table in 酒店宾馆 企业工厂 行政区 学校 医院 银行网点 邮政网点 住宅区 矿产资源 大型商场; do
  check "$table holds its 10 records" '[ "$(db "select count(*) from $table")" = 10 ]'
done

# The screen against the empty map: every pixel that changed lies in an icon's stored
# rectangle (2 pixels aside for a caption wider than its box), and every rectangle changed.
db "select cast(Left/15 as int), cast(Top/15 as int), cast((Left+Width)/15 + 0.999 as int),
           cast((Top+Height)/15 + 0.999 as int), CtlName from tblMap" | tr '|' ' ' >"$E2E_DIR/rects"
convert "$E2E_SHOTS/empty_map.png" "$E2E_SHOTS/imported.png" -compose difference -composite \
  -colorspace Gray -threshold 0 "$E2E_SHOTS/changed.png"
cover=()
while read -r x y x2 y2 name; do
  cover+=(-draw "rectangle $((CLIENT_X + x - 2)),$((CLIENT_Y + y)),$((CLIENT_X + x2 + 2)),$((CLIENT_Y + y2))")
done <"$E2E_DIR/rects"
convert "$E2E_SHOTS/changed.png" -fill black "${cover[@]}" "$E2E_SHOTS/changed_elsewhere.png"
elsewhere=$(convert "$E2E_SHOTS/changed_elsewhere.png" -format '%[fx:int(mean*w*h+0.5)]' info:)
check "nothing changed on the screen outside the icons' stored places ($elsewhere pixels did)" '[ "$elsewhere" = 0 ]'
empty=""
while read -r x y x2 y2 name; do
  part=$(convert "$E2E_SHOTS/changed.png" -crop "$((x2 - x))x$((y2 - y))+$((CLIENT_X + x))+$((CLIENT_Y + y))" +repage \
    -format '%[fx:mean >= 0.25 ? 1 : 0]' info:)
  [ "$part" = 1 ] || empty="$empty $name"
done <"$E2E_DIR/rects"
check "an icon is drawn at each stored place${empty:+ (not at:$empty)}" '[ -z "$empty" ]'

# The icons no other comes near: the caption under each, read off the screen, is its row's
# name (the nearest of all 120 names, character for character, allowing for the reader's slips).
# A caption wider than its box is cut at the box, as a text box cuts it, and a character cut
# in half may read as another: the row's name is then nearest together with others (样例10
# read as 样例1( is as near 样例1), never farther than one of them.
code_points() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-32BE | od -An -tx4 -v | tr -s ' \n' ' '; }
db "select ItemName from tblMap" | while IFS= read -r name; do
  printf '%s\t%s\n' "$name" "$(code_points "$name")"
done >"$E2E_DIR/names"
nearest() { # nearest TEXT -> "distance name..." (every name at the least distance)
  awk -F'\t' -v text="$(code_points "$1")" '
    function lev(s, u,   a, b, na, nb, i, j, prev, cur, v) {
      na = split(s, a, " "); nb = split(u, b, " ")
      for (j = 0; j <= nb; j++) prev[j] = j
      for (i = 1; i <= na; i++) {
        cur[0] = i
        for (j = 1; j <= nb; j++) {
          v = prev[j - 1] + (a[i] == b[j] ? 0 : 1)
          if (prev[j] + 1 < v) v = prev[j] + 1
          if (cur[j - 1] + 1 < v) v = cur[j - 1] + 1
          cur[j] = v
        }
        for (j = 0; j <= nb; j++) prev[j] = cur[j]
      }
      return prev[nb]
    }
    { d = lev(text, $2); if (NR == 1 || d < best) { best = d; names = $1 } else if (d == best) names = names " " $1 }
    END { print best, names }' "$E2E_DIR/names"
}
ALONE="not exists (select 1 from tblMap b where b.ID <> a.ID and b.Left < a.Left + a.Width + 60
  and a.Left < b.Left + b.Width + 60 and b.Top < a.Top + a.Height and a.Top < b.Top + b.Height)"
db "select a.ItemName, cast(a.Left/15 as int), cast(a.Top/15 as int), cast(a.Height/15 as int)
    from tblMap a where $ALONE" | tr '|' ' ' >"$E2E_DIR/alone"
check "some icons stand alone" '[ "$(wc -l <"$E2E_DIR/alone")" -ge 5 ]'
misread=""
while read -r name x y h; do
  # The caption is the lower part of the icon's box.
  convert "$E2E_SHOTS/imported.png" -crop "80x$((h * 2 / 5))+$((CLIENT_X + x - 3))+$((CLIENT_Y + y + h - h * 2 / 5))" +repage \
    -colorspace Gray -resize 400% -threshold 50% -bordercolor white -border 20 "$E2E_DIR/caption.png"
  read_as=$(tesseract "$E2E_DIR/caption.png" - -l chi_sim --psm 7 2>/dev/null | tr -d ' \n')
  found=$(nearest "$read_as")
  log "caption at $((CLIENT_X + x)),$((CLIENT_Y + y)) read as \"$read_as\": nearest $found"
  case " ${found#* } " in *" $name "*) near=1 ;; *) near="" ;; esac
  [ -n "$near" ] && [ "${found%% *}" -le 3 ] || misread="$misread $name"
done <"$E2E_DIR/alone"
check "each lone icon's caption is its row's name${misread:+ (not:$misread)}" '[ -z "$misread" ]'

# A double-click on a lone hospital with a record opens that imported record.
read -r name left top < <(db "select a.ItemName, cast(a.Left as int), cast(a.Top as int) from tblMap a
    join 医院 r on r.名称 = a.ItemName where a.CtlName like 'usrHospital%' and $ALONE
    order by a.ID limit 1" | tr '|' ' ')
read -r phone level < <(db "select 电话, 级别 from 医院 where 名称 = '$name'" | tr '|' ' ')
check "a lone hospital has a record" '[ -n "$name" ] && [ -n "$phone" ] && [ -n "$level" ]'
double_click "$(sx $((left + 540)))" "$(sy $((top + 180)))"
FORM=$(wait_window_exact "医院" 10)
check "a double-click on $name opens 医院" '[ -n "$FORM" ]'
[ -n "$FORM" ] || finish
sleep 0.5
shot record
TEXT=$(ocr_window record "$FORM")
log "the form reads: $(printf '%s' "$TEXT" | tr '\n' ' ')"
check "the form shows the imported record: telephone $phone, 级别 $level" 'said "电话:$phone" && said "级别:$level"'
close_window "$FORM"; sleep 0.5
close_window "$MAIN_WIN"
check "closing the main window ends the program" 'wait_app_exit 10'
APP_PID=""
check "the original is still there byte for byte" 'cmp -s "$E2E_DIR/app/$KEPT" "$FIXTURE"'
finish
