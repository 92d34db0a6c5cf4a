#!/usr/bin/env bash
# The display tests that decide focus and stacking (bringing windows forward, the guide, the
# serving window, the information window, a click into a window a dialog blocks), under the window
# managers of the desktops users run that prevent focus stealing: metacity (GNOME's kind), mutter
# (GNOME's own) and kwin (KDE Plasma's), which refuse a request for the focus older than the user's
# latest input (the whole suite runs them under openbox, which grants every one); with them one
# dialog that fills a small screen, whose frame kwin draws taller than the fit assumes, and the
# main window taken on late by its window manager, which mutter gave a size it had dropped. The
# runs go side by side, each with its own ctest folder (its log of the run) over the same build.
# Runs on a build made before (the plain one). ONDARA_FOCUS_WINDOW_MANAGERS names the window
# managers (by default all three).
#   scripts/focus_tests.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
dir=$(cd "${1:-build}" && pwd)
read -r -a managers <<<"${ONDARA_FOCUS_WINDOW_MANAGERS:-metacity mutter kwin}"
jobs=${ONDARA_JOBS:-$(nproc)}
# Shared among the runs, room for two display tests of the programs each (two processors a test)
# at least: most of a display test's time goes on waiting.
each=$(( (jobs + ${#managers[@]} - 1) / ${#managers[@]} ))
each=$(( each < 4 ? 4 : each ))
tests='^BringForwardOnDisplay\.|^ProgramsOnDisplay\.(BringToTheTop|TheMainProgramsCloseOfTheTool)|^WindowFit\.(TheGuide|AClickInto|AHandOver|TheInsertCommand|TheMainWindowTakesItsSize)|GuideBesideModalDialog\.|^ServingWindowOnDisplay\.|InformationWindow(OnDisplay|AndQuestion|UnderTheQuestion)\.'
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The tests are listed once, before the runs share the build's lists of them.
ctest --test-dir "$dir" -N -R "$tests" >/dev/null
pids=()
for manager in "${managers[@]}"; do
  run="$dir/focus-$manager"
  mkdir -p "$run"
  printf 'subdirs("%s")\n' "$dir" >"$run/CTestTestfile.cmake"
  ONDARA_X11_WINDOW_MANAGER=$manager ctest --test-dir "$run" -R "$tests" --no-tests=error \
    --output-on-failure -j "$each" >"$run/focus.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!managers[@]}"; do
  manager=${managers[$i]}
  run="$dir/focus-$manager"
  code=0
  wait "${pids[$i]}" || code=$?
  echo "== The focus and stacking tests under $manager"
  if [ "$code" -ne 0 ]; then
    cat "$run/focus.log"
    bash scripts/failed_output.sh "$run"
    status=$code
  else
    grep -E '^[0-9]+% tests passed|^Total Test time' "$run/focus.log" || true
  fi
done
exit "$status"
