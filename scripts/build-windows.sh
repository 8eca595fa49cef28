#!/usr/bin/env bash
# Cross-builds Vela Reverb for 64-bit Windows with mingw-w64 (run as root on Debian 12): the VST3,
# the standalone application, vela-render and the host test program, into ./build-windows, from
# the same CMake project as the Linux build; then the installer and the plain zip, into
# ./out/windows, with stripped binaries, and each binary's debug information beside them in
# ./out/windows/debug (for crash reports). The libraries it links are cross-built once into a
# cache folder (scripts/build-windows-deps.sh: ~/.cache/vela-windows-deps, or
# $VELA_WINDOWS_DEPS_CACHE). The VST3 preset files come from the Linux build in ./build: they are
# the same bytes on every platform. scripts/check-windows.sh checks the result under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

install_packages --windows

# The VST3 preset files, made by a program of the build's that a cross build cannot run.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF > /dev/null
fi
nice -n 10 cmake --build build --parallel "$(nproc)" --target vela_vst3_presets

deps="$(bash scripts/build-windows-deps.sh)"

# Debian's framework, found by its path: the toolchain file keeps other packages to the
# cross-built folders. Its juceaide runs on the build machine as it is.
juce_dir="$(echo /usr/lib/*/cmake/JUCE-7.0.5)"
# A new set of libraries (a new cache folder) needs a fresh configuration: pkg-config's findings
# are cached.
if [ "$(cat build-windows/deps-folder.txt 2>/dev/null)" != "$deps" ]; then
    rm -f build-windows/CMakeCache.txt
fi
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/MingwW64Toolchain.cmake" -DVELA_WINDOWS_DEPS="$deps" \
    -DJUCE_DIR="$juce_dir" -DVELA_BUILD_TESTS=ON -DVELA_BUILD_BENCH=OFF > /dev/null
echo "$deps" > build-windows/deps-folder.txt
nice -n 10 cmake --build build-windows --parallel "$(nproc)" \
    --target VelaReverb_VST3 VelaReverb_Standalone vela-render vela_host_tests

# What the installer and the zip hold: the binaries stripped, each linked by name and checksum to
# its debug information (a debugger finds it in the binary's folder, or is pointed at it).
version="$(vela_version)"
artefacts="build-windows/plugin/VelaReverb_artefacts/Release"
stage="build-windows/stage"
debug="out/windows/debug"
rm -rf "$stage" "$debug"
mkdir -p "$stage" "$debug"
strip_into_stage() { # strip_into_stage BUILT STAGED
    local symbols
    symbols="$debug/$(basename "$2").debug"
    x86_64-w64-mingw32-objcopy --only-keep-debug "$1" "$symbols"
    x86_64-w64-mingw32-objcopy --strip-all --add-gnu-debuglink="$symbols" "$1" "$2"
}
cp -r "$artefacts/VST3/Vela Reverb.vst3" "$stage/"
plugin_binary="Vela Reverb.vst3/Contents/x86_64-win/Vela Reverb.vst3"
strip_into_stage "$artefacts/VST3/$plugin_binary" "$stage/$plugin_binary"
strip_into_stage "$artefacts/Standalone/Vela Reverb.exe" "$stage/Vela Reverb.exe"
strip_into_stage build-windows/tools/vela-render.exe "$stage/vela-render.exe"
presets="VST3 Presets/Tarnwick/Vela Reverb"
mkdir -p "$stage/$presets"
cp build/presets/vst3/Tarnwick/"Vela Reverb"/*.vstpreset "$stage/$presets/"
sed 's/$/\r/' LICENSE > "$stage/LICENSE.txt"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/README.txt > "$stage/README.txt"

installer="out/windows/VelaReverb-$version-Setup.exe"
zip="out/windows/VelaReverb-$version-windows-x64.zip"
makensis -V2 -DVERSION="$version" -DSTAGE="$(pwd)/$stage" -DOUTFILE="$(pwd)/$installer" packaging/windows/installer.nsi
rm -f "$zip"
(cd "$stage" && zip -q -r -X "../../$zip" "Vela Reverb.vst3" "VST3 Presets" "Vela Reverb.exe" vela-render.exe LICENSE.txt README.txt)

echo
echo "Built for Windows (x86-64):"
echo "  Installer   $(pwd)/$installer"
echo "  Zip         $(pwd)/$zip"
echo "  Debug info  $(pwd)/$debug"
echo "  Host tests  $(pwd)/build-windows/tests/vela_host_tests.exe"
