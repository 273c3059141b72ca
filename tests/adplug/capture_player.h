#ifndef QUILLBARROW_TESTS_ADPLUG_CAPTURE_PLAYER_H_
#define QUILLBARROW_TESTS_ADPLUG_CAPTURE_PLAYER_H_

// What an OPL capture does to the chip when AdPlug's own player for its form
// plays it: the reference an imported song is checked against, wherever
// AdPlug reads the capture right.
//
// Each player's update() plays one instant and asks for the next after a
// refresh period: a whole number of the capture's own time units (ms for
// DRO, timer cycles for RAW, samples of 44100 Hz for VGM), which the
// recorder sums exactly.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/adplug/timeline.h"

/// Plays `file` through the first of AdPlug 2.3.3's DRO 2.0, DRO 0.1, RAW
/// and VGM players that loads it (as if named `name`) until the player says
/// it has ended, and records the first chip's writes: `timeline.rate` is the
/// capture's time units per second, each instant's tick its time in them,
/// instants that write nothing left out, and the length the time at the end.
/// Returns "" on success, else why AdPlug could not play it; never throws.
std::string RecordCaptureTimeline(const std::vector<uint8_t>& file,
                                  const std::string& name, Timeline& timeline);

#endif  // QUILLBARROW_TESTS_ADPLUG_CAPTURE_PLAYER_H_
