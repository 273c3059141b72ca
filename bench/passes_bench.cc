// Throughput of every pass over the music-shaped songs of bench_song.h, of 16
// and 64 MiB, against a plain memcpy of the same bytes, in millions of
// Commands a second. A pass that is linear in the song's length takes four
// times as long on the larger song.
//
// The "delayed" song is the 64 MiB one with a wait on every Command, so that
// each Command is a cycle of its own: the worst case for a pass that works
// cycle by cycle. The "victoria" song is that real song (the longest we have)
// repeated to 64 MiB, read from $QB_SONGS_DIR or ../shared/songs; without it,
// "realshape" is the song generated in the shape of real ones.
//
// Usage: passes_bench [Google Benchmark flags]   (or: make bench)
// With --benchmark_repetitions=N the summary shows the median of N runs.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_song.h"
#include "files/song_file.h"
#include "passes/convert_rate.h"
#include "passes/fix_dro.h"
#include "passes/remove_dummy_commands.h"
#include "passes/remove_first_voice.h"
#include "passes/remove_in_one_walk.h"
#include "passes/remove_redundant_commands.h"
#include "passes/truncate.h"
#include "song/song.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kSmallSong = 16 * kMiB;
constexpr size_t kLargeSong = 64 * kMiB;
constexpr uint16_t kFromRate = 700;  // a .wlf song retimed for a .imf player
constexpr uint16_t kToRate = 560;

using Pass = std::function<void(Song&)>;

struct Shape {
  std::string name;  // "music/16MiB"
  Song song;
};

Shape MakeShape(const char* kind, size_t bytes, bool delayed) {
  Shape shape;
  shape.name = std::string(kind) + "/" + std::to_string(bytes / kMiB) + "MiB";
  shape.song.bytes = MakeBenchSong(bytes);
  if (delayed)
    shape.song.bytes = DelayEveryCommand(std::move(shape.song.bytes));
  return shape;
}

// The real song repeated to `bytes`, or the generated real shape when the
// song cannot be read.
Shape MakeRealShape(size_t bytes) {
  const char* dir = std::getenv("QB_SONGS_DIR");
  std::string path = std::string(dir != nullptr ? dir : "../shared/songs") +
                     "/victoria.wlf";
  Shape shape;
  SongRead read;
  if (LoadSong(shape.song, read, path.c_str()) == 0) {
    shape.name = "victoria/";
    shape.song.bytes = RepeatSong(shape.song.bytes, bytes);
  } else {
    std::printf("%s not found: timing the generated real shape instead\n",
                path.c_str());
    shape.name = "realshape/";
    shape.song.bytes = MakeRealShapedSong(bytes);
  }
  shape.name += std::to_string(bytes / kMiB) + "MiB";
  return shape;
}

// Keeps the middle half of the song's ticks: the skip records a quarter of
// the song in the shadow and the copy walks half of it.
Pass TruncateMiddle(const Song& song) {
  uint64_t length = SampleCount(song);
  uint32_t start = static_cast<uint32_t>(length / 4);
  uint32_t stop = static_cast<uint32_t>(length / 4 * 3);
  return [start, stop](Song& s) { Truncate(s, start, stop); };
}

void ReportCommands(benchmark::State& state, const Song& song) {
  state.counters["Commands"] =
      benchmark::Counter(static_cast<double>(song.CommandCount()),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * song.size()));
}

// Each run starts from a fresh copy of the song, made outside the timing.
void MeasurePass(benchmark::State& state, const Pass& pass, const Song& song) {
  Song work = song;
  for (auto _ : state) {
    state.PauseTiming();
    work.bytes.assign(song.bytes.begin(), song.bytes.end());
    state.ResumeTiming();
    pass(work);
    benchmark::DoNotOptimize(work.bytes.data());
  }
  ReportCommands(state, song);
  state.counters["size%"] = 100.0 * static_cast<double>(work.size()) /
                            static_cast<double>(song.size());
}

void MeasureMemcpy(benchmark::State& state, const Song& song) {
  std::vector<uint8_t> copy(song.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), song.bytes.data(), song.size());
    benchmark::ClobberMemory();
  }
  ReportCommands(state, song);
}

