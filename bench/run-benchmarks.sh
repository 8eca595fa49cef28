#!/usr/bin/env bash
# Measures Vela Reverb's cost and writes bench/RESULTS-run.md: the core and whole-block
# benchmarks, the cost of each stage of the block, the per-block cost around mode changes, then
# Vela against the LV2 reverbs Debian packages, all hosted alike through JUCE's LV2 hosting.
# Every figure is the fastest of 15 interleaved rounds or more. bench/RESULTS.md quotes these runs.
# Run as root on Debian 12, with nothing else running (no build, test or fuzzer): installs what it
# needs, then builds, then measures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends dragonfly-reverb-lv2 calf-plugins zam-plugins mda-lv2 > /dev/null
bash scripts/build.sh -DVELA_BUILD_TESTS=ON -DVELA_BUILD_BENCH=ON # as scripts/test.sh configures it

results=bench/RESULTS-run.md
core=$(mktemp)
stages=$(mktemp)
blocks=$(mktemp)
peers=$(mktemp)
rounds=(--benchmark_repetitions=15 --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true)
build/bench/vela_bench "${rounds[@]}" 2>/dev/null | grep -E '_(min|median) ' > "$core"
build/bench/vela_stage_bench "${rounds[@]}" 2>/dev/null | grep -E '_(min|median) ' > "$stages"
build/bench/vela_block_bench 40 15 > "$blocks"
# A home of its own, so only the built Vela bundle and the system's LV2 folder are scanned.
HOME="$(mktemp -d)" build/bench/vela_peer_bench "$(pwd)/build/plugin/VelaReverb_artefacts/Release/LV2" 3 15 2>/dev/null > "$peers"

{
    echo "# Benchmark run"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p') ($(nproc) cores available),"
    echo "$(. /etc/os-release; echo "$PRETTY_NAME"), $(g++ --version | head -1). Release build for the x86-64 baseline (SSE2); the reverb core's kernels switch to AVX2 or AVX-512 at run time where the processor has them."
    echo "Figures come from one run of \`bench/run-benchmarks.sh\`; compare them as ratios within this file."
    echo
    echo "## Reverb core and whole block (Google Benchmark, fastest and median of 15 interleaved rounds)"
    echo
    echo "\`reverbCore/MODE/SHIMMER/BLOCK/KERNELS\`: the core alone at 48 kHz, per stereo sample (modes 0 Room,"
    echo "1 Plate, 2 Hall, 3 Cloud, 4 Chamber; shimmer 0 or 50 %; kernels 0 portable, 1 AVX2, 2 the widest)."
    echo "\`processBlock/SETTING/BLOCK\`: the whole block, \"Hall\", 0 the defaults, 1 the heavy setting (shimmer"
    echo "50 %, four EQ bands, duck 6 dB with a loud input): CPU time per second of audio."
    echo
    echo '```'
    cat "$core"
    echo '```'
    echo
    echo "## What each stage of the block costs (ns per stereo sample, fastest and median of 15 interleaved rounds)"
    echo
    echo "\`stage/NAME/SETTING\`: \"Hall\" at 48 kHz in pieces of 256, at the defaults and in the heavy setting; what each"
    echo "stage is: bench/StageCostBench.cpp. \`shape\` is the pipeline with the ducker's, mix's and width's recursions riding"
    echo "along, as the block runs them; \`block\` the whole processBlock at 512."
    echo
    echo '```'
    cat "$stages"
    echo '```'
    echo
    echo "## The costliest block (the whole processor at blocks of 64, a mode change every 0.3 s)"
    echo
    cat "$blocks"
    echo
    echo "## Against other reverbs (all as LV2 through JUCE's LV2 hosting, 48 kHz stereo noise)"
    echo
    echo "Vela at its defaults (\"Hall\") and in each mode, with shimmer 50 % and in the heavy setting;"
    echo "the others at their defaults. Fastest of 15 interleaved rounds of 3 s of audio each; in brackets how far the median round lies above the fastest."
    echo
    cat "$peers"
} > "$results"

cat "$results"
