#!/usr/bin/env bash
# Times the MIDI import against the DRO import of the same size: a dense
# MIDI file (make_bench_midi: four-note chords on eight channels in running
# status) and the data of a real DRO 2.0 capture repeated (make_bench_capture),
# both 64 MiB, imported with /keepall side by side, the median of RUNS rounds
# after one unmeasured round; and the tool's peak memory for each.
#
# Usage: bench/run_midi_bench.sh BUILD_DIR [RUNS]   (or: make bench-midi)
set -euo pipefail
build=${1:?usage: run_midi_bench.sh BUILD_DIR [RUNS]}
runs=${2:-5}
top=$(cd "$(dirname "$0")/.." && pwd)
captures=${QB_CAPTURES_DIR:-$top/../shared/captures}
if [ ! -f "$captures/dro_v2.dro" ]; then
  echo "real captures not found in $captures; set QB_CAPTURES_DIR to time the import"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_bench_midi" 64 "$work/big.mid"
"$build/make_bench_capture" 64 "$captures/dro_v2.dro" "$work/big.dro"

median_ms() {
  local input=$1 times=() i start end
  "$build/quillbarrow" "$input" "$work/out.imf" /keepall >/dev/null
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$build/quillbarrow" "$input" "$work/out.imf" /keepall >/dev/null
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

peak_mib() {
  /usr/bin/time -f %M "$build/quillbarrow" "$1" "$work/out.imf" /keepall 2>&1 >/dev/null |
    tail -1 | awk '{printf "%.0f", $1 / 1024}'
}

midi=$(median_ms "$work/big.mid")
dro=$(median_ms "$work/big.dro")
printf '| input (64 MiB) | /keepall (ms) | peak memory (MiB) |\n|---|---|---|\n'
printf '| dense MIDI | %s | %s |\n' "$midi" "$(peak_mib "$work/big.mid")"
printf '| DRO 2.0 | %s | %s |\n' "$dro" "$(peak_mib "$work/big.dro")"
awk -v m="$midi" -v d="$dro" 'BEGIN {printf "MIDI / DRO: %.2f (target: at most 2)\n", m / d}'