void Register(const std::string& passName, Pass pass, const Shape& shape) {
  const Song* song = &shape.song;
  std::string name = passName + "/" + shape.name;
  if (!pass) {
    benchmark::RegisterBenchmark(name.c_str(), [song](benchmark::State& state) {
      MeasureMemcpy(state, *song);
    })->Unit(benchmark::kMillisecond);
    return;
  }
  benchmark::RegisterBenchmark(name.c_str(), [pass,
                                              song](benchmark::State& state) {
    MeasurePass(state, pass, *song);
  })->Unit(benchmark::kMillisecond);
}

void RegisterAll(const Shape& shape, bool removalOnly) {
  Register("memcpy", nullptr, shape);
  if (!removalOnly) {
    Register("FixDro", FixDro, shape);
    Register("Truncate", TruncateMiddle(shape.song), shape);
    Register(
        "ConvertRate", [](Song& s) { ConvertRate(s, kFromRate, kToRate); },
        shape);
  }
  Register("RemoveFirstVoice", RemoveFirstVoice, shape);
  Register("RemoveDummyCommands", RemoveDummyCommands, shape);
  Register("RemoveRedundantCommands", RemoveRedundantCommands, shape);
  Register(
      "AllThreeInTurn",
      [](Song& s) {
        RemoveFirstVoice(s);
        RemoveDummyCommands(s);
        RemoveRedundantCommands(s);
      },
      shape);
  Register(
      "RemoveInOneWalk", [](Song& s) { RemoveInOneWalk(s); }, shape);
}

// The usual console output, then one table: per pass and song shape, the
// rate on the 16 and 64 MiB songs, each as a share of memcpy on the same
// song, and how much longer the larger song takes (4.00 when linear).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      bool median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !median) continue;
      auto rate = run.counters.find("Commands");
      if (rate == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (rates_.count(name) == 0) order_.push_back(name);
      // A median replaces the single runs it summarises.
      if (median || medians_.count(name) == 0)
        rates_[name] = rate->second / 1e6;
      if (median) medians_[name] = true;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf(
        "\n| pass | song | MCommands/s 16 MiB | of memcpy | "
        "MCommands/s 64 MiB | of memcpy | time 64 / 16 MiB |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::map<std::string, bool> done;
    for (const std::string& name : order_) {
      // name is pass/kind/size
      size_t first = name.find('/');
      size_t second = name.rfind('/');
      std::string pass = name.substr(0, first);
      std::string kind = name.substr(first + 1, second - first - 1);
      if (done[pass + kind]) continue;
      done[pass + kind] = true;
      PrintRow(pass, kind);
    }
  }

 private:
  double Rate(const std::string& pass, const std::string& kind, size_t mib) {
    auto found =
        rates_.find(pass + "/" + kind + "/" + std::to_string(mib) + "MiB");
    return found == rates_.end() ? 0.0 : found->second;
  }

  void PrintCell(double rate, double memcpyRate) {
    if (rate == 0) {
      std::printf(" - | - |");
      return;
    }
    std::printf(" %.0f | %.1f%% |", rate, 100.0 * rate / memcpyRate);
  }

  void PrintRow(const std::string& pass, const std::string& kind) {
    double small = Rate(pass, kind, kSmallSong / kMiB);
    double large = Rate(pass, kind, kLargeSong / kMiB);
    std::printf("| %s | %s |", pass.c_str(), kind.c_str());
    PrintCell(small, Rate("memcpy", kind, kSmallSong / kMiB));
    PrintCell(large, Rate("memcpy", kind, kLargeSong / kMiB));
    if (small > 0 && large > 0) {
      std::printf(" %.2f |\n", 4.0 * small / large);
    } else {
      std::printf(" - |\n");
    }
  }

  std::vector<std::string> order_;
  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Shape shapes[] = {MakeShape("music", kSmallSong, false),
                          MakeShape("music", kLargeSong, false),
                          MakeShape("delayed", kLargeSong, true),
                          MakeRealShape(kLargeSong)};
  RegisterAll(shapes[0], false);
  RegisterAll(shapes[1], false);
  RegisterAll(shapes[2], true);
  RegisterAll(shapes[3], true);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
