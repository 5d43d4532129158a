// Helpers shared by the format classes: streams that do not start at the
// image, the progress of a reader or writer, and loading and saving by file
// name through the format registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "raster/DibGraphic.h"

namespace vev {

// Runs Work on a stream whose position 0 is the image's first byte: Stream
// itself when its position is 0, else a memory copy of everything from the
// position to the end (so that offsets inside the file count from the image).
// InMemory asks for a memory stream in every case (a copy of a file stream).
void WithStreamFromStart(TStream& Stream, const std::function<void(TStream& Source)>& Work,
                         bool InMemory = false);

// Runs Writer on a stream positioned at 0: Stream itself when its position is
// 0, else a memory stream that is then copied to Stream at its position.
void WriteAtStreamStart(TStream& Stream, const std::function<void(TStream& Target)>& Writer);

// Progress of one reader or writer: percent of Current between Min and Max,
// reported only when it changes (the raster library's ReportProgress).
class TProgressReporter {
 public:
  TProgressReporter(TObject* Sender, const TProgressEvent& Event)
      : FSender(Sender), FEvent(Event) {}
  void Report(int64_t Current, int64_t Min, int64_t Max);
  void Percent(int Value) { Report(Value, 0, 100); }

 private:
  TObject* FSender;
  const TProgressEvent& FEvent;
  uint8_t FLast = 255;
};

// Loads FileName with the class registered for its extension.
std::unique_ptr<TDibGraphic> LoadDibGraphicFromFile(const std::string& FileName);

// Saves Graphic under FileName in the format registered for its extension:
// Graphic itself when it is of that class, else a copy of it made through
// Assign. The file is written to a temporary file and renamed over FileName.
void SaveDibGraphicToFile(TDibGraphic& Graphic, const std::string& FileName);

}  // namespace vev

namespace vev {

// The reason given when a file asks for an image outside the size limits
// (1 to 65535 pixels a side, 2^28 pixels in all).
std::string ImageSizeLimitText(int64_t Width, int64_t Height);

// Little-endian and big-endian values of a byte buffer.
inline uint16_t GetLE16(const uint8_t* P) {
  return static_cast<uint16_t>(P[0] | (P[1] << 8));
}
inline uint32_t GetLE32(const uint8_t* P) {
  return P[0] | (static_cast<uint32_t>(P[1]) << 8) | (static_cast<uint32_t>(P[2]) << 16) |
         (static_cast<uint32_t>(P[3]) << 24);
}
inline void PutLE16(uint8_t* P, uint32_t V) {
  P[0] = static_cast<uint8_t>(V);
  P[1] = static_cast<uint8_t>(V >> 8);
}
inline void PutLE32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; ++I) P[I] = static_cast<uint8_t>(V >> (8 * I));
}

}  // namespace vev
