#!/usr/bin/env bash
# Renders the whole plug-in with an older revision and with this tree, and compares the two
# scene by scene (bench/RenderCompare.cpp). Fails when any scene differs by -90 dB of its
# signal or more.
#   bench/compare-builds.sh [BASE-REVISION]   (default: where this branch left main)
# Builds into build/compare; run it after scripts/build.sh has built this tree.
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:-$(git merge-base HEAD main)}"
work=build/compare
rm -rf "$work/base-src" "$work/old" "$work/new"
mkdir -p "$work/base-src"

# The old revision's sources, with the scene renderer added to its benchmarks.
git archive "$base" | tar -x -C "$work/base-src"
cp bench/RenderCompare.cpp "$work/base-src/bench/"
cat >> "$work/base-src/bench/CMakeLists.txt" <<'CMAKE'

add_executable(vela_render_compare RenderCompare.cpp)
target_link_libraries(vela_render_compare PRIVATE vela_processor)
target_include_directories(vela_render_compare PRIVATE "${PROJECT_SOURCE_DIR}/tools/vela-render")
CMAKE
cmake -S "$work/base-src" -B "$work/base-build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF > /dev/null
cmake --build "$work/base-build" --parallel "$(nproc)" --target vela_render_compare
cmake --build build --parallel "$(nproc)" --target vela_render_compare

"$work/base-build/bench/vela_render_compare" render "$work/old"
build/bench/vela_render_compare render "$work/new"
build/bench/vela_render_compare compare "$work/old" "$work/new"
