#!/usr/bin/env bash
# Times the whole tool against a plain copy of the same file and reports the
# tool's peak memory, on two shapes of plain song: the music-shaped song of
# bench_song.h (16 and 64 MiB), and a real song, victoria.wlf (the longest we
# have), repeated to 64 MiB. Without the real songs folder the second is the
# song generated in the shape of real ones ("real shape" in the tables).
#
# The copy is dd with 1 MiB blocks, which really reads and writes every byte
# (cp may clone the blocks instead), once as it is and once with
# conv=fsync: the tool flushes its output to the disk before it replaces the
# old one, and the flushing copy pays for the same durability. Each round
# runs, one after the other, the tool with its default passes, the tool with
# /keepall (loading and writing only) and both copies, so that a machine
# busy for a while slows all four alike; the table shows the median of the
# rounds, and the spread of the tool's and the flushing copy's times (the
# middle half of the rounds, as a share of the median) says how steady the
# machine was. Two ways of writing:
#   replaced  the output exists from the round before; both replace it
#             (the tool by a rename, dd by truncating it);
#   new       the output is removed and `sync` run before each command, so
#             that no earlier write is still being flushed meanwhile.
# Peak memory is the largest resident set reported by /usr/bin/time.
#
# Usage: bench/run_tool_bench.sh BUILD_DIR [RUNS]   (or: make bench)
# The real songs are read from $QB_SONGS_DIR, by default ../shared/songs.
set -euo pipefail
build=${1:?usage: run_tool_bench.sh BUILD_DIR [RUNS]}
runs=${2:-11}
songs_dir=${QB_SONGS_DIR:-../shared/songs}
real_song=$songs_dir/victoria.wlf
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

# The microsecond figures given, sorted, one a line.
sorted() {
  printf '%s\n' "$@" | sort -n
}

# Median, in milliseconds, of the microsecond figures given.
median_ms() {
  sorted "$@" | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}

# The middle half of the figures given (third quartile less first), as a
# percentage of their median.
spread_pct() {
  sorted "$@" | awk '{a[NR] = $1} END {
    q1 = a[int((NR + 3) / 4)]; q3 = a[int((3 * NR + 3) / 4)]
    printf "%.0f", 100 * (q3 - q1) / a[int((NR + 1) / 2)] }'
}

peak_kib() {
  /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1
}

# One table row: the medians of $runs rounds, after one unmeasured round
# that brings the song, the outputs and the binaries into the page cache.
time_row() {
  local name=$1 way=$2 song=$3 tool=() keepall=() copy=() synced=() t k c f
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
  awk -v n="$name" -v w="$way" -v t="$(median_ms "${tool[@]}")" \
      -v k="$(median_ms "${keepall[@]}")" -v c="$(median_ms "${copy[@]}")" \
      -v f="$(median_ms "${synced[@]}")" \
      -v st="$(spread_pct "${tool[@]}")" -v sf="$(spread_pct "${synced[@]}")" 'BEGIN {
    printf "| %s | %s | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %d%% / %d%% |\n",
           n, w, t, k, c, f, t / f, k / f, st, sf }'
}

# Writes the song of one row: "music" or "real" of $mib MiB.
make_song() {
  local kind=$1 mib=$2 song=$3
  if [ "$kind" = music ]; then
    "$build/make_bench_song" "$mib" "$song"
  elif [ -f "$real_song" ]; then
    "$build/make_bench_song" "$mib" "$song" "$real_song"
  else
    "$build/make_bench_song" "$mib" "$song" real
  fi
}

song_name() {
  local kind=$1 mib=$2
  if [ "$kind" = music ]; then
    echo "music $mib MiB"
  elif [ -f "$real_song" ]; then
    echo "victoria.wlf $mib MiB"
  else
    echo "real shape $mib MiB"
  fi
}

cpu=$(awk -F': ' '/^model name/ {print $2; exit}' /proc/cpuinfo 2>/dev/null || true)
printf 'Machine: %s, %s cores, %s %s; load average %s at the start.\n' \
  "${cpu:-unknown processor}" "$(nproc)" "$(uname -s)" "$(uname -r)" \
  "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
printf 'Other work on the machine slows the rounds it meets: compare figures of one run.\n'
printf 'The copies: dd bs=1M, and dd bs=1M conv=fsync.\n\n'

memory_rows=()
printf '| song | output | tool (ms) | tool /keepall (ms) | dd copy (ms) | dd conv=fsync (ms) | tool / fsync copy | /keepall / fsync copy | spread tool / fsync copy |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'
for shape in "music 16" "music 64" "real 64"; do
  read -r kind mib <<<"$shape"
  song="$work/$kind$mib.imf"
  name=$(song_name "$kind" "$mib")
  make_song "$kind" "$mib" "$song"
  fresh=0 time_row "$name" replaced "$song"
  fresh=1 time_row "$name" new "$song"
  kib=$(peak_kib "$build/quillbarrow" "$song" "$work/out.imf")
  memory_rows+=("$(awk -v n="$name" -v m="$mib" -v p="$kib" 'BEGIN {
    printf "| %s | %d | %.1f |", n, m, p / 1024 }')")
  rm -f "$song"
done
printf '\n| song | song (MiB) | peak memory, default run (MiB) |\n|---|---|---|\n'
printf '%s\n' "${memory_rows[@]}"
printf '\nLoad average %s at the end.\n' "$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
