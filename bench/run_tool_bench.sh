#!/usr/bin/env bash
# Times the whole tool with its default passes against a plain copy of the
# same file (dd, which really copies, unlike cp), and reports the tool's peak
# memory, on music-shaped songs of 16 and 64 MiB.
# Usage: bench/run_tool_bench.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?usage: run_tool_bench.sh BUILD_DIR [RUNS]}
runs=${2:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Median wall time in milliseconds of running "$@" $runs times.
median_ms() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(( (end - start) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]/1000}'
}

peak_kib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

printf '| song | tool (ms) | dd copy (ms) | tool / copy | peak memory (MiB) | song (MiB) | memory - song (MiB) |\n'
printf '|---|---|---|---|---|---|---|\n'
for mib in 16 64; do
  song="$work/song$mib.imf"
  "$build/make_bench_song" "$mib" "$song"
  tool_ms=$(median_ms "$build/quillbarrow" "$song" "$work/out.imf")
  copy_ms=$(median_ms dd if="$song" of="$work/copy.imf" bs=1M)
  kib=$(peak_kib "$build/quillbarrow" "$song" "$work/out.imf")
  awk -v m="$mib" -v t="$tool_ms" -v c="$copy_ms" -v k="$kib" 'BEGIN {
    printf "| %d MiB | %.1f | %.1f | %.2f | %.1f | %d | %.1f |\n", m, t, c, t / c, k / 1024, m, k / 1024 - m }'
done
