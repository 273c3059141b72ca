#include "cli/options.h"

#include <cstdio>
#include <limits>

#include "cli/messages.h"
#include "io/printable_path.h"

namespace {

constexpr int kFirstOption = 3;  // program, input path, output path
constexpr int32_t kMaxRate = 65535;

// Each handler gets the option's arguments and returns whether they are
// good; when not, it has printed the error, and the exit status is 1.
using Handler = bool (*)(char** args, Options& options);

template <RemovalStepId step>
bool Keep(char**, Options& o) {
  o.kept.set(step);
  return true;
}
bool KeepAll(char**, Options& o) {
  o.kept.set();
  return true;
}
bool SetChunk(char**, Options& o) {
  o.format = FormatChunk;
  return true;
}
bool SetPlain(char**, Options& o) {
  o.format = FormatPlain;
  return true;
}
bool SetFixDro(char**, Options& o) {
  o.fixDro = true;
  return true;
}

bool SetZrt(char** args, Options& options) {
  uint16_t rate = static_cast<uint16_t>(ParseNumber(args[0]));
  if (rate == 0) {
    std::printf(kMsgInvalidZrtRate);
    return false;
  }
  options.format = FormatZrt;
  options.zrtRate = rate;
  return true;
}

// Rates are 16-bit in the passes, so both ends of the range are checked here.
bool CheckRate(int32_t rate, const char* name) {
  if (rate <= 0) {
    std::printf(kMsgRateNotPositive, name);
    return false;
  }
  if (rate > kMaxRate) {
    std::printf(kMsgRateTooHigh, name);
    return false;
  }
  return true;
}

bool SetImportRate(char** args, Options& options) {
  int32_t rate = ParseNumber(args[0]);
  if (!CheckRate(rate, "rate")) return false;
  options.importRate = static_cast<uint16_t>(rate);
  return true;
}

bool SetConvert(char** args, Options& options) {
  options.fromRate = ParseNumber(args[0]);
  if (!CheckRate(options.fromRate, "fromRate")) return false;
  options.toRate = ParseNumber(args[1]);
  if (!CheckRate(options.toRate, "toRate")) return false;
  options.convert = true;
  return true;
}

bool SetTruncate(char** args, Options& options) {
  // Compared unsigned, so a negative number counts as huge.
  options.startSample = static_cast<uint32_t>(ParseNumber(args[0]));
  options.stopSample = static_cast<uint32_t>(ParseNumber(args[1]));
  if (options.startSample >= options.stopSample) {
    std::printf(kMsgStopNotAfterStart);
    return false;
  }
  options.truncate = true;
  return true;
}

// Song numbers and chunks are whole decimal numbers, nothing else: a song
// picked by a typing slip would be overwritten. Any other text is a name.
bool ParseIndex(const char* text, uint32_t& number) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return false;
  }
  number = static_cast<uint32_t>(value);
  return true;
}

// A number or c<chunk>, whole; anything else is a song's name, which picks
// a song only where one is named so.
SongPick PickOf(const char* text) {
  bool chunk = text[0] == 'c' || text[0] == 'C';
  SongPick pick;
  if (ParseIndex(chunk ? text + 1 : text, pick.number))
    pick.kind = chunk ? SongPick::kChunk : SongPick::kSong;
  else
    pick = SongPick{SongPick::kName, 0, text};
  return pick;
}

bool SetSong(char** args, Options& options) {
  const char* text = args[0];
  if (EqualsIgnoringCase(text, "all")) {
    options.song = SongPick{SongPick::kAll, 0, ""};
    return true;
  }
  if (*text == '\0') {
    std::printf(kMsgBadSongPick);
    return false;
  }
  options.song = PickOf(text);
  return true;
}

bool SetSlot(char** args, Options& options) {
  const char* text = args[0];
  if (*text == '\0' || EqualsIgnoringCase(text, "all")) {
    std::printf(kMsgBadSlotPick, PrintablePath(text).c_str());
    return false;
  }
  options.slot = PickOf(text);
  return true;
}

bool SetForce(char**, Options& o) {
  o.force = true;
  return true;
}

bool SetKeepRate(char**, Options& o) {
  o.keepRate = true;
  return true;
}

bool SetBank(char** args, Options& options) {
  options.bankPath = args[0];
  return true;
}

bool SetList(char**, Options& o) {
  o.list = true;
  return true;
}
bool SetDryRun(char**, Options& o) {
  o.dryRun = true;
  return true;
}
bool SetQuiet(char**, Options& o) {
  o.quiet = true;
  return true;
}
bool SetExternal(char**, Options& o) {
  o.external = true;
  return true;
}

constexpr char kListOption[] = "/list";
constexpr char kQuietOption[] = "/quiet";

