#!/usr/bin/env bash
# Builds everything and runs every test (GUI tests need a display: they run under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
bash scripts/build.sh -DVELA_BUILD_TESTS=ON -DVELA_BUILD_BENCH=ON
cd build
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure --timeout 900
cd ..

# Short versions of the hardening runs (tools/hardening/README.md has the full ones).
bash tools/hardening/soak.sh 30
bash tools/hardening/fuzz-state.sh 60
bash tools/hardening/tsan-stress.sh 10
