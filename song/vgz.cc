/*
 * Recognises gzip data that holds a VGM file and imports it by inflating it into memory and
 * handing the content to ReadVgm.
 */
#include "song/vgz.h"

#include <vector>

#include "song/gzip.h"
#include "song/vgm.h"

bool IsVgz(const uint8_t* data, size_t size) {
  if (!HasGzipMagic(data, size)) return false;
  std::vector<uint8_t> start;
  GzipResult result = InflateGzip(data, size, sizeof kVgmSignature, start);
  // A stream that breaks before yielding a whole signature is still claimed, so that ReadVgz can
  // report it as broken.
  if (result == GzipBroken && start.size() < sizeof kVgmSignature) return true;
  return HasVgmSignature(start.data(), start.size());
}

CaptureError ReadVgz(const uint8_t* data, size_t size, uint16_t rate,
                     Song& song, CaptureReport& report) {
  report = CaptureReport();
  std::vector<uint8_t> content;
  GzipResult result = InflateGzip(data, size, kMaxVgzContent, content);
  CaptureError error;
  switch (result) {
    case GzipOk:
      error = ReadVgm(content.data(), content.size(), rate, song, report);
      break;
    case GzipBroken:
      error = MakeCaptureError(FaultBrokenGzip);
      break;
    case GzipTooLarge:
      error = MakeCaptureError(FaultInflatedTooLarge, kMaxVgzContent);
      break;
  }
  report.form = CaptureVgz;
  // Commands added before a failure are dropped, so a failed import leaves the song empty.
  if (error.fault != FaultNone) song.bytes.clear();
  return error;
}
