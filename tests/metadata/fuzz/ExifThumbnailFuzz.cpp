// The EXIF thumbnail under libFuzzer: any input read as a JPEG file's
// metadata gives a thumbnail that lies inside the input, and a thumbnail
// that starts like a JPEG decodes or is refused, never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "formats/JpegGraphic.h"
#include "metadata/Tif.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  vev::TMemoryStream In(std::vector<uint8_t>(Data, Data + Size));
  vev::TTif Tif;
  try {
    Tif.LoadFromStream(In, ".jpg");
  } catch (const std::exception&) {
    return 0;
  }
  const std::string Thumb = Tif.GetThumbnail();
  if (Thumb.size() > Size) std::abort();  // more bytes than the input holds
  if (Thumb.size() < 3 || Thumb.compare(0, 3, "\xFF\xD8\xFF") != 0) return 0;
  try {
    vev::TMemoryStream S(std::vector<uint8_t>(Thumb.begin(), Thumb.end()));
    vev::TJpegGraphic Jpeg;
    Jpeg.LoadFromStream(S);
  } catch (const std::exception&) {
  }
  return 0;
}
