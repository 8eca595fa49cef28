#!/usr/bin/env bash
# Measures Vela Reverb's cost and writes bench/RESULTS.md: the core and whole-block benchmarks,
# then Vela against the LV2 reverbs Debian packages, all hosted alike through JUCE's LV2 hosting.
# Run as root on Debian 12: installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends dragonfly-reverb-lv2 calf-plugins zam-plugins mda-lv2 > /dev/null
bash scripts/build.sh -DVELA_BUILD_BENCH=ON

results=bench/RESULTS.md
core=$(mktemp)
peers=$(mktemp)
build/bench/vela_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null \
    | grep '_median' > "$core"
# A home of its own, so only the built Vela bundle and the system's LV2 folder are scanned.
HOME="$(mktemp -d)" build/bench/vela_peer_bench "$(pwd)/build/plugin/VelaReverb_artefacts/Release/LV2" 5 7 2>/dev/null > "$peers"

{
    echo "# Benchmark results"
    echo
    echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(lscpu | sed -n 's/^Model name: *//p') ($(nproc) cores available),"
    echo "$(. /etc/os-release; echo "$PRETTY_NAME"), $(g++ --version | head -1). Release build for the x86-64 baseline (SSE2); the reverb's 16-line step switches to AVX2 at run time where the processor has it."
    echo "Figures come from one run of \`bench/run-benchmarks.sh\`; compare them as ratios within this file."
    echo
    echo "## Reverb core and whole block (Google Benchmark, medians of 5)"
    echo
    echo "\`reverbCore/MODE/SHIMMER\`: the core alone at 48 kHz, per stereo sample (modes 0 Room, 1 Plate,"
    echo "2 Hall, 3 Cloud, 4 Chamber; shimmer 0 or 50 %). \`processBlock\`: the whole block, Hall, shimmer"
    echo "50 %, four EQ bands, duck 6 dB with a loud input, block 512: CPU time per second of audio."
    echo
    echo '```'
    cat "$core"
    echo '```'
    echo
    echo "## Against other reverbs (all as LV2 through JUCE's LV2 hosting, 48 kHz stereo noise)"
    echo
    echo "Vela with four EQ bands (bell, low shelf, high pass, air) and duck 6 dB; the others at their"
    echo "defaults. Medians of 7 interleaved rounds of 5 s of audio each."
    echo
    cat "$peers"
} > "$results"

cat "$results"
