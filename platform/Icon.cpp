/*
 * Holds an icon as the raw bytes of an icon file. LoadFromStream reads the rest of a stream and
 * keeps it only once the directory check passes. SaveToStream writes the bytes back, and Width and
 * Height read the first entry.
 */
#include "platform/Icon.h"

#include "platform/Exception.h"

namespace vev {

namespace {

constexpr size_t kDirectorySize = 6, kEntrySize = 16;

uint16_t Le16(const std::vector<uint8_t>& D, size_t At) {
  return static_cast<uint16_t>(D[At] | D[At + 1] << 8);
}

bool IsIconDirectory(const std::vector<uint8_t>& D) {
  // Needs the 6-byte directory plus one 16-byte entry, and all Count entries must fit: for
  // example, Count 2 needs 6 + 32 = 38 bytes.
  if (D.size() < kDirectorySize + kEntrySize) return false;
  const uint16_t Count = Le16(D, 4);
  return Le16(D, 0) == 0 && Le16(D, 2) == 1 && Count > 0 &&
         kDirectorySize + kEntrySize * Count <= D.size();
}

}  // namespace

void TIcon::LoadFromStream(TStream& Stream) {
  const int64_t Left = Stream.Size() - Stream.Position();
  std::vector<uint8_t> Data(static_cast<size_t>(Left > 0 ? Left : 0));
  Stream.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  if (!IsIconDirectory(Data)) throw EInvalidGraphic("Not a valid icon file");
  FData = std::move(Data);
}

void TIcon::SaveToStream(TStream& Stream) const {
  Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

int TIcon::Width() const {
  if (FData.empty()) return 0;
  // Non-empty data passed IsIconDirectory, so byte 6 (the first entry's width) exists.
  return FData[kDirectorySize] == 0 ? 256 : FData[kDirectorySize];
}

int TIcon::Height() const {
  if (FData.empty()) return 0;
  return FData[kDirectorySize + 1] == 0 ? 256 : FData[kDirectorySize + 1];
}

}  // namespace vev
