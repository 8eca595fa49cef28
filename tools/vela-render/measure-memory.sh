#!/usr/bin/env bash
# Peak memory of vela-render against the length of its input: renders stereo 48 kHz files of
# 1, 10 and 60 minutes (16-bit noise, made here) to 32-bit float, and to standard output, and
# prints the largest resident set size of each run. A streaming render stays flat.
#   bash tools/vela-render/measure-memory.sh [build/tools/vela-render] [minutes...]
set -euo pipefail
render="${1:-build/tools/vela-render}"
shift $(($# > 0 ? 1 : 0))
minutes=("$@")
[ "${#minutes[@]}" -gt 0 ] || minutes=(1 10 60)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A canonical 44-byte WAV header, then the noise.
le32() { printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
make_input() {
    local bytes=$(($1 * 60 * 48000 * 4))
    { printf "RIFF"; le32 $((bytes + 36)); printf "WAVEfmt "; le32 16
      printf "\x01\x00\x02\x00"; le32 48000; le32 192000; printf "\x04\x00\x10\x00"
      printf "data"; le32 "$bytes"
      head -c "$bytes" /dev/urandom; } > "$2"
}

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }'; }

printf "%-8s %18s %22s\n" "minutes" "file to file (MB)" "stdin to stdout (MB)"
for m in "${minutes[@]}"; do
    make_input "$m" "$work/in.wav"
    file_kb=$(peak_kb "$render" "$work/in.wav" -o "$work/out.wav" --quiet out=-12)
    pipe_kb=$(peak_kb bash -c "cat '$work/in.wav' | '$render' - -o - --quiet out=-12")
    awk -v m="$m" -v f="$file_kb" -v p="$pipe_kb" 'BEGIN { printf "%-8s %18.1f %22.1f\n", m, f / 1024, p / 1024 }'
    rm -f "$work/in.wav" "$work/out.wav"
done
