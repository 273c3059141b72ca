/*
 * Checks RemoveFirstVoice on a table of small songs, each paired with the song it should leave and
 * the bytes it should report. The rows cover which registers go and where the wait of a dropped
 * Command ends up: on the last kept Command, in a filler, or nowhere.
 */
#include "passes/remove_first_voice.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_util.h"

TEST(RemoveFirstVoiceTest, DropsTheFirstChannelAndKeepsTheTiming) {
  // A row holds its name, the song, the expected result and the bytes removed, 4 for each Command
  // fewer. In the overflow row 65000 + 600 passes 65535, so a filler takes the 600 and then the 7,
  // giving 607; four Commands become three, hence 4.
  const std::vector<RemovalCase> cases = {
      {"dropped waits go to the last kept Command",
       {{0x21, 0x01, 2}, {0x20, 0x01, 3}, {0xA0, 0x44, 1}},
       {{0x21, 0x01, 6}},
       8},
      {"waits dropped before anything is kept are gone",
       {{0xB0, 0x20, 10}, {0xA0, 0x20, 0}, {0xB1, 0x20, 4}},
       {{0xB1, 0x20, 4}},
       8},
      {"the other channels, the rhythm and the global registers stay",
       {{0x00, 0x00, 0}, {0x01, 0x20, 0}, {0x08, 0x40, 0}, {0x21, 1, 0},
        {0x22, 1, 0},    {0x24, 1, 0},    {0x25, 1, 0},    {0x41, 1, 0},
        {0x44, 1, 0},    {0x61, 1, 0},    {0x64, 1, 0},    {0x81, 1, 0},
        {0x84, 1, 0},    {0xA1, 1, 0},    {0xB1, 1, 0},    {0xB8, 1, 0},
        {0xBD, 0x20, 0}, {0xC1, 1, 0},    {0xE1, 1, 0},    {0xE4, 1, 3}},
       {{0x00, 0x00, 0}, {0x01, 0x20, 0}, {0x08, 0x40, 0}, {0x21, 1, 0},
        {0x22, 1, 0},    {0x24, 1, 0},    {0x25, 1, 0},    {0x41, 1, 0},
        {0x44, 1, 0},    {0x61, 1, 0},    {0x64, 1, 0},    {0x81, 1, 0},
        {0x84, 1, 0},    {0xA1, 1, 0},    {0xB1, 1, 0},    {0xB8, 1, 0},
        {0xBD, 0x20, 0}, {0xC1, 1, 0},    {0xE1, 1, 0},    {0xE4, 1, 3}},
       0},
      {"a song of the first channel only, all 13 registers, becomes empty",
       {{0x20, 1, 1},
        {0x23, 1, 1},
        {0x40, 1, 1},
        {0x43, 1, 1},
        {0x60, 1, 1},
        {0x63, 1, 1},
        {0x80, 1, 1},
        {0x83, 1, 1},
        {0xA0, 1, 1},
        {0xB0, 1, 1},
        {0xC0, 1, 1},
        {0xE0, 1, 1},
        {0xE3, 1, 1}},
       {},
       52},
      {"the empty song", {}, {}, 0},
      {"a wait that would pass 65535 ticks goes to a filler, which takes later "
       "waits",
       {{0x21, 0x01, 65000},
        {0x20, 0x01, 600},
        {0xA0, 0x01, 7},
        {0x21, 0x02, 1}},
       {{0x21, 0x01, 65000}, {0x00, 0x00, 607}, {0x21, 0x02, 1}},
       4},
      {"a wait that reaches 65535 ticks exactly is merged; a zero wait needs "
       "no filler",
       {{0x21, 0x01, 65000}, {0x20, 0x01, 535}, {0x20, 0x02, 0}},
       {{0x21, 0x01, 65535}},
       8},
  };
  // RemoveFirstVoice takes each song in a single walk, so keptAny carried from one tile to the
  // next and droppedNote play no part here.
  ExpectRemovalCases(cases, RemoveFirstVoice);
}
