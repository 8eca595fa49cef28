#!/usr/bin/env bash
# Fuzzes state-block reading (the processor's setStateInformation and vela-render's --state
# check) with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer.
#   tools/hardening/fuzz-state.sh [SECONDS]      default 600; CI runs 60
#   RUNS=10000000 tools/hardening/fuzz-state.sh  stops after that many executions instead
#   JOBS=2 ...                                    that many fuzzing processes on one corpus
# The stack is limited to 1 MB, as on a host's audio or message thread, so that unbounded
# recursion shows up as a crash. A crash leaves its input in build-fuzz/fuzz-crashes/.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/hardening/sanitizer-build.sh

seconds="${1:-600}"
# A build of its own, in which the framework's modules that the fuzzer never runs (GUI, devices,
# file formats) are compiled quickly and without checks.
build=build-fuzz
sanitizer_build "$build" "$asan_flags" -DVELA_FUZZ_ONLY=ON vela-state-fuzz

corpus="$build/state-corpus"
mkdir -p "$corpus" "$build/fuzz-crashes"
limit=(-max_total_time="$seconds")
if [ -n "${RUNS:-}" ]; then limit=(-runs="$RUNS"); fi
if [ -n "${JOBS:-}" ]; then limit+=(-jobs="$JOBS" -workers="$JOBS"); fi

# Allocation stacks off for speed; a crash input re-run by hand can turn them back on.
export ASAN_OPTIONS="malloc_context_size=0 ${ASAN_OPTIONS:-}"

# The fuzzer's progress goes to a log; the summary (or, on a crash, its report) is printed.
ulimit -s 1024
log="$build/fuzz.log"
if ! "$build/tools/hardening/vela-state-fuzz" "${limit[@]}" -max_len=8192 -print_final_stats=1 \
    -dict=tools/hardening/state.dict -artifact_prefix="$build/fuzz-crashes/" \
    "$corpus" tools/hardening/state-seeds 2> "$log"; then
    tail -n 60 "$log"
    exit 1
fi
grep -E '^(Done|stat::)' "$log"
