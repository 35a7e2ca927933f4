#!/usr/bin/env bash
# Installs what is missing, builds what the desktop client needs and starts it.
#   scripts/run.sh [FaxDesk arguments...]   the client with your own profile
#   scripts/run.sh --demo                   the client with a demo appliance on this machine
set -euo pipefail
cd "$(dirname "$0")/.."
demo=0
if [ "${1:-}" = "--demo" ]; then
    demo=1
    shift
fi
scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFAX_BUILD_GUI=ON -DFAX_BUILD_TESTS=OFF -DFAX_BUILD_BENCH=OFF >/dev/null
cmake --build build/run -j "${FAX_JOBS:-$(nproc)}" --target FaxDesk
program="$PWD/build/run/bin/FaxDesk"

if [ $demo -eq 0 ]; then
    exec "$program" "$@"
fi

# The demo: the scripted appliance on a loopback port, seeded with received faxes, waiting and
# sent jobs, and a profile of its own with an account for it. All of it goes when the client ends.
work=$(mktemp -d /tmp/faxdesk-demo-XXXXXX)
appliance_pid=""
cleanup() {
    [ -n "$appliance_pid" ] && kill "$appliance_pid" 2>/dev/null && wait "$appliance_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
/usr/bin/python3 scripts/demo/seed.py "$work"
/usr/bin/python3 tests/appliance/appliance.py --scenario "$work/scenario.json" \
    --root "$work/files" --transcript "$work/transcript.txt" --port-file "$work/port" \
    >"$work/appliance.log" 2>&1 &
appliance_pid=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    kill -0 "$appliance_pid" 2>/dev/null || { cat "$work/appliance.log" >&2; exit 1; }
    sleep 0.1
done
port=$(cat "$work/port")
echo "Demo appliance on 127.0.0.1:$port (account demo, password demo)"
mkdir -p "$work/profile/.config" "$work/run"
chmod 700 "$work/run"
HOME="$work/profile" XDG_CONFIG_HOME="$work/profile/.config" \
    XDG_DOCUMENTS_DIR="$work/profile/Documents" XDG_RUNTIME_DIR="$work/run" \
    "$program" "-username=demo;password=demo;host=127.0.0.1;port=$port" "$@"
