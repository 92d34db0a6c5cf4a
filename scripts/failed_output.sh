#!/usr/bin/env bash
# Prints the whole output of every test that did not pass in the last ctest run of a build folder
# (a sanitizer's report is in it), from ctest's own log of that run.
#   scripts/failed_output.sh build-tsan
set -euo pipefail
last_log="$1/Testing/Temporary/LastTest.log"
[ -f "$last_log" ] || exit 0
echo "Output of the tests that failed in $1:"
awk '/^[0-9]+\/[0-9]+ Testing: / { if (block != "" && !passed) printf "%s", block; block = ""; passed = 0; ended = 0; in_test = 1 }
     /^End testing: / { in_test = 0 }
     in_test { block = block $0 "\n" }
     /^<end of output>$/ { ended = 1 }
     ended && /^Test Passed\.$/ { passed = 1 }
     END { if (block != "" && !passed) printf "%s", block }' "$last_log"
