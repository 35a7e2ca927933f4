#!/usr/bin/env bash
# Builds FaxDesk, installs it under one install root (default /opt/faxdesk) and runs the
# first-run installer there, which adds the fax printers to CUPS. Run as root.
#   scripts/install.sh [INSTALL_ROOT]
#   scripts/install.sh --uninstall [INSTALL_ROOT]   # removes the fax printers again
set -euo pipefail
cd "$(dirname "$0")/.."

# The fax printers live in CUPS: a CUPS that is installed but stopped is started, one that is
# missing or cannot be started stops the installation.
cups_running() {
    lpstat -r 2>/dev/null | grep -qx "scheduler is running"
}
ensure_cups() {
    cups_running && return 0
    if ! command -v lpstat >/dev/null || [ ! -x /usr/sbin/cupsd ]; then
        echo "error: CUPS is not installed; install cups and run this again" >&2
        exit 1
    fi
    echo "CUPS is not running: starting it"
    if { command -v systemctl >/dev/null && systemctl start cups 2>/dev/null; } ||
        { command -v service >/dev/null && service cups start >/dev/null 2>&1; }; then
        for _ in $(seq 1 50); do
            cups_running && { echo "CUPS started"; return 0; }
            sleep 0.2
        done
    fi
    echo "error: CUPS could not be started; start it (systemctl start cups) and run this again" >&2
    exit 1
}

if [ "${1:-}" = "--uninstall" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "run as root (sudo $0 --uninstall)" >&2; exit 1; }
    ensure_cups
    "${2:-/opt/faxdesk}/bin/FaxFirstRun" -R uninstall || {
        echo "error: the fax printers could not all be removed (see above)" >&2
        exit 1
    }
    echo "The fax printers are removed."
    exit 0
fi
root="${1:-/opt/faxdesk}"
[ "$(id -u)" -eq 0 ] || { echo "run as root (sudo $0)" >&2; exit 1; }
scripts/install-deps.sh --no-tests
ensure_cups
dir=build/install
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFAX_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX="$root"
cmake --build "$dir"
cmake --install "$dir"
# The TFTP server runs as the desktop user; this lets it bind port 69, and it drops the
# capability once bound.
setcap cap_net_bind_service=ep "$root/bin/FaxXferd" || {
    echo "error: the TFTP server FaxXferd could not be given the right to bind port 69" >&2
    exit 1
}
"$root/bin/FaxFirstRun" || {
    echo "error: the fax printers could not be installed (see above)" >&2
    exit 1
}
echo "FaxDesk is installed in $root; the fax printers are OrvexPrinter100 and OrvexPrinter200."
