#!/usr/bin/env bash
# The display tests that decide focus and stacking (bringing windows forward, the guide, the
# serving window, the information window, a click into a window a dialog blocks), under metacity:
# GNOME's kind of window manager, which refuses a request for the focus older than the user's
# latest input (the whole suite runs them under openbox, which grants every one). Runs on a build made before (the plain one).
#   scripts/focus_tests.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=${1:-build}
jobs=${ONDARA_JOBS:-$(nproc)}
tests='^BringForwardOnDisplay\.|^ProgramsOnDisplay\.(BringToTheTop|TheMainProgramsCloseOfTheTool)|^WindowFit\.(TheGuide|AClickInto|AHandOver)|GuideBesideModalDialog\.|^ServingWindowOnDisplay\.|InformationWindow(OnDisplay|AndQuestion)\.'
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ONDARA_X11_WINDOW_MANAGER=metacity ctest --test-dir "$dir" -R "$tests" --no-tests=error \
  --output-on-failure -j "$jobs"
