#!/usr/bin/env bash
# Times the whole tool against a plain copy of the same file, on music-shaped
# plain songs of 16 and 64 MiB, and reports the tool's peak memory.
#
# The copy is dd with 1 MiB blocks, which really reads and writes every byte
# (cp may clone the blocks instead), once as it is and once with
# conv=fsync: the tool flushes its output to the disk before it replaces the
# old one, and the flushing copy pays for the same durability. Each round
# runs, one after the other, the tool with its default passes, the tool with
# /keepall (loading and writing only) and both copies, so that a machine
# busy for a while slows all four alike; the table shows the median of the
# rounds. Two ways of writing:
#   replaced  the output exists from the round before; both replace it
#             (the tool by a rename, dd by truncating it);
#   new       the output is removed and `sync` run before each command, so
#             that no earlier write is still being flushed meanwhile.
# Peak memory is the largest resident set reported by /usr/bin/time.
#
# Usage: bench/run_tool_bench.sh BUILD_DIR [RUNS]   (or: make bench)
set -euo pipefail
build=${1:?usage: run_tool_bench.sh BUILD_DIR [RUNS]}
runs=${2:-11}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall time of running "$@" once, in microseconds; with fresh=1 the file
# named by $output is removed and the disks synced first, untimed.
time_us() {
  if [ "$fresh" = 1 ]; then
    rm -f "$output"
    sync
  fi
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

# Median, in milliseconds, of the microsecond figures given.
median_ms() {
  printf '%s\n' "$@" | sort -n |
    awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}

peak_kib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

# One table row: the medians of $runs rounds, after one unmeasured round
# that brings the song, the outputs and the binaries into the page cache.
time_row() {
  local mib=$1 way=$2 song=$3 tool=() keepall=() copy=() synced=() t k c f
  for round in $(seq 0 "$runs"); do
    output="$work/out.imf"
    t=$(time_us "$build/quillbarrow" "$song" "$output")
    k=$(time_us "$build/quillbarrow" "$song" "$output" /keepall)
    output="$work/copy.imf"
    c=$(time_us dd if="$song" of="$output" bs=1M)
    f=$(time_us dd if="$song" of="$output" bs=1M conv=fsync)
    if [ "$round" -gt 0 ]; then
      tool+=("$t") keepall+=("$k") copy+=("$c") synced+=("$f")
    fi
  done
  awk -v m="$mib" -v w="$way" -v t="$(median_ms "${tool[@]}")" \
      -v k="$(median_ms "${keepall[@]}")" -v c="$(median_ms "${copy[@]}")" \
      -v f="$(median_ms "${synced[@]}")" 'BEGIN {
    printf "| %d MiB | %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f |\n",
           m, w, t, k, c, f, t / f, k / f }'
}

memory_rows=()
printf '| song | output | tool (ms) | tool /keepall (ms) | dd copy (ms) | dd conv=fsync (ms) | tool / fsync copy | /keepall / fsync copy |\n'
printf '|---|---|---|---|---|---|---|---|\n'
for mib in 16 64; do
  song="$work/song$mib.imf"
  "$build/make_bench_song" "$mib" "$song"
  fresh=0 time_row "$mib" replaced "$song"
  fresh=1 time_row "$mib" new "$song"
  kib=$(peak_kib "$build/quillbarrow" "$song" "$work/out.imf")
  memory_rows+=("$(awk -v m="$mib" -v p="$kib" 'BEGIN {
    printf "| %d MiB | %.1f | %.1f |", m, p / 1024, p / 1024 - m }')")
done
printf '\n| song | peak memory (MiB) | memory - song (MiB) |\n|---|---|---|\n'
printf '%s\n' "${memory_rows[@]}"
