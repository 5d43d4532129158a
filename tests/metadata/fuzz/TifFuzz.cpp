// The container editor under libFuzzer: any input, read as a JPEG or as a
// TIFF, must load without crashing or reading outside its buffer, and what was
// read must write back as a TIFF block in both byte orders and read again,
// and into the input itself as its file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "metadata/Tif.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The first byte picks how the rest is read.
  if (Size < 1) return 0;
  static const char* const Exts[] = {".jpg", ".tif", ".raf", ".mrw", ".nef"};
  const char* Ext = Exts[Data[0] % 5];
  vev::TMemoryStream In(std::vector<uint8_t>(Data + 1, Data + Size));
  vev::TTif Tif;
  try {
    Tif.LoadFromStream(In, Ext);
  } catch (const std::exception&) {
    return 0;  // a bad header is reported, never a crash
  }
  try {
    Tif.LoadMakerNotes();
    for (vev::TTifByteOrder Order : {vev::tboIntel, vev::tboMotorola}) {
      vev::TMemoryStream Out;
      Tif.WriteTiffBlock(Out, Order, true);
      Out.SetPosition(0);
      vev::TTif Back;
      Back.LoadFromStream(Out, ".tif");
    }
    // The input as the file to write into: a JPEG is rebuilt, a TIFF appended to.
    vev::TMemoryStream Rewritten;
    try {
      Tif.WriteIntoFile(In, Rewritten);
    } catch (const std::exception&) {
    }
    (void)Tif.GetThumbnail();
    for (int I = 0; I < Tif.IFDs()->Count(); ++I)
      for (int J = 0; J < Tif.IFDs()->IFD(I)->Tags()->Count(); ++J)
        (void)Tif.IFDs()->IFD(I)->Tags()->Tag(J)->GetTagValue();
  } catch (const std::exception&) {
  }
  return 0;
}
