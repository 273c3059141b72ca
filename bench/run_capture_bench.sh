#!/usr/bin/env bash
# Times the import of large captures: the data of a real DRO 2.0 and a real
# VGM capture repeated to 16 and 64 MiB (make_bench_capture), each imported
# with /keepall (reading and writing only) and with the default passes, the
# median of RUNS rounds after one unmeasured round; and the tool's peak
# memory. Linear import shows as 64 MiB taking four times as long as 16.
# Then the worst DRO 0.1 data for the search that decides each 01 byte
# (make_bench_capture MiB ambiguous OUT), at 16 and 64 MiB.
#
# Usage: bench/run_capture_bench.sh BUILD_DIR [RUNS]   (or: make bench)
set -euo pipefail
build=${1:?usage: run_capture_bench.sh BUILD_DIR [RUNS]}
runs=${2:-11}
top=$(cd "$(dirname "$0")/.." && pwd)
captures=${QB_CAPTURES_DIR:-$top/../shared/captures}
if [ ! -f "$captures/dro_v2.dro" ] || [ ! -f "$captures/YsBattle.vgm" ]; then
  echo "real captures not found in $captures; set QB_CAPTURES_DIR to time the import"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

time_us() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

median_ms() {
  printf '%s\n' "$@" | sort -n |
    awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}

printf '| capture | size | /keepall (ms) | default (ms) | MB/s /keepall | peak memory (MiB) |\n'
printf '|---|---|---|---|---|---|\n'
for source in dro_v2.dro YsBattle.vgm ambiguous; do
  for mib in 16 64; do
    capture="$work/big-$mib-$source"
    if [ "$source" = ambiguous ]; then
      "$build/make_bench_capture" "$mib" ambiguous "$capture"
    else
      "$build/make_bench_capture" "$mib" "$captures/$source" "$capture"
    fi
    keepall=() default=()
    for round in $(seq 0 "$runs"); do
      k=$(time_us "$build/quillbarrow" "$capture" "$work/out.imf" /keepall)
      d=$(time_us "$build/quillbarrow" "$capture" "$work/out.imf")
      if [ "$round" -gt 0 ]; then keepall+=("$k") default+=("$d"); fi
    done
    kib=$(/usr/bin/time -f '%M' "$build/quillbarrow" "$capture" "$work/out.imf" /keepall 2>&1 >/dev/null | tail -n 1)
    awk -v s="$source" -v m="$mib" -v k="$(median_ms "${keepall[@]}")" \
        -v d="$(median_ms "${default[@]}")" -v p="$kib" 'BEGIN {
      name = s == "ambiguous" ? "ambiguous DRO 0.1 bytes" : s " repeated"
      printf "| %s | %d MiB | %.1f | %.1f | %.0f | %.1f |\n",
             name, m, k, d, m * 1.048576 / (k / 1000), p / 1024 }'
  done
done
