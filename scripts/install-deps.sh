#!/bin/sh
# Installs the Debian 12 packages Talvero needs to build, run and test, and
# the Russian locale the tests use. Does nothing when all is already there.
# Every program the program itself starts belongs here too: xdg-utils
# (xdg-open shows the work log, the help pages and web links). The install
# step refreshes the desktop's databases (desktop-file-utils, shared-mime-info)
# and its test checks the desktop entry and asks xdg-mime, which reads the
# file types through libfile-mimeinfo-perl. The remote-control
# tests start a bus of their own (dbus-daemon, dbus-send, dbus-monitor) and talk
# to the program from python3-dbus; the tests of the installed program and of
# a second start see its windows as a screen reader does (at-spi2-core,
# gir1.2-atspi-2.0). Window tests that need a window manager, as a user's
# desktop has, run openbox in their display (tests/gui/own_display.sh, which
# waits for it with xprop from x11-utils). The program speaks Russian: the ru_RU.UTF-8
# locale (locales, below), GTK's own Russian catalogue (in libgtk-3-common) and
# that of wxWidgets (wx3.2-i18n). The test of a run killed by a crash watches
# the program's calls to the file system with strace. The fuzz targets
# (scripts/fuzz.sh, which scripts/test.sh runs to build them) are built with
# clang and its libFuzzer (clang, libclang-rt-14-dev).
set -eu

PACKAGES="build-essential cmake ninja-build ccache pkg-config fonts-liberation
 libwxgtk3.2-dev wx3.2-i18n libgtk-3-dev libxtst-dev libcairo2-dev libsqlite3-dev sqlite3 libgsf-1-dev libpugixml-dev libjsmn-dev
 libxslt1-dev libxml2-dev libeigen3-dev libglib2.0-dev zlib1g-dev libcurl4-openssl-dev libcanberra-dev
 libgtest-dev libgmock-dev libbenchmark-dev xdg-utils desktop-file-utils shared-mime-info libfile-mimeinfo-perl
 xvfb xauth openbox x11-utils python3 python3-olefile python3-numpy python3-scipy python3-xlib locales openssl
 poppler-utils xsltproc libxml2-utils unrtf
 dbus-daemon dbus-bin python3-dbus python3-gi gir1.2-atspi-2.0 at-spi2-core strace
 clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ -n "$missing" ]; then
  echo "Installing:$missing"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi

if ! locale -a 2>/dev/null | grep -qi '^ru_RU\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
