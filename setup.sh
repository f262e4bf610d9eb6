#!/usr/bin/env bash
# Installs what Tolvarin needs from Debian's packages, builds it, and runs it or its tests.
#   ./setup.sh run    build in Release and start the program on the database beside it
#   ./setup.sh test   build and run every test, the end-to-end tests under Xvfb included, with a
#                     throwaway PostgreSQL cluster (pg_virtualenv, loopback only) for the tests
#                     of the server engine; it is dropped when the tests end
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build="$here/build"
mode=${1:-run}

packages=(build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins qt6-svg-dev
  libgl-dev libsqlite3-dev sqlite3 libpq-dev libbenchmark-dev mdbtools-dev
  libgdal-dev libxlsxwriter-dev libfontconfig-dev
  fonts-wqy-microhei xdg-utils qt6-translations-l10n)
if [ "$mode" = test ]; then
  packages+=(xvfb xdotool openbox wmctrl x11-utils imagemagick postgresql postgresql-common)
  # What the end-to-end tests read off the screen: messages in Chinese.
  packages+=(tesseract-ocr tesseract-ocr-chi-sim)
  # What the exchange tests read back: the PDF's text and pixels, the workbooks' cells.
  packages+=(poppler-utils python3-openpyxl gdal-bin)
  # The installed files' validators, the package's dependencies (dpkg-shlibdeps), man pages.
  packages+=(desktop-file-utils appstream dpkg-dev man-db)
  # The black-box script's share (bench/blackbox_board.sh): a folder mounted again through FUSE.
  packages+=(bindfs)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"

case "$mode" in
  run)
    exec "$build/bin/tolvarin"
    ;;
  test)
    cd "$build"
    # pg_virtualenv makes a cluster of its own in a temporary folder (-t, even as root), sets
    # PGHOST, PGPORT, PGUSER and PGPASSWORD for the command, and drops the cluster afterwards.
    # The server's tests must not skip here: a missing server fails them.
    TOLVARIN_REQUIRE_SERVER=1 pg_virtualenv -t \
      ctest --output-on-failure -j "$jobs" --timeout 900
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
