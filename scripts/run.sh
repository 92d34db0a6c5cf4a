#!/usr/bin/env bash
# Installs what is needed, builds everything and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -x build/bin/OndaraV2 ]; then
  exec build/bin/OndaraV2 "$@"
else
  echo "Built. The main program OndaraV2 is not part of this version yet; nothing to start."
fi
