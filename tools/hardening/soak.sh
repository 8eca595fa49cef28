#!/usr/bin/env bash
# Soak: SECONDS of audio (default 600; CI runs 30) with every parameter automated each block,
# random rates and re-prepares, random block sizes. Uses the Release build in ./build.
#   tools/hardening/soak.sh [SECONDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --parallel "$(nproc)" --target vela-soak
build/tools/hardening/vela-soak "${1:-600}" "${2:-1}"
