#!/usr/bin/env bash
# The pitch tracker's accuracy beside Praat's autocorrelation pitch and aubio's
# YIN variants on the same files in the same run, and the intonation
# sub-score's discrimination of melodies. Installs praat and aubio-tools (only
# this script needs them). Usage: bench/prosody/run-measure.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build}"
out="${2:-$build/prosody-measure}"
tool="$build/bench/prosody_measure"
[ -x "$tool" ] || { echo "build $tool first (cmake --build $build --target prosody_measure)" >&2; exit 1; }

missing=()
command -v praat >/dev/null || missing+=(praat)
command -v aubiopitch >/dev/null || missing+=(aubio-tools)
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

rm -rf "$out"; mkdir -p "$out"
"$tool" generate "$out"
praat --run "$here/pitch.praat" "$out" 75 500
for f in "$out"/*.wav; do
  for m in yin yinfft; do
    # 10 ms hop at 11025 Hz; aubio reports 0 Hz for frames below its silence gate.
    aubiopitch -i "$f" -r 11025 -B 512 -H 110 -p "$m" -u Hz -s -50 >"${f%.wav}.$m"
  done
done
echo "## pitch accuracy"
"$tool" evaluate "$out"
echo
echo "## melody discrimination"
"$tool" discriminate "$out/discrimination"
