/*
 * Tells a compressed VGM file by inflating just enough to compare its signature, then reads one by
 * inflating it whole and passing the bytes to the VGM reader.
 */
#include "forms/vgz.h"

#include <vector>

#include "forms/gzip.h"
#include "forms/vgm.h"

bool IsVgz(const uint8_t* data, size_t size) {
  if (!HasGzipMagic(data, size)) return false;
  std::vector<uint8_t> start;
  GzipResult result = InflateGzip(data, size, sizeof kVgmSignature, start);
  // A stream that breaks after 2 bytes is claimed here, so ReadVgz reports the damage; after 4,
  // the signature decides.
  if (result == GzipBroken && start.size() < sizeof kVgmSignature) return true;
  return HasVgmSignature(start.data(), start.size());
}

FormStatus ReadVgz(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  report = CaptureReport();
  std::vector<uint8_t> content;
  GzipResult result = InflateGzip(data, size, kMaxVgzContent, content);
  FormStatus error;
  switch (result) {
    case GzipOk:
      error = ReadVgm(content.data(), content.size(), rate, song, report);
      break;
    case GzipBroken:
      error = FormStatus{FormError::kGzipBroken};
      break;
    case GzipTooLarge:
      // Passed in bytes; PrintFormError shifts it right by 20 and prints 256.
      error = FormStatus{FormError::kGzipTooLarge, kMaxVgzContent};
      break;
  }
  // Set after ReadVgm, which fills the same report.
  report.form = CaptureVgz;
  if (!error.ok()) song.bytes.clear();
  return error;
}
