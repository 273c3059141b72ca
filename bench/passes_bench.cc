// Throughput of the removal passes over a generated song of about 64 MiB,
// against a plain memcpy of the same bytes, in millions of Commands a second.
//
// The song is shaped like game music: per note a zero-delay run that sets
// the whole instrument again (values the registers already hold), clears and
// sets the frequency (a value overwritten within the instant) and turns the
// key off and on; between notes, volume slides of one delayed Command each.
// A second song in which every Command has a delay is a cycle per Command,
// the worst case for a pass that works cycle by cycle.
//
// Usage: passes_bench [Google Benchmark flags]   (or: make bench-passes)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_redundant_commands.h"
#include "song/song.h"

namespace {

constexpr size_t kSongBytes = size_t{64} << 20;
constexpr int kChannels = 9;
constexpr uint8_t kOperatorOffset[kChannels][2] = {
    {0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05}, {0x08, 0x0B}, {0x09, 0x0C},
    {0x0A, 0x0D}, {0x10, 0x13}, {0x11, 0x14}, {0x12, 0x15}};
constexpr uint8_t kOperatorGroups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
constexpr uint8_t kFrequencyLow = 0xA0;
constexpr uint8_t kKeyOn = 0xB0;
constexpr uint8_t kFeedback = 0xC0;
constexpr uint8_t kKeyOnBit = 0x20;
constexpr int kInstruments = 4;

// A fixed sequence, so that every run measures the same song.
struct Random {
  uint32_t state = 12345;
  uint32_t Next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  }
};

struct SongWriter {
  std::vector<uint8_t> bytes;
  bool Full() const { return bytes.size() + kCommandSize > kSongBytes; }
  void Write(uint8_t reg, uint8_t value, uint16_t delay = 0) {
    if (Full()) return;
    bytes.resize(bytes.size() + kCommandSize);
    WriteCommand(&bytes[bytes.size() - kCommandSize],
                 Command{reg, value, delay});
  }
  void Wait(uint16_t delay) {
    if (!bytes.empty()) SetDelay(&bytes[bytes.size() - kCommandSize], delay);
  }
};

void PlayNote(SongWriter& w, Random& random, int channel) {
  const uint8_t instrument = static_cast<uint8_t>(random.Next(kInstruments));
  for (uint8_t group : kOperatorGroups)
    for (uint8_t op : kOperatorOffset[channel])
      w.Write(static_cast<uint8_t>(group + op),
              static_cast<uint8_t>(instrument * 17 + group));
  const uint8_t ch = static_cast<uint8_t>(channel);
  w.Write(static_cast<uint8_t>(kFeedback + ch),
          static_cast<uint8_t>(instrument * 2));
  w.Write(static_cast<uint8_t>(kFrequencyLow + ch), 0x00);
  w.Write(static_cast<uint8_t>(kFrequencyLow + ch),
          static_cast<uint8_t>(random.Next(256)));
  const uint8_t block = static_cast<uint8_t>(random.Next(8) << 2 | 1);
  w.Write(static_cast<uint8_t>(kKeyOn + ch), block);
  w.Write(static_cast<uint8_t>(kKeyOn + ch),
          static_cast<uint8_t>(kKeyOnBit | block));
}

void SlideVolume(SongWriter& w, Random& random, int channel) {
  const uint8_t level =
      static_cast<uint8_t>(0x40 + kOperatorOffset[channel][1]);
  for (int step = 0, steps = 1 + static_cast<int>(random.Next(6)); step < steps;
       ++step)
    w.Write(level, static_cast<uint8_t>(random.Next(4)),
            static_cast<uint16_t>(1 + random.Next(8)));
}

Song MusicSong() {
  SongWriter w;
  w.bytes.reserve(kSongBytes);
  Random random;
  while (!w.Full()) {
    for (int notes = 1 + static_cast<int>(random.Next(3)); notes > 0; --notes)
      PlayNote(w, random, static_cast<int>(random.Next(kChannels)));
    w.Wait(static_cast<uint16_t>(1 + random.Next(120)));
    SlideVolume(w, random, static_cast<int>(random.Next(kChannels)));
  }
  Song song;
  song.bytes = std::move(w.bytes);
  return song;
}

Song EveryCommandDelayedSong() {
  SongWriter w;
  w.bytes.reserve(kSongBytes);
  Random random;
  while (!w.Full())
    w.Write(static_cast<uint8_t>(random.Next(256)),
            static_cast<uint8_t>(random.Next(4)),
            static_cast<uint16_t>(1 + random.Next(16)));
  Song song;
  song.bytes = std::move(w.bytes);
  return song;
}

void ReportCommands(benchmark::State& state, const Song& song) {
  state.counters["Commands"] =
      benchmark::Counter(static_cast<double>(song.CommandCount()),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * song.size()));
}

using Pass = size_t (*)(Song&);

// Each pass runs on a fresh copy of the song, made outside the timing.
void MeasurePass(benchmark::State& state, Pass pass, const Song& song) {
  Song work = song;
  size_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    work.bytes.assign(song.bytes.begin(), song.bytes.end());
    state.ResumeTiming();
    removed = pass(work);
    benchmark::DoNotOptimize(removed);
  }
  ReportCommands(state, song);
  state.counters["removed%"] =
      100.0 * static_cast<double>(removed) / static_cast<double>(song.size());
}

void MeasureMemcpy(benchmark::State& state, const Song& song) {
  std::vector<uint8_t> copy(song.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), song.bytes.data(), song.size());
    benchmark::ClobberMemory();
  }
  ReportCommands(state, song);
}

void Register(const char* name, Pass pass, const Song& song) {
  benchmark::RegisterBenchmark(name, [pass, &song](benchmark::State& state) {
    if (pass == nullptr) {
      MeasureMemcpy(state, song);
    } else {
      MeasurePass(state, pass, song);
    }
  })->Unit(benchmark::kMillisecond);
}

// The usual console table, then one line per benchmark in millions of
// Commands a second and as a share of memcpy over the same song.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto rate = run.counters.find("Commands");
      if (rate != run.counters.end())
        rates_.push_back({run.benchmark_name(), rate->second.value / 1e6});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    double memcpy_rate = 0;
    std::printf("\n%-44s %12s %10s\n", "benchmark", "MCommands/s", "of memcpy");
    for (const auto& [name, rate] : rates_) {
      if (name.rfind("memcpy/", 0) == 0) memcpy_rate = rate;
      std::printf("%-44s %12.1f %9.1f%%\n", name.c_str(), rate,
                  memcpy_rate > 0 ? 100.0 * rate / memcpy_rate : 0.0);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Song music = MusicSong();
  const Song delayed = EveryCommandDelayedSong();
  Register("memcpy/music", nullptr, music);
  Register("RemoveFirstVoice/music", RemoveFirstVoice, music);
  Register("RemoveDummyCommands/music", RemoveDummyCommands, music);
  Register("RemoveRedundantCommands/music", RemoveRedundantCommands, music);
  Register("memcpy/every_command_delayed", nullptr, delayed);
  Register("RemoveDummyCommands/every_command_delayed", RemoveDummyCommands,
           delayed);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
