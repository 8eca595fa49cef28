#!/usr/bin/env bash
# Checks the Windows build under Wine (run as root on Debian 12, after scripts/build-windows.sh),
# in a Wine prefix of its own under Xvfb:
#   - the installer installs silently, and every file is where it should be, the binaries
#     stripped;
#   - the host test program (build-windows/tests/vela_host_tests.exe) loads the installed VST3:
#     identity, 66 parameters, state round trips, presets, the installed factory preset files,
#     host automation, audio against the installed vela-render.exe, and against the Linux
#     vela-render's renders of the same input and settings (tests/host/linux-render-cases.txt);
#     the editor opens and its screenshot is saved; the standalone application quits cleanly and
#     saves its settings, and its screenshot is saved;
#   - the screenshots again with the screen at 144 and 192 DPI (150 and 200 %);
#   - vela-render.exe renders and analyses an impulse response, the same bits as on Linux;
#   - the uninstaller removes everything.
# Results (the screenshots, the renders) go to out/windows-check/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
root="$(pwd)"

if [ "${1:-}" != "--under-x" ]; then
    install_packages --wine

    # The Linux renderer and the dry phrase it renders, from the Linux build.
    if [ ! -f build/CMakeCache.txt ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELA_BUILD_TESTS=OFF -DVELA_BUILD_BENCH=OFF > /dev/null
    fi
    nice -n 10 cmake --build build --parallel "$(nproc)" --target vela-render vela-demo-phrase

    # Room for the editor at 200 % (2044 x 1420) and the application's window around it.
    exec xvfb-run -a -s "-screen 0 2400x1600x24" bash "$0" --under-x
fi

version="$(vela_version)"
installer="$root/out/windows/VelaReverb-$version-Setup.exe"
host_tests="$root/build-windows/tests/vela_host_tests.exe"
results="$root/out/windows-check"
rm -rf "$results"
mkdir -p "$results/linux-renders"

export WINEPREFIX="$(mktemp -d /tmp/vela-wine.XXXXXX)"
export WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT

failures=0
check() { # check DESCRIPTION COMMAND...: runs the command and reports it
    local description="$1"
    shift
    if "$@"; then
        echo "ok    $description"
    else
        echo "FAIL  $description"
        failures=$((failures + 1))
    fi
}

echo "Wine prefix: $WINEPREFIX"
wine wineboot --init
wineserver -w
# No audio driver, as on a machine without a sound card: Wine's ALSA driver without a card keeps
# the standalone application from closing its audio device when it quits.
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f
wineserver -w

program_files="$WINEPREFIX/drive_c/Program Files"
installed=(
    "$program_files/Vela Reverb/Vela Reverb.exe"
    "$program_files/Vela Reverb/vela-render.exe"
    "$program_files/Vela Reverb/LICENSE.txt"
    "$program_files/Vela Reverb/Uninstall.exe"
    "$program_files/Common Files/VST3/Vela Reverb.vst3/Contents/x86_64-win/Vela Reverb.vst3"
    "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vela Reverb.lnk"
)
presets_root="$WINEPREFIX/drive_c/ProgramData/VST3 Presets"
presets="$presets_root/Tarnwick/Vela Reverb"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vela Reverb'
all_exist() { for f in "$@"; do [ -e "$f" ] || { echo "      missing: $f"; return 1; }; done; }
none_exist() { for f in "$@"; do [ ! -e "$f" ] || { echo "      left behind: $f"; return 1; }; done; }
listed() { wine reg query "$uninstall_key" /v DisplayName 2>/dev/null | grep -q "Vela Reverb"; }
not_listed() { ! listed; }

echo
echo "== Silent install"
wine "$installer" /S
wineserver -w
check "every file in place" all_exist "${installed[@]}"
check "Windows lists the uninstaller" listed
version_resource() { # the plug-in DLL names the product, the company and the version
    local strings
    strings="$(strings -el "${installed[4]}")"
    for expected in "Vela Reverb" "Tarnwick" "$version"; do
        grep -qxF "$expected" <<<"$strings" || { echo "      no \"$expected\" in the version resource"; return 1; }
    done
}
check "the plug-in's version resource" version_resource
presets_installed() { # the 24 factory presets, where VST3 hosts look for an installer's presets
    local count
    count="$(find "$presets" -name '*.vstpreset' 2>/dev/null | wc -l)"
    [ "$count" -eq 24 ] || { echo "      $count preset files in $presets"; return 1; }
}
check "the 24 factory presets in the all-users VST3 preset folder" presets_installed
stripped() { # no symbols left, and a link by name to the debug information beside the packages
    local binary name
    for binary in "${installed[0]}" "${installed[1]}" "${installed[4]}"; do
        name="$(basename "$binary").debug"
        if x86_64-w64-mingw32-nm "$binary" 2>/dev/null | grep -q .; then
            echo "      symbols left in $binary"
            return 1
        fi
        if ! x86_64-w64-mingw32-objdump -h "$binary" | grep -q '\.gnu_debuglink' || ! strings -a "$binary" | grep -qxF "$name" \
           || [ ! -s "out/windows/debug/$name" ]; then
            echo "      $binary is not linked to out/windows/debug/$name"
            return 1
        fi
    done
}
check "the binaries stripped, each linked to its debug information in out/windows/debug" stripped

# The standalone application, started from a shell and asked to quit by taskkill (WM_CLOSE to
# its windows), quits through its shutdown and saves its settings.
standalone_quits_cleanly() {
    local settings=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"Vela Reverb/Vela Reverb.settings")
    rm -f "${settings[@]}"
    wine "C:\\Program Files\\Vela Reverb\\Vela Reverb.exe" &
    sleep 10
    wine taskkill /IM "Vela Reverb.exe"
    for _ in $(seq 60); do
        pgrep -f 'Vela Reverb\.exe' > /dev/null || break
        sleep 0.5
    done
    ! pgrep -f 'Vela Reverb\.exe' > /dev/null || { echo "      still running 30 s after taskkill"; return 1; }
    settings=("$WINEPREFIX"/drive_c/users/*/AppData/Roaming/"Vela Reverb/Vela Reverb.settings")
    grep -q filterState "${settings[0]}" && grep -q audioSetup "${settings[0]}"
}
# Two WAV files hold the same audio: the same bytes from the data chunk on (the float formats'
# PEAK chunk carries the time it was written).
same_audio() {
    local offset
    offset="$(grep -obUa data "$1" | head -1 | cut -d: -f1)"
    cmp -s -i "$offset" "$1" "$2"
}

echo
echo "== Linux renders of the cases"
linux="$results/linux-renders"
build/tools/vela-demo-phrase "$linux/input.wav"
# A quarter of a second of silence first: the hosted plug-in takes its settings with its first
# block, and their glides and cross-fades (decay, width, the EQ) come to rest while the reverb is
# still silent, so that both renders go on from the same state.
python3 - "$linux/input.wav" <<'PYTHON'
# RIFF chunks walked by hand: the input is a float WAV (extensible), which Python's wave refuses.
import struct, sys
data = bytearray (open (sys.argv[1], "rb").read())
position, block_align = 12, None
while position + 8 <= len (data):
    chunk, size = data[position:position + 4], struct.unpack_from ("<I", data, position + 4)[0]
    if chunk == b"fmt ":
        block_align = struct.unpack_from ("<H", data, position + 20)[0]
    if chunk == b"data":
        silence = bytes (12000 * block_align)
        struct.pack_into ("<I", data, position + 4, size + len (silence))
        data[position + 8:position + 8] = silence
        struct.pack_into ("<I", data, 4, len (data) - 8)
        break
    position += 8 + size + (size & 1)
open (sys.argv[1], "wb").write (data)
PYTHON
cp tests/host/linux-render-cases.txt "$linux/"
while read -r name _ settings; do
    # shellcheck disable=SC2086 # the settings are words
    build/tools/vela-render "$linux/input.wav" -o "$linux/$name.wav" --tail 0 --block 512 --quiet $settings
    echo "rendered $name: $settings"
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' tests/host/linux-render-cases.txt)

echo
echo "== Host test program"
export VELA_LINUX_RENDERS="$(winepath -w "$linux")"
export VELA_SCREENSHOTS="$(winepath -w "$results")"
# (Ctrl+Break stays out: Wine 8 lets no GUI process attach to its parent's console, and its
# GenerateConsoleCtrlEvent fails, so that request never reaches the application there.)
# (The host-automation property test at 10 sequences: the Linux run of the same test takes 40 per
# host; here each costs about 4 s.)
host_tests_pass() { VELA_AUTOMATION_SEQUENCES=10 wine "$host_tests" --gtest_filter="-QuitRequests/*CtrlBreak" > "$results/host-tests.log" 2>&1; }
check "host tests pass (their output: out/windows-check/host-tests.log)" host_tests_pass
check "the standalone application quits through its shutdown (taskkill) and saves its settings" standalone_quits_cleanly
check "editor and application screenshots saved" test -s "$results/editor-windows.png" -a -s "$results/application-windows.png"

# The screen at 150 % and 200 %: Wine takes the system DPI from LogPixels when it starts. The
# host test program and the application are per-monitor DPI aware; the program gives the editor
# the screen's scale as a host does.
for dpi in 144 192; do
    wineserver -w
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    wineserver -k
    wineserver -w
    screenshots_at_dpi() {
        wine "$host_tests" --gtest_filter='EditorScreenshot.*:StandaloneWindow.*' > "$results/host-tests-${dpi}dpi.log" 2>&1 \
            && test -s "$results/editor-windows-${dpi}dpi.png" -a -s "$results/application-windows-${dpi}dpi.png"
    }
    check "at $dpi DPI: the editor and the application whole at the screen's scale (screenshots)" screenshots_at_dpi
done
wine reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f
wineserver -k
wineserver -w

echo
echo "== vela-render.exe: impulse response and its analysis"
render_exe="C:\\Program Files\\Vela Reverb\\vela-render.exe"
(cd "$results" && wine "$render_exe" --impulse hall-ir-windows.wav --analyze --plot hall-ir-windows.png mode=Hall) \
    | tr -d '\r' | tee "$results/hall-ir-windows.txt"
(cd "$results" && "$root/build/tools/vela-render" --impulse hall-ir-linux.wav --analyze mode=Hall) > "$results/hall-ir-linux.txt"
check "impulse response and plot written" test -s "$results/hall-ir-windows.wav" -a -s "$results/hall-ir-windows.png"
check "impulse response: the same bits as on Linux" same_audio "$results/hall-ir-windows.wav" "$results/hall-ir-linux.wav"
check "analysis: the same figures as on Linux" diff <(grep -v 'hall-ir' "$results/hall-ir-windows.txt") <(grep -v 'hall-ir' "$results/hall-ir-linux.txt")

echo
echo "== vela-render.exe: standard input and output carry the audio as it is"
phrase="$(winepath -w "$linux/input.wav")"
wine "$render_exe" "$phrase" -o "$(winepath -w "$results/phrase-file.wav")" --tail 0 --bits 24 --quiet mode=Plate
wine "$render_exe" "$phrase" -o - --tail 0 --bits 24 --quiet mode=Plate > "$results/phrase-stdout.wav"
wine "$render_exe" - -o "$(winepath -w "$results/phrase-stdin.wav")" --tail 0 --bits 24 --quiet mode=Plate < "$linux/input.wav"
check "-o - writes the same bytes as a file" cmp -s "$results/phrase-file.wav" "$results/phrase-stdout.wav"
check "- reads standard input as a file" cmp -s "$results/phrase-file.wav" "$results/phrase-stdin.wav"

echo
echo "== Silent uninstall"
wine "$program_files/Vela Reverb/Uninstall.exe" /S
wineserver -w
check "every installed file removed" none_exist "${installed[@]}" "$program_files/Vela Reverb" "$presets_root"
check "no longer listed" not_listed

echo
if [ "$failures" -gt 0 ]; then
    echo "Windows checks: $failures failed"
    exit 1
fi
echo "Windows checks: all passed (screenshot: $results/editor-windows.png)"
