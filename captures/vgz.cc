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
  report = CaptureReport();
  GzipResult result = InflateGzip(data, size, kMaxVgzContent, content);
  FormStatus error;
  switch (result) {
    case GzipOk:
      if (HasVgmSignature(content.data(), content.size()))
        error = ReadVgm(content.data(), content.size(), rate, song, report);
      else
        error = FormStatus{FormError::kGzipNotVgm};
      break;
    case GzipBroken:
      error = FormStatus{FormError::kGzipBroken};
      break;
    case GzipTooLarge:
      error = FormStatus{FormError::kGzipTooLarge, kMaxVgzContent};
      break;
  }
  report.form = CaptureVgz;
  if (!error.ok()) song.bytes.clear();
  return error;
}
