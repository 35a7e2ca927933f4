#!/usr/bin/env bash
# Installs what is missing, builds the system and starts its main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/run -j "$(nproc)"
if [ -x build/run/bin/FaxDesk ]; then
    exec build/run/bin/FaxDesk "$@"
fi
echo "Built the libraries into build/run; the desktop client FaxDesk is not part of this build yet."
