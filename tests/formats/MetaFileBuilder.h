// Metafiles built byte by byte from the published record layouts, for the
// metafile tests: an EMF of a given size in pixels (at 96 pixels per inch,
// on a reference device of 96 pixels per inch), and a placeable WMF.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace vev::test {

void Put16(std::vector<uint8_t>& Out, uint32_t V);
void Put32(std::vector<uint8_t>& Out, uint32_t V);

class TEmfBuilder {
 public:
  // A picture Width x Height pixels; choose multiples of 24 so that the
  // frame in hundredths of a millimetre is exact.
  TEmfBuilder(int Width, int Height);
  // A record of 32-bit fields.
  TEmfBuilder& Add(uint32_t Type, std::initializer_list<int64_t> Fields);
  // A record with a body as given (padded to a multiple of 4).
  TEmfBuilder& AddRaw(uint32_t Type, std::vector<uint8_t> Body);
  // The file, ended by an EOF record, with the header's byte and record counts.
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> FData;
  uint32_t FRecords = 1;
};

class TWmfBuilder {
 public:
  // The bounding box in logical units and the units per inch.
  TWmfBuilder(int16_t Left, int16_t Top, int16_t Right, int16_t Bottom, uint16_t Inch,
              uint16_t Objects);
  // A record of 16-bit parameters (written in the order given).
  TWmfBuilder& Add(uint16_t Function, std::initializer_list<int32_t> Words);
  TWmfBuilder& AddRaw(uint16_t Function, std::vector<uint8_t> Body);
  std::vector<uint8_t> Bytes() const;

 private:
  std::vector<uint8_t> FData;
  uint16_t FObjects;
  uint32_t FMaxRecord = 3;
};

// A font's face name as the EMF's LOGFONTW holds it: 92 bytes with the
// height, weight and 32 UTF-16 characters of the name.
std::vector<uint8_t> EmfFont(uint32_t Slot, int32_t Height, const std::string& Face);
// The body of an EXTTEXTOUTW record drawing Text (ASCII) at (X, Y).
std::vector<uint8_t> EmfText(int32_t X, int32_t Y, const std::string& Text);

}  // namespace vev::test
