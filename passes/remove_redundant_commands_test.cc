/*
 * Runs RemoveRedundantCommands over a table of small songs, each row giving a name, the input
 * Commands, the Commands that must remain, and four times the number of Commands dropped. In every
 * row the waits add up to the same total before and after, so a lost or doubled tick shows as a
 * wrong delay.
 */
#include "passes/remove_redundant_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/test_util.h"

TEST(RemoveRedundantCommandsTest, DropsRepeatedValuesAndKeepsTheTiming) {
  // In the cycle row the repeat of 0x40 = 0x02 gives its 1 tick to the Command kept just before
  // it, 900 + 1 = 901, not to the earlier write of 0x40. Near the 16-bit limit, 65000 + 600 =
  // 65600 does not fit, so that repeat stays and takes the next wait, 600 + 7 = 607.
  const std::vector<RemovalCase> cases = {
      {"repeats give their waits to the Command kept before them",
       {{0xA0, 0x41, 5}, {0xA0, 0x41, 7}, {0xA0, 0x42, 1}},
       {{0xA0, 0x41, 12}, {0xA0, 0x42, 1}},
       4},
      {"key-on is treated like any register; waits pile up on one Command",
       {{0xB0, 0x20, 0}, {0x40, 0x10, 3}, {0xB0, 0x20, 4}, {0xB0, 0x20, 2}},
       {{0xB0, 0x20, 0}, {0x40, 0x10, 9}},
       8},
      {"the first write of a register is kept even when it writes 0",
       {{0x20, 0x00, 1}, {0x40, 0x00, 2}, {0x20, 0x00, 3}},
       {{0x20, 0x00, 1}, {0x40, 0x00, 5}},
       4},
      {"a repeat inside a cycle; a value judged from long before",
       {{0x20, 0x01, 0},
        {0x40, 0x02, 0},
        {0x20, 0x01, 0},
        {0x60, 0x03, 900},
        {0x80, 0x04, 900},
        {0x40, 0x02, 1}},
       {{0x20, 0x01, 0}, {0x40, 0x02, 0}, {0x60, 0x03, 900}, {0x80, 0x04, 901}},
       8},
      {"a value that changed in between is written again",
       {{0x20, 0x01, 1}, {0x20, 0x02, 1}, {0x20, 0x01, 1}},
       {{0x20, 0x01, 1}, {0x20, 0x02, 1}, {0x20, 0x01, 1}},
       0},
      {"a song ending in a repeat with delay 0",
       {{0x20, 0x01, 5}, {0x20, 0x01, 0}},
       {{0x20, 0x01, 5}},
       4},
      {"the empty song", {}, {}, 0},
      {"a song of one Command", {{0x20, 0x01, 9}}, {{0x20, 0x01, 9}}, 0},
      {"a repeat that would pass 65535 ticks is kept and takes later waits",
       {{0x20, 0x01, 65000}, {0x20, 0x01, 600}, {0x20, 0x01, 7}},
       {{0x20, 0x01, 65000}, {0x20, 0x01, 607}},
       4},
      {"a repeat that reaches 65535 ticks exactly is dropped",
       {{0x20, 0x01, 65000}, {0x20, 0x01, 535}, {0x20, 0x01, 0}},
       {{0x20, 0x01, 65535}},
       8},
  };
  ExpectRemovalCases(cases, RemoveRedundantCommands);
}
