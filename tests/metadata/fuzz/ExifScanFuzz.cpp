// The JPEG section scan with EXIF decoding under libFuzzer. Inputs that do not
// start like a JPEG file are wrapped into one as the body of its EXIF section,
// so that the directory decoder is reached directly. Nothing may raise out of
// the reader, and every decoded value must lie inside its block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metadata/ExifData.h"
#include "metadata/IptcData.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Bytes(reinterpret_cast<const char*>(Data), Size);
  if (Size < 2 || Data[0] != 0xFF || Data[1] != 0xD8) {
    const size_t L = std::min<size_t>(Size + 8, 0xFFFF);
    Bytes = std::string("\xFF\xD8\xFF\xE1", 4) + static_cast<char>(L >> 8) +
            static_cast<char>(L & 0xFF) + std::string("Exif\0\0", 6) + Bytes.substr(0, L - 8) +
            std::string("\xFF\xD9", 2);
  }
  vev::TimgData D;
  D.ProcessStream(Bytes, ".jpg");
  if (vev::TImageInfo* I = D.ImageInfo()) {
    for (const vev::TTagEntry& E : I->Tags()) {
      if (E.RawOffset == 0) continue;
      if (E.RawOffset < 1 ||
          static_cast<size_t>(E.RawOffset - 1) + static_cast<size_t>(E.Size) > I->Block().size())
        std::abort();
    }
    (void)D.SummaryLine();
    I->SetTagValue("ColorSpace", 65535);
    I->UpdateSize(3, 2);
    (void)I->GetTagNumber("FocalLength");
  }
  if (vev::TIPTCdata* P = D.IptcData()) {
    try {
      P->UpdateOwnerSection();
    } catch (const vev::Exception&) {
    }
  }
  // Writing what was read in front of a minimal picture.
  static const std::string Picture("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8);
  try {
    (void)D.BuildJpegWithMetadata(Picture, 3, 2);
  } catch (const vev::Exception&) {
  }
  return 0;
}
