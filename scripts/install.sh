#!/usr/bin/env bash
# Builds FaxDesk, installs it under one install root (default /opt/faxdesk) and runs the
# first-run installer there, which adds the fax printers to CUPS. Run as root.
#   scripts/install.sh [INSTALL_ROOT]
#   scripts/install.sh --uninstall [INSTALL_ROOT]   # removes the fax printers again
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--uninstall" ]; then
    "${2:-/opt/faxdesk}/bin/FaxFirstRun" -R uninstall
    exit 0
fi
root="${1:-/opt/faxdesk}"
[ "$(id -u)" -eq 0 ] || { echo "run as root (sudo $0)" >&2; exit 1; }
scripts/install-deps.sh --no-tests
dir=build/install
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$root"
cmake --build "$dir"
cmake --install "$dir"
"$root/bin/FaxFirstRun"
echo "FaxDesk is installed in $root; the fax printers are OrvexPrinter100 and OrvexPrinter200."
