/*
 * Inflates a gzip stream into memory and passes the result to the VGM reader. ReadVgz only lends a
 * buffer that it then discards; ReadVgzContent does the work, as a callback run through
 * ImportCapture. The gzip result is settled before the signature is checked, and the signature
 * before any VGM parsing, so the earliest failure is the one returned.
 */
#include "captures/vgz.h"

#include "captures/gzip.h"
#include "captures/vgm.h"

FormStatus ReadVgz(const uint8_t* data, size_t size, uint16_t rate, Song& song,
                   CaptureReport& report) {
  std::vector<uint8_t> content;
  return ReadVgzContent(data, size, rate, song, report, content);
}

FormStatus ReadVgzContent(const uint8_t* data, size_t size, uint16_t rate,
                          Song& song, CaptureReport& report,
                          std::vector<uint8_t>& content) {
  // Fills the song ImportCapture passes in and never touches the caller's `song` itself.
  auto walk = [&](Song& imported) {
    FormStatus error;
    switch (InflateGzip(data, size, kMaxVgzContent, content)) {
      case GzipResult::kOk:
        if (HasVgmSignature(content.data(), content.size()))
          error =
              ReadVgm(content.data(), content.size(), rate, imported, report);
        else
          error = FormStatus{FormError::kGzipNotVgm};
        break;
      case GzipResult::kBroken:
        error = FormStatus{FormError::kGzipBroken};
        break;
      case GzipResult::kTooLarge:
        // The limit travels with the error: 256 << 20, or 268435456 bytes.
        error = FormStatus{FormError::kGzipTooLarge, kMaxVgzContent};
        break;
    }
    return error;
  };
  return ImportCapture(CaptureForm::kVgz, song, report, walk);
}
