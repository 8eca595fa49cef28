#!/usr/bin/env bash
# Runs the built LV2 and VST3 in Debian's Ardour 7 without its GUI and prints what Ardour sees:
# its controls right after loading, after setting decay through Ardour, after setting the mode
# to Cloud through Ardour (whose presets the plug-in then loads itself), after setting size to 50
# and back to Cloud's 80, and after reopening the saved session (made with the LV2 bundle under
# its earlier name, "Vela Reverb.lv2", reopened with vela-reverb.lv2), and the LV2 plug-in's own values
# from the state the session stores; the same for a copy of the session whose LV2 track was
# edited while inactive; the LV2 track's output while Ardour's bypass is pressed and released
# during the reverb's tail; then renders the session (a 0.3 s noise burst into both plug-ins)
# with ardour7-export and prints the levels of the burst and of the reverb tail.
#
#   bash tools/ardour-check/run.sh [BUILD_DIR]      (default: build)
#
# Needs the plug-ins built, and Ardour and JACK (bash scripts/install-deps.sh --ardour). Starts
# its own JACK server (dummy backend, 48 kHz, 256 frames; a 10 s client time-out, so that a busy
# machine does not drop Ardour from the graph) under a name of its own and stops it
# at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
here="tools/ardour-check"
artefacts="$(realpath "${1:-build}")/plugin/VelaReverb_artefacts/Release"

work=$(mktemp -d /tmp/vela-ardour.XXXXXX)
export HOME="$work/home" # Ardour's configuration and plug-in caches stay in here
export JACK_DEFAULT_SERVER="vela-ardour-check-$$"
export LV2_PATH="$artefacts/LV2"
export VST3_PATH="$HOME/.vst3"
mkdir -p "$VST3_PATH"
# Keep the build's times: Ardour takes a scan cache no newer than the module as out of date.
cp -a "$artefacts/VST3/Vela Reverb.vst3" "$VST3_PATH/"
mkdir -p "$HOME/.vst3/presets/Tarnwick"
cp -r "$(dirname "$artefacts")/../../presets/vst3/Tarnwick/Vela Reverb" "$HOME/.vst3/presets/Tarnwick/"

jackd -n "$JACK_DEFAULT_SERVER" -r -t 10000 -d dummy -r 48000 -p 256 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
trap 'kill "$jackd_pid" 2> /dev/null || true; wait "$jackd_pid" 2> /dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
for _ in $(seq 50); do
    jack_lsp > /dev/null 2>&1 && break
    sleep 0.1
done

# Ardour scans VST3 plug-ins in a helper process; do it up front, as its GUI would.
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$VST3_PATH/Vela Reverb.vst3" > "$work/scan.log" 2>&1

session="$work/session"
ardour() {
    # Only the script's own lines; Ardour's start-up and shutdown messages go to a log.
    ardour7-lua "$here/check.lua" "$session" "$1" > "$work/$1.log" 2>&1 || { cat "$work/$1.log"; exit 1; }
    grep -E '^(loaded|set|mode|echo|inactive|reopen|active|presets|preset|bypass) ' "$work/$1.log"
}

