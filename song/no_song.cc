/*
 * Cuts the input to whole Commands, counts text bytes and absent registers over the same range,
 * and lets the text sign win when both hold.
 */
#include "song/no_song.h"

#include <algorithm>

#include "song/opl2.h"
#include "song/song.h"

namespace {

constexpr size_t kTextPercent = 90;
constexpr size_t kAbsentQuarter = 4;  // more than 1 in this many Commands

bool IsTextByte(uint8_t b) {
  return (b >= ' ' && b <= '~') || b == '\t' || b == '\n' || b == '\r';
}

}  // namespace

NoSongVerdict JudgeSong(const uint8_t* data, size_t size) {
  NoSongVerdict verdict;
  size = std::min(size, kNoSongTestBytes);
  size -= size % kCommandSize;
  verdict.commands = size / kCommandSize;
  // Without this return, empty input would count as text, since 0 >= 0.
  if (verdict.commands == 0) return verdict;
  size_t text = 0;
  for (size_t i = 0; i < size; ++i) text += IsTextByte(data[i]);
  for (size_t i = 0; i < size; i += kCommandSize)
    verdict.absent += data[i] != 0 && !IsOpl2Register(data[i]);
  // Of 40 bytes, 36 text bytes are enough (3600 >= 3600), 35 are not.
  if (text * 100 >= size * kTextPercent)
    verdict.sign = NoSongSign::kText;
  else if (verdict.absent * kAbsentQuarter > verdict.commands)
    verdict.sign = NoSongSign::kAbsentRegisters;
  return verdict;
}
