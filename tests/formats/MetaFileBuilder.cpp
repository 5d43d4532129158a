/*
 * Builds EMF and placeable WMF files in memory as little-endian bytes. Each builder's constructor
 * writes a header whose size and count fields start at zero; Add and AddRaw append records and
 * track what those fields need; Bytes copies the data, appends an end record and patches the
 * fields. Because Bytes leaves the builder unchanged, records may still be added after it is
 * called.
 */
#include "MetaFileBuilder.h"

namespace vev::test {

// Keeps only the low 16 bits of V, low byte first.
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(static_cast<uint8_t>(V));
  Out.push_back(static_cast<uint8_t>(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
  Put16(Out, V & 0xFFFF);
  Put16(Out, V >> 16);
}

namespace {

// Overwrites four bytes in place, low byte first; At + 4 must not exceed Out's size.
void Set32(std::vector<uint8_t>& Out, size_t At, uint32_t V) {
  for (int I = 0; I < 4; ++I) Out[At + I] = static_cast<uint8_t>(V >> (8 * I));
}

}  // namespace

TEmfBuilder::TEmfBuilder(int Width, int Height) {
  Put32(FData, 1);
  Put32(FData, 88);
  for (int V : {0, 0, Width - 1, Height - 1}) Put32(FData, static_cast<uint32_t>(V));
  // Hundredths of a millimetre at 96 pixels per inch: 24 pixels gives 24 * 2540 / 96 = 635
  // exactly; other sizes are truncated.
  for (int V : {0, 0, Width * 2540 / 96, Height * 2540 / 96})
    Put32(FData, static_cast<uint32_t>(V));
  Put32(FData, 0x464D4520);
  Put32(FData, 0x10000);
  Put32(FData, 0);   // bytes, set at the end
  Put32(FData, 0);   // records, set at the end
  Put16(FData, 16);  // handles
  Put16(FData, 0);
  for (int I = 0; I < 3; ++I) Put32(FData, 0);
  for (int V : {960, 960, 254, 254}) Put32(FData, static_cast<uint32_t>(V));
}

TEmfBuilder& TEmfBuilder::Add(uint32_t Type, std::initializer_list<int64_t> Fields) {
  std::vector<uint8_t> Body;
  for (int64_t F : Fields) Put32(Body, static_cast<uint32_t>(F));
  return AddRaw(Type, Body);
}

TEmfBuilder& TEmfBuilder::AddRaw(uint32_t Type, std::vector<uint8_t> Body) {
  while (Body.size() % 4) Body.push_back(0);
  Put32(FData, Type);
  Put32(FData, static_cast<uint32_t>(Body.size() + 8));
  FData.insert(FData.end(), Body.begin(), Body.end());
  // FRecords starts at 1 so that the header counts as a record.
  ++FRecords;
  return *this;
}

std::vector<uint8_t> TEmfBuilder::Bytes() const {
  std::vector<uint8_t> Out = FData;
  // The end record is five 32-bit words, 20 bytes; the counts patched at 48 and 52 include it.
  for (uint32_t V : {14u, 20u, 0u, 16u, 20u}) Put32(Out, V);
  Set32(Out, 48, static_cast<uint32_t>(Out.size()));
  Set32(Out, 52, FRecords + 1);
  return Out;
}

TWmfBuilder::TWmfBuilder(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom, uint16_t Inch,
                         uint16_t Objects)
    : FObjects(Objects) {
  Put32(FData, 0x9AC6CDD7);
  Put16(FData, 0);
  for (int16_t V : {Left, Top, Right, Bottom}) Put16(FData, static_cast<uint16_t>(V));
  Put16(FData, Inch);
  Put32(FData, 0);
  uint16_t Sum = 0;
  // The checksum XORs the ten 16-bit words at bytes 0 to 19.
  for (size_t I = 0; I < 20; I += 2) Sum ^= static_cast<uint16_t>(FData[I] | FData[I + 1] << 8);
  Put16(FData, Sum);
  Put16(FData, 1);  // in memory
  Put16(FData, 9);
  Put16(FData, 0x300);
  Put32(FData, 0);  // size in words, set at the end
  Put16(FData, Objects);
  Put32(FData, 0);  // largest record, set at the end
  Put16(FData, 0);
}

TWmfBuilder& TWmfBuilder::Add(uint16_t Function, std::initializer_list<int32_t> Words) {
  std::vector<uint8_t> Body;
  for (int32_t W : Words) Put16(Body, static_cast<uint16_t>(W));
  return AddRaw(Function, Body);
}

TWmfBuilder& TWmfBuilder::AddRaw(uint16_t Function, std::vector<uint8_t> Body) {
  if (Body.size() % 2) Body.push_back(0);
  // Sizes are in 16-bit words, 3 of them for the size and function; four parameters give 7.
  const uint32_t Words = static_cast<uint32_t>(Body.size() / 2 + 3);
  Put32(FData, Words);
  Put16(FData, Function);
  FData.insert(FData.end(), Body.begin(), Body.end());
  if (Words > FMaxRecord) FMaxRecord = Words;
  return *this;
}

std::vector<uint8_t> TWmfBuilder::Bytes() const {
  std::vector<uint8_t> Out = FData;
  Put32(Out, 3);
  Put16(Out, 0);
  // Counts words after the 22-byte placeable header; with no records, 18 header bytes plus the
  // 6-byte end record give 12.
  Set32(Out, 28, static_cast<uint32_t>((Out.size() - 22) / 2));
  Set32(Out, 34, FMaxRecord);
  return Out;
}

std::vector<uint8_t> EmfFont(uint32_t Slot, int32_t Height, const std::string& Face) {
  std::vector<uint8_t> Body;
  Put32(Body, Slot);
  Put32(Body, static_cast<uint32_t>(Height));
  for (int I = 0; I < 3; ++I) Put32(Body, 0);
  Put32(Body, 400);
  Put32(Body, 0);
  Put32(Body, 0);
  // Face is cut at 32 characters, each byte widened to one UTF-16 unit, with zeros after it.
  for (size_t I = 0; I < 32; ++I) Put16(Body, I < Face.size() ? static_cast<uint8_t>(Face[I]) : 0);
  return Body;
}

std::vector<uint8_t> EmfText(int32_t X, int32_t Y, const std::string& Text) {
  std::vector<uint8_t> Body;
  for (int I = 0; I < 4; ++I) Put32(Body, 0);  // bounds
  Put32(Body, 1);                              // graphics mode
  Put32(Body, 0);                              // scales (floats, unused)
  Put32(Body, 0);
  Put32(Body, static_cast<uint32_t>(X));
  Put32(Body, static_cast<uint32_t>(Y));
  Put32(Body, static_cast<uint32_t>(Text.size()));
  // 76 is the 8-byte record header plus the 68 bytes of fields written before the string.
  Put32(Body, 76);  // the string's offset from the record's start
  Put32(Body, 0);   // options
  for (int I = 0; I < 4; ++I) Put32(Body, 0);
  Put32(Body, 0);  // no spacing
  for (char C : Text) Put16(Body, static_cast<uint8_t>(C));
  return Body;
}

}  // namespace vev::test
