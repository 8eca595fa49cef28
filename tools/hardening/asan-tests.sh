#!/usr/bin/env bash
# Runs the unit tests (vela_tests) and the reverb core's tests (vela_reverb_tests) once in an
# AddressSanitizer and UndefinedBehaviorSanitizer build. (The allocation tests replace malloc,
# which the sanitizer needs for itself, and the host tests load the plug-ins built without it;
# both stay out.)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/hardening/sanitizer-build.sh

build=build-asan
sanitizer_build "$build" "$asan_flags" vela_tests vela_reverb_tests
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"
"$build/tests/vela_reverb_tests"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/vela_tests" "$@"
