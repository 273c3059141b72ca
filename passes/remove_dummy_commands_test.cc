/*
 * Runs a table of short songs through RemoveDummyCommands, each row giving the song, the expected
 * result and the bytes removed. Several cycles appear in the table both as a song's first cycle
 * and, through Later, as a later one, since overwritten key-on and rhythm values are dropped in
 * the first and kept afterwards. The rows reach both halves of the walk: rising cycles that are
 * copied straight through and the others, which are sorted in the shadow.
 */
#include "passes/remove_dummy_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_util.h"

namespace {

// Puts a one-Command first cycle in front, so that `cycle` is a later one.
std::vector<Command> Later(std::vector<Command> cycle) {
  // The wait of 1 makes this Command a cycle of its own. It is copied unchanged, so it adds
  // nothing to a row's count of removed bytes.
  cycle.insert(cycle.begin(), Command{0x01, 0x20, 1});
  return cycle;
}

}  // namespace

TEST(RemoveDummyCommandsTest, KeepsTheLastValueOfEachRegisterPerCycle) {
  // In the row on overwriting order, 0xB0 falls below 0xB1, so the cycle goes to the shadow. The
  // next four writes each push out the value they replace: 0xB0 = 1, 0xB1 = 1, 0xB1 = 2, 0xB0 = 2.
  // The wait then brings the snapshot, 0xB0 = 3 and 0xB1 = 3, and its last Command takes the delay
  // of 1.
  const std::vector<RemovalCase> cases = {
      {"an overwritten value is dropped; the cycle comes out ascending",
       Later({{0x40, 0x3F, 0},
              {0x40, 0x00, 0},
              {0x20, 0x01, 2},
              {0x60, 0x01, 1}}),
       Later({{0x20, 0x01, 0}, {0x40, 0x00, 2}, {0x60, 0x01, 1}}), 4},
      {"ascending order alone removes nothing; the last one takes the wait",
       {{0xE0, 0x01, 0}, {0x20, 0x02, 0}, {0xA0, 0x03, 0}, {0x00, 0x00, 7}},
       {{0x00, 0x00, 0}, {0x20, 0x02, 0}, {0xA0, 0x03, 0}, {0xE0, 0x01, 7}},
       0},
      {"later cycle: a key-off before a key-on is kept",
       Later({{0xB0, 0x00, 0}, {0xA0, 0x98, 0}, {0xB0, 0x31, 5}}),
       Later({{0xB0, 0x00, 0}, {0xA0, 0x98, 0}, {0xB0, 0x31, 5}}), 0},
      {"first cycle: the same key-off is dropped",
       {{0xB0, 0x00, 0}, {0xA0, 0x98, 0}, {0xB0, 0x31, 5}},
       {{0xA0, 0x98, 0}, {0xB0, 0x31, 5}},
       4},
      {"later cycle: each overwritten key-on value is written as it is "
       "overwritten",
       Later({{0xB0, 0x11, 0}, {0xB0, 0x22, 0}, {0xB0, 0x33, 4}}),
       Later({{0xB0, 0x11, 0}, {0xB0, 0x22, 0}, {0xB0, 0x33, 4}}), 0},
      {"later cycle: kept values come ahead of the rest of the cycle",
       Later({{0xB0, 0x01, 0},
              {0xA0, 0x09, 0},
              {0xB0, 0x02, 0},
              {0xB0, 0x03, 4}}),
       Later({{0xB0, 0x01, 0},
              {0xB0, 0x02, 0},
              {0xA0, 0x09, 0},
              {0xB0, 0x03, 4}}),
       0},
      {"first cycle: only the last key-on value stays",
       {{0xB0, 0x01, 0}, {0xA0, 0x09, 0}, {0xB0, 0x02, 0}, {0xB0, 0x03, 4}},
       {{0xA0, 0x09, 0}, {0xB0, 0x03, 4}},
       8},
      {"later cycle: kept values in the order in which they were overwritten",
       Later({{0xB1, 0x01, 0},
              {0xB0, 0x01, 0},
              {0xB0, 0x02, 0},
              {0xB1, 0x02, 0},
              {0xB1, 0x03, 0},
              {0xB0, 0x03, 1}}),
       Later({{0xB0, 0x01, 0},
              {0xB1, 0x01, 0},
              {0xB1, 0x02, 0},
              {0xB0, 0x02, 0},
              {0xB0, 0x03, 0},
              {0xB1, 0x03, 1}}),
       0},
      {"later cycle: 0xB8 and 0xBD are exempt, 0xAF and 0xB9 are not; values "
       "are not compared",
       Later({{0xAF, 0x01, 0},
              {0xB8, 0x01, 0},
              {0xB9, 0x01, 0},
              {0xBD, 0x20, 0},
              {0xAF, 0x02, 0},
              {0xB8, 0x01, 0},
              {0xB9, 0x02, 0},
              {0xBD, 0x30, 3}}),
       Later({{0xB8, 0x01, 0},
              {0xBD, 0x20, 0},
              {0xAF, 0x02, 0},
              {0xB8, 0x01, 0},
              {0xB9, 0x02, 0},
              {0xBD, 0x30, 3}}),
       8},
      {"a song ending in a zero delay ends with a cycle that keeps it",
       Later({{0x40, 0x01, 0}, {0x20, 0x02, 0}, {0x40, 0x03, 0}}),
       Later({{0x20, 0x02, 0}, {0x40, 0x03, 0}}), 4},
      {"a song in which every Command has a delay is unchanged",
       {{0x40, 0x01, 1}, {0x20, 0x02, 3}, {0x40, 0x01, 2}, {0xB0, 0x20, 65535}},
       {{0x40, 0x01, 1}, {0x20, 0x02, 3}, {0x40, 0x01, 2}, {0xB0, 0x20, 65535}},
       0},
      {"cycles of one Command between longer ones come out as they are and "
       "leave no flag behind",
       {{0x40, 0x01, 0},
        {0x40, 0x02, 1},
        {0xB0, 0x20, 3},
        {0xB0, 0x31, 0},
        {0xB0, 0x11, 0},
        {0xA0, 0x05, 2},
        {0x60, 0x07, 0}},
       {{0x40, 0x02, 1},
        {0xB0, 0x20, 3},
        {0xB0, 0x31, 0},
        {0xA0, 0x05, 0},
        {0xB0, 0x11, 2},
        {0x60, 0x07, 0}},
       4},
      {"a register written again in the next cycle is kept there",
       {{0x40, 0x01, 0}, {0x40, 0x02, 1}, {0x40, 0x03, 0}, {0x40, 0x04, 2}},
       {{0x40, 0x02, 1}, {0x40, 0x04, 2}},
       8},
      {"the empty song", {}, {}, 0},
  };
  // A Command is four bytes, so a count of 8 means two were dropped, as with 0xAF and 0xB9 in the
  // row on exempt registers. A count of 0 does not mean an unchanged song, as sorting alone can
  // move Commands and hand the wait to another one.
  ExpectRemovalCases(cases, RemoveDummyCommands);
}
