#!/usr/bin/env bash
# Runs the unit tests (vela_tests) once in the AddressSanitizer and UndefinedBehaviorSanitizer
# build that the fuzz target uses. (The allocation tests replace malloc, which the sanitizer
# needs for itself, and the host tests load the plug-ins built without it; both stay out.)
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/hardening/sanitizer-build.sh

build=build-asan
sanitizer_build "$build" "$asan_flags" vela_tests
export ASAN_OPTIONS="detect_leaks=1 ${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/tests/vela_tests" "$@"
