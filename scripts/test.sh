#!/usr/bin/env bash
# Sets up, builds and runs every test (unit, window, printing, end to end).
# Usage: scripts/test.sh [--sanitize] [ctest arguments...]
#   --sanitize  builds in build-sanitize/ with AddressSanitizer and
#               UndefinedBehaviorSanitizer (preset `sanitize`) and runs every
#               test there; any sanitizer report fails the test that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
if [ "${1:-}" = "--sanitize" ]; then
    preset=sanitize
    shift
    # Leaks inside third-party libraries are listed, each by name, in the
    # suppressions file; every other leak fails the test.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0}"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
fi
scripts/setup.sh "$preset"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
ctest --preset "$preset" "$@"