# The LV2 plug-in's own values, from the newest state Ardour stored for it in a session (the
# framework's base64: a byte count, a dot, then 6 bits a character, least significant first; the
# block starts with an 8-byte header).
plugin_state() {
    python3 - "$(ls -d "$1"/plugins/*/state* | sort -V | tail -1)/state.ttl" <<'EOF'
import re, sys
size, chars = re.search(r'StateString> "(\d+)\.([^"]+)"', open(sys.argv[1]).read()).groups()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = sum(alphabet.index(c) << (6 * i) for i, c in enumerate(chars))
xml = bits.to_bytes(len(chars) * 6 // 8 + 1, "little")[8:int(size)].decode()
value = lambda id: float(re.search(r'id="%s" value="([^"]+)"' % id, xml).group(1))
print("state   LV2  " + "".join(f"  {id}={value(id):g}" for id in ("mode", "size", "decay", "pre", "damp", "high", "mix"))
      + "   (the plug-in's own values)")
EOF
}


# The session is made with a copy of the LV2 bundle under its earlier names ("Vela Reverb.lv2",
# "libVela Reverb.so"), and reopened, like everything after, with the built vela-reverb.lv2 alone:
# Ardour finds the plug-in by its URI, so a session saved before the rename opens unchanged.
old_bundle="$work/lv2-old-names/Vela Reverb.lv2"
mkdir -p "$old_bundle"
cp "$artefacts/LV2/vela-reverb.lv2/"*.ttl "$old_bundle/"
cp "$artefacts/LV2/vela-reverb.lv2/vela-reverb.so" "$old_bundle/libVela Reverb.so"
sed -i 's|<vela-reverb\.so>|<libVela%20Reverb.so>|g' "$old_bundle/"*.ttl
grep -q 'libVela%20Reverb.so' "$old_bundle/manifest.ttl" || { echo "the old bundle's manifest names no library"; exit 1; }

echo "Ardour's controls (LV2: the ports' plain values; VST3: normalised 0..1)"
echo "  defaults: mode 2 (Hall), size 60, decay 2.8, pre 30, damp 45, high 8000, mix 100"
echo "  (VST3 normalised: mode 0.5, size 0.6, decay 0.581, pre 0.442, damp 0.45, high 0.595, mix 1)"
echo "  (created with the LV2 bundle named \"Vela Reverb.lv2\", reopened with vela-reverb.lv2)"
LV2_PATH="$(dirname "$old_bundle")" ardour create

# Ardour's Lua has no call that sets the session range, which the export renders: give the
# saved session one of 2 s (Ardour counts time in 1/282240000 s).
sed -i 's|<Locations/>|<Locations><Location id="1" name="session" start="a0" end="a564480000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>|' \
    "$session/vela.ardour"
ardour reopen

plugin_state "$session"

echo "An inactive LV2 track edited (decay 5, mix 40), saved, reopened and activated"
cp -r "$session" "$session-inactive"
main_session="$session"
session="$main_session-inactive"
ardour inactive
ardour reopen-inactive
plugin_state "$session"
session="$main_session"

# Ardour's bypass of the LV2 insert during the reverb's tail, recorded from the track's outputs
# with jack_rec once Ardour has made them (in a copy of the session, left unsaved).
echo "Ardour's bypass pressed 0.5 s after the burst starts and released 1 s later (LV2 track, Hall, decay 1 s, mix 100)"
cp -r "$session" "$session-bypass"
ardour7-lua "$here/check.lua" "$session-bypass" bypass > "$work/bypass.log" 2>&1 &
lua_pid=$!
ports=()
for _ in $(seq 150); do
    mapfile -t ports < <(jack_lsp | grep -E ':LV2/audio_out [12]$')
    [ "${#ports[@]}" -eq 2 ] && break
    sleep 0.1
done
[ "${#ports[@]}" -eq 2 ] || { cat "$work/bypass.log"; echo "no LV2 track outputs"; exit 1; }
jack_rec -f "$work/bypass.wav" -d 6 -b 32 "${ports[@]}" > "$work/jack_rec.log" 2>&1
wait "$lua_pid" || { cat "$work/bypass.log"; exit 1; }
(python3 - "$work/bypass.wav" <<'EOF'
import array, math, sys, wave
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), w.getnchannels()
samples = array.array("i", w.readframes(w.getnframes()))
frames = [max(abs(samples[i]), abs(samples[i + 1])) / 2**31 for i in range(0, len(samples) - 1, channels)]
onset = next(i for i, x in enumerate(frames) if x > 0.001) # the first sound: the reverb of the burst
def peak_db(start, end):
    peak = max(frames[onset + int(start * rate):onset + int(end * rate)], default=0)
    return f"{20 * math.log10(peak):.1f} dBFS" if peak > 0 else "silence"
# The presses land near 0.5 and 1.5 s after the burst starts (Ardour's transport and the script's
# timing move them by some milliseconds).
print(f"bypass  the tail before the press (0.35-0.45 s): {peak_db(0.35, 0.45)}; under the bypass (0.8-1.4 s): "
      f"{peak_db(0.8, 1.4)}; after the release (1.55-1.65 s): {peak_db(1.55, 1.65)}")
EOF
) | tee "$work/bypass.txt"
echo

echo "Factory presets in Ardour's preset lists (Cathedral: Hall, size 100, decay 6.5, pre 60, damp 60, high 7000, mix 30)"
ardour presets

ardour7-export -b 16 -o "$work/render.wav" "$session" vela > "$work/export.log" 2>&1 || { cat "$work/export.log"; exit 1; }
python3 - "$work/render.wav" <<'EOF'
import array, math, sys, wave
w = wave.open(sys.argv[1])
rate, channels = w.getframerate(), w.getnchannels()
samples = array.array("h", w.readframes(w.getnframes()))
def peak_db(start, end):
    part = samples[int(start * rate) * channels:int(end * rate) * channels]
    peak = max((abs(s) for s in part), default=0) / 32768
    return 20 * math.log10(peak) if peak > 0 else float("-inf")
print(f"ardour7-export: {w.getnframes() / rate:.2f} s, {channels} channels, {rate} Hz")
for start, end in ((0, 0.3), (0.3, 0.8), (0.8, 1.3), (1.3, 2.0)):
    print(f"  peak {start:.1f}-{end:.1f} s: {peak_db(start, end):6.1f} dBFS")
EOF

# What must hold, from the lines above.
failed=0
expect() { # expect FILE PATTERN WHAT
    grep -qE "$2" "$work/$1" || { echo "FAILED: $3"; failed=1; }
}
expect create.log '^mode +LV2 +mode=3 +size=80 +decay=8 +pre=0 +damp=0 +high=16000 ' "choosing Cloud through Ardour shows Cloud's presets in Ardour's LV2 controls"
expect create.log '^echo +LV2 +mode=3 +size=80 ' "size 50, then 80 again, lands in the LV2"
expect reopen.log '^reopen +LV2 +mode=3 +size=80 +decay=8 ' "the reopened session shows the saved values"
expect reopen-inactive.log '^active +LV2 .* decay=5 .* mix=40$' "edits on an inactive track are kept after reopening and activating"
expect bypass.txt 'after the release \(1\.55-1\.65 s\): (silence|-([6-9][0-9]|1[0-9][0-9])\.[0-9] dBFS)' "no old tail comes back when Ardour's bypass is released"
expect presets.log '^preset +LV2 +mode=2 +size=100 +decay=6\.5 +pre=60 +damp=60 +high=7000 +mix=30$' "the LV2 preset Cathedral loads from Ardour's list"
[ "$failed" -eq 0 ] && echo "All the checks above hold."
exit "$failed"
