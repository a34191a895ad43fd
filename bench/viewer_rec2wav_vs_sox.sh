#!/bin/sh
# SPDX-License-Identifier: MIT
# rec2wav converting a one-hour speech-like recording against sox turning the same decoded
# samples from raw 8-bit into WAV; best of five runs each, and the peak memory of both.
# Usage: bench/viewer_rec2wav_vs_sox.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: viewer_rec2wav_vs_sox.sh BUILD_DIR [SECONDS]}
seconds=${2:-3600}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/viewer_make_recording" "$seconds" "$work/K5F93005.1" "$work/call.raw"

best() {  # best wall time in seconds of five runs of "$@"
  b=""
  for _ in 1 2 3 4 5; do
    /usr/bin/time -o "$work/time" -f %e "$@" >/dev/null 2>&1
    t=$(tail -n 1 "$work/time")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
peak_kb() {
  /usr/bin/time -o "$work/time" -f %M "$@" >/dev/null 2>&1
  tail -n 1 "$work/time"
}

export PC_DRIVES="C=$work"
rec2wav_s=$(best "$build/bin/rec2wav" -o "$work" "$work/K5F93005.1")
sox_s=$(best sox -t raw -r 7860 -e unsigned -b 8 -c 1 "$work/call.raw" "$work/sox.wav")
cmp -s "$work/K5F93005.1.wav" "$work/sox.wav" && same=identical || same=DIFFERENT
echo "recording: $(stat -c %s "$work/K5F93005.1") bytes, $(stat -c %s "$work/call.raw") samples"
echo "rec2wav ${rec2wav_s}s, peak $(peak_kb "$build/bin/rec2wav" -o "$work" "$work/K5F93005.1") KB"
echo "sox     ${sox_s}s, peak $(peak_kb sox -t raw -r 7860 -e unsigned -b 8 -c 1 "$work/call.raw" "$work/sox.wav") KB"
echo "outputs $same; ratio rec2wav/sox = $(echo "scale=3; $rec2wav_s / $sox_s" | bc)"
