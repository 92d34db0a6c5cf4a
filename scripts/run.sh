#!/usr/bin/env bash
# Installs what is needed, builds everything and starts the main program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: OndaraV2 runs offscreen (no window; stop it with 'build/bin/OndaraV2 -UNLOAD' or Ctrl+C)."
  export QT_QPA_PLATFORM=offscreen
fi
exec build/bin/OndaraV2 "$@"
