#include "tests/adplug/capture_player.h"

#include <adplug/dro.h>
#include <adplug/dro2.h>
#include <adplug/raw.h>
#include <adplug/vgm.h>

#include <cmath>
#include <memory>
#include <new>

#include "tests/adplug/recording_opl.h"

namespace {

constexpr unsigned kMillisecondsPerSecond = 1000;
constexpr unsigned kTimerHz = 1193180;  // the PC timer that paces RAW ticks
constexpr unsigned kVgmSampleRate = 44100;

// A player that runs past this many updates has lost its end; the longest
// capture here, a RAW file ticking at 70 Hz, needs some tens of thousands.
constexpr size_t kMaxUpdates = size_t{1} << 24;

// How far a refresh period may lie from a whole number of units, relative to
// it: the players return their refresh rate in single precision, and two
// whole periods of up to 2^16 units lie 1.5e-5 apart.
constexpr double kPeriodTolerance = 1e-6;

// AdPlug's VGM player, at the end of the data, jumps to the loop point and
// plays on to its first wait within the song's last update. An import plays
// the data once, so the loop is taken away once the file is loaded.
class VgmPlayedOnce : public CvgmPlayer {
 public:
  using CvgmPlayer::CvgmPlayer;
  static CPlayer* Create(Copl* opl) { return new VgmPlayedOnce(opl); }
  bool load(const std::string& name, const CFileProvider& fp) override {
    if (!CvgmPlayer::load(name, fp)) return false;
    loop_ofs = kNoLoop;
    return true;
  }

 private:
  static constexpr int kNoLoop = -1;  // the player loops at offsets >= 0
};

// The chip a capture plays on. AdPlug's RAW player rewinds when it reaches
// the end mark, within the song's last update: it resets the chip and sets
// it up again, which is no longer the capture, so nothing after a reset
// during play is recorded.
class CaptureOpl : public RecordingOpl {
 public:
  void init() override {
    if (playing_)
      rewound_ = true;
    else
      RecordingOpl::init();
  }
  void write(int reg, int val) override {
    if (!rewound_) RecordingOpl::write(reg, val);
  }
  void StartPlaying() { playing_ = true; }

 private:
  bool playing_ = false;
  bool rewound_ = false;
};

struct CapturePlayer {
  CPlayer* (*factory)(Copl*);
  unsigned units;  // the form's time units per second
};

// In the order they are tried; each loader refuses every other form.
const CapturePlayer kCapturePlayers[] = {
    {Cdro2Player::factory, kMillisecondsPerSecond},
    {CdroPlayer::factory, kMillisecondsPerSecond},
    {CrawPlayer::factory, kTimerHz},
    {VgmPlayedOnce::Create, kVgmSampleRate},
};

// The player's next refresh period in `units`, or 0 when it is not a whole
// positive number of them.
uint64_t PeriodIn(CPlayer& player, unsigned units) {
  double period = units / static_cast<double>(player.getrefresh());
  double whole = std::round(period);
  if (!(whole >= 1) || std::fabs(period - whole) > whole * kPeriodTolerance)
    return 0;
  return static_cast<uint64_t>(whole);
}

std::string Play(CPlayer& player, CaptureOpl& opl, unsigned units,
                 Timeline& timeline) {
  timeline.rate = units;
  timeline.initial = opl.state;
  opl.TakeInstant(0);
  opl.StartPlaying();
  uint64_t time = 0;
  for (size_t updates = 0; updates < kMaxUpdates; ++updates) {
    bool more = player.update();
    if (opl.written.any()) timeline.instants.push_back(opl.TakeInstant(time));
    if (!more) {
      timeline.length = time;
      return "";
    }
    uint64_t period = PeriodIn(player, units);
    if (period == 0)
      return "AdPlug asked for a refresh of " +
             std::to_string(player.getrefresh()) + " Hz at unit " +
             std::to_string(time) + ", not a whole number of units";
    time += period;
  }
  return "it did not end within " + std::to_string(kMaxUpdates) + " updates";
}

}  // namespace

std::string RecordCaptureTimeline(const std::vector<uint8_t>& file,
                                  const std::string& name, Timeline& timeline) {
  timeline = Timeline{};
  try {
    MemoryFile provider(file);
    for (const CapturePlayer& form : kCapturePlayers) {
      CaptureOpl opl;
      std::unique_ptr<CPlayer> player(form.factory(&opl));
      if (player->load(name, provider))
        return Play(*player, opl, form.units, timeline);
    }
    return "none of AdPlug's capture players loads it";
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}