struct OptionEntry {
  const char* name;
  int argCount;
  const char* missingArgs;  // printed when fewer than argCount follow
  Handler handle;
};

// Matched in this order; the first match acts.
const OptionEntry kOptionTable[] = {
    {"/keepdummy", 0, nullptr, Keep<kRemoveDummy>},
    {"/keepredundant", 0, nullptr, Keep<kRemoveRedundant>},
    {"/keepfirst", 0, nullptr, Keep<kRemoveFirstVoice>},
    {"/keepall", 0, nullptr, KeepAll},
    {"/zrt", 1, kMsgZrtNeedsRate, SetZrt},
    {"/chunk", 0, nullptr, SetChunk},
    {"/nochunk", 0, nullptr, SetPlain},
    {"/fixdro", 0, nullptr, SetFixDro},
    {"/convert", 2, kMsgConvertNeedsRates, SetConvert},
    {"/truncate", 2, kMsgTruncateNeedsSamples, SetTruncate},
    {"/rate", 1, kMsgRateNeedsHz, SetImportRate},
    {"/song", 1, kMsgSongNeedsPick, SetSong},
    {"/to", 1, kMsgSlotNeedsPick, SetSlot},
    {"/bank", 1, kMsgBankNeedsFile, SetBank},
    {kListOption, 0, nullptr, SetList},
    {"/force", 0, nullptr, SetForce},
    {"/keeprate", 0, nullptr, SetKeepRate},
    {"/dryrun", 0, nullptr, SetDryRun},
    {kQuietOption, 0, nullptr, SetQuiet},
    {"/external", 0, nullptr, SetExternal},
};

// What no single option tells: options that do not go together.
int CheckCombination(const Options& options) {
  if (options.list && options.outPath != nullptr) {
    std::printf(kMsgListTakesNoOutput, ProgramName().c_str());
    return 1;
  }
  if (options.list && options.song.kind != SongPick::kNone) {
    std::printf(kMsgListTakesNoSong, ProgramName().c_str(),
                PrintablePath(options.inPath).c_str());
    return 1;
  }
  if (options.slot.kind != SongPick::kNone &&
      options.song.kind == SongPick::kAll) {
    std::printf(kMsgSlotWithEverySong);
    return 1;
  }
  return kGoOn;
}

const OptionEntry* FindOption(const char* arg) {
  for (const OptionEntry& entry : kOptionTable)
    if (EqualsIgnoringCase(arg, entry.name)) return &entry;
  return nullptr;
}

}  // namespace

int32_t ParseNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Accumulate away from zero on the side of the sign, stopping at the limit.
  constexpr int64_t kLimitHigh = std::numeric_limits<int32_t>::max();
  constexpr int64_t kLimitLow = std::numeric_limits<int32_t>::min();
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    int digit = *p - '0';
    value = negative ? value * 10 - digit : value * 10 + digit;
    if (value > kLimitHigh) value = kLimitHigh;
    if (value < kLimitLow) value = kLimitLow;
  }
  return static_cast<int32_t>(value);
}

bool AsksQuiet(int argc, char** argv) {
  for (int i = kFirstOption; i < argc; ++i) {
    const OptionEntry* entry = FindOption(argv[i]);
    if (entry == nullptr) return false;
    if (entry->handle == SetQuiet) return true;
    i += entry->argCount;
  }
  return false;
}

std::vector<OptionSignature> AcceptedOptions() {
  std::vector<OptionSignature> signatures;
  for (const OptionEntry& entry : kOptionTable)
    signatures.push_back({entry.name, entry.argCount});
  return signatures;
}

int ParseOptions(int argc, char** argv, Options& options) {
  if (argc < kFirstOption) {
    std::fputs(kMsgUsage, stdout);
    return 0;
  }
  options.inPath = argv[1];
  options.outPath = argv[2];
  // A listing writes nothing, so "/list" stands where the output would; in
  // front of the archive, where a user may well type it, it acts the same.
  if (EqualsIgnoringCase(argv[1], kListOption)) {
    options.inPath = argv[2];
    options.outPath = nullptr;
    options.list = true;
  } else if (EqualsIgnoringCase(argv[2], kListOption)) {
    options.outPath = nullptr;
    options.list = true;
  }
  for (int i = kFirstOption; i < argc; ++i) {
    const OptionEntry* entry = FindOption(argv[i]);
    if (entry == nullptr) {
      std::printf(kMsgUnhandledOption, PrintablePath(argv[i]).c_str());
      return 1;
    }
    if (argc - 1 - i < entry->argCount) {
      std::fputs(entry->missingArgs, stdout);
      return 1;
    }
    if (!entry->handle(argv + i + 1, options)) return 1;
    i += entry->argCount;
  }
  return CheckCombination(options);
}
