#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the tests and the programs need; with
# --no-tests only what building and running the system needs (scripts/install.sh).
# The one place a dependency is recorded. Quick when everything is already present.
set -euo pipefail

# What builds the system: the toolchain and the libraries the deliverables link.
build=(
    build-essential cmake ninja-build pkg-config
    libtiff-dev libleptonica-dev libfreetype-dev libfontconfig-dev
    libcurl4-openssl-dev libboost-thread-dev libboost-date-time-dev
    libgcrypt20-dev libpugixml-dev
    libfreexl-dev libxlsxwriter-dev libzip-dev
    libemf2svg-dev librsvg2-dev libcairo2-dev libcups2-dev libhpdf-dev
    qt6-base-dev qt6-tools-dev libqt6opengl6-dev
    # the page viewer's fax-number reader (glyphread)
    libtesseract-dev
    # scanning pages (SANE)
    libsane-dev
)
# What the installed system uses at run time.
runtime=(
    # what the desktop client shows: icons and sounds by name, Chinese text (Qt's own too).
    # The new-fax sound is the desktop's bell (QApplication::beep); Qt Multimedia is not used.
    tango-icon-theme adwaita-icon-theme sound-theme-freedesktop qt6-translations-l10n
    # the page viewer's readers of TGA, WBMP, MNG and the like
    qt6-image-formats-plugins
    # programs the system starts, and the print service its fax printers live in
    ghostscript fonts-wqy-zenhei fonts-dejavu-core xdg-utils iproute2 gpgv tftp-hpa
    # glyphread's English data: it reads digits only
    tesseract-ocr-eng
    cups-daemon cups-client cups-filters
    # setcap: the TFTP server may bind port 69 without root
    libcap2-bin
)
# What only developers and the tests need: tools, test frameworks, independent readers and the
# real peers (servers among them) that the tests start.
develop=(
    ccache clang-format clang-tidy git clang libclang-rt-dev lld
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # fuzzing: clang with libFuzzer and the symbolizer
    libclang-rt-14-dev llvm
    libtiff-tools python3 python3-olefile python3-cryptography python3-openpyxl python3-xlwt
    # the stamp library's GIF reader
    python3-pil
    libgsf-bin libgsf-1-dev
    libxml2-utils hylafax-server hylafax-client tftpd-hpa gnupg unzip
    # the independent reader of the fax drafts' rich text
    unrtf
    # the TFTP server's second real client
    curl
    # the checker of the autostart entry
    desktop-file-utils
    # scanimage and SANE's test backend: what the scanning tests compare with
    sane-utils
    # a virtual display; the start-up benchmark's anchor program; clicks and screenshots
    xvfb linguist-qt6 libx11-dev xdotool x11-apps imagemagick
)

packages=("${build[@]}" "${runtime[@]}")
# --no-tests: what building and running the system needs, without the developers' list.
[ "${1:-}" = "--no-tests" ] || packages+=("${develop[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
# Packages must not start their services while they are installed (hylafax-server would).
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
    $sudo chmod 755 "$policy"
    made_policy=1
fi
trap '[ $made_policy -eq 1 ] && $sudo rm -f "$policy"' EXIT
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
