// The maker-note decoder under libFuzzer. A JPEG input is read as it is (the
// camera samples are the seeds); any other input becomes the maker note of a
// small EXIF block whose make, model, EXIF version and byte order its first
// byte chooses. Nothing may raise out of the reader, and every entry's value
// must lie inside its block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metadata/ExifData.h"
#include "metadata/MakerNotes.h"
#include "tests/metadata/MakerNoteFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const bool Installed = (vev::InstallMakerNoteDecoder(), true);
  (void)Installed;
  if (Size == 0) return 0;
  const bool Jpeg = Size >= 2 && Data[0] == 0xFF && Data[1] == 0xD8;
  const std::string Bytes = Jpeg ? std::string(reinterpret_cast<const char*>(Data), Size)
                                 : vev::test::TMakerNoteFile::FromFuzzInput(
                                       std::string(reinterpret_cast<const char*>(Data), Size))
                                       .Jpeg();
  vev::TimgData D;
  D.ProcessStream(Bytes, ".jpg");
  if (const vev::TImageInfo* I = D.ImageInfo()) {
    for (const vev::TTagEntry& E : I->Tags()) {
      if (E.RawOffset == 0) continue;
      if (E.RawOffset < 1 ||
          static_cast<size_t>(E.RawOffset - 1) + static_cast<size_t>(E.Size) > I->Block().size())
        std::abort();
    }
    (void)D.SummaryLine();
  }
  return 0;
}
