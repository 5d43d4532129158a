// One reader under libFuzzer: any input must load or raise an exception,
// never crash, read or write outside a buffer or allocate beyond the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>
#include <vector>

#include "formats/BitmapGraphic.h"
#include "formats/DcxGraphic.h"
#include "formats/GifGraphic.h"
#include "formats/IconGraphic.h"
#include "formats/JpegGraphic.h"
#include "formats/PcxGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/PpmGraphic.h"
#include "formats/TgaGraphic.h"
#include "formats/TiffGraphic.h"
#include "platform/Warnings.h"

#if defined(VEV_FUZZ_Bmp)
using TFuzzed = vev::TBitmapGraphic;
#elif defined(VEV_FUZZ_Pcx)
using TFuzzed = vev::TPcxGraphic;
#elif defined(VEV_FUZZ_Dcx)
using TFuzzed = vev::TDcxGraphic;
#elif defined(VEV_FUZZ_Ppm)
using TFuzzed = vev::TPpmGraphic;
#elif defined(VEV_FUZZ_Tga)
using TFuzzed = vev::TTgaGraphic;
#elif defined(VEV_FUZZ_Tiff)
using TFuzzed = vev::TTiffGraphic;
#elif defined(VEV_FUZZ_Png)
using TFuzzed = vev::TPngGraphic;
#elif defined(VEV_FUZZ_Jpeg)
using TFuzzed = vev::TJpegGraphic;
#elif defined(VEV_FUZZ_Ico)
using TFuzzed = vev::TIconGraphic;
#elif defined(VEV_FUZZ_Gif)
using TFuzzed = vev::TGifGraphic;
#endif

// The document formats: EPS previews, Photoshop and Paint Shop Pro files.
#if defined(VEV_FUZZ_Eps)
#include "formats/EpsGraphic.h"
using TFuzzed = vev::TEPSGraphic;
#elif defined(VEV_FUZZ_Psd)
#include "formats/PsdGraphic.h"
using TFuzzed = vev::TEnPsdGraphic;
#elif defined(VEV_FUZZ_Psp)
#include "formats/PspGraphic.h"
using TFuzzed = vev::TEnPspGraphic;
#elif defined(VEV_FUZZ_MetaFile)
#include "formats/EmfReader.h"
#include "formats/MetaFileGraphic.h"
#include "formats/WmfReader.h"
using TFuzzed = vev::TMetaFileGraphic;
#endif

// Metafiles are played record by record over the whole picture: pictures
// larger than this a side are left out so that every run stays fast.
[[maybe_unused]] constexpr int kFuzzMetaFileSide = 512;

[[maybe_unused]] bool MetaFileTooLarge(const std::vector<uint8_t>& Bytes) {
#if defined(VEV_FUZZ_MetaFile)
  try {
    if (vev::IsEmf(Bytes.data(), Bytes.size())) {
      const vev::TEmfHeader H = vev::ReadEmfHeader(Bytes);
      return H.Width > kFuzzMetaFileSide || H.Height > kFuzzMetaFileSide;
    }
    const vev::TWmfHeader H = vev::ReadWmfHeader(Bytes);
    return H.Width > kFuzzMetaFileSide || H.Height > kFuzzMetaFileSide;
  } catch (const std::exception&) {
  }
#endif
  (void)Bytes;
  return false;
}

// Single allocations above this raise std::bad_alloc as a failed allocation
// would, so that inputs asking for pictures of hundreds of megabytes (which
// the readers accept within the image limits) do not slow every run down.
constexpr std::size_t kFuzzAllocationCap = std::size_t{64} << 20;

void* operator new(std::size_t Size) {
  if (Size > kFuzzAllocationCap) throw std::bad_alloc();
  if (void* P = std::malloc(Size == 0 ? 1 : Size)) return P;
  throw std::bad_alloc();
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}

// The sanitizer's own operator new (nothrow, used by the fuzzer) pairs with
// the free above; that pairing is harmless here.
extern "C" const char* __asan_default_options() {
  return "alloc_dealloc_mismatch=0";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vev::RegisterTiffTags();
  vev::SetWarningHandler([](const std::string&, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> Bytes(Data, Data + Size);
  if (MetaFileTooLarge(Bytes)) return 0;
  {
    vev::TMemoryStream S(Bytes);
    TFuzzed G;
    try {
      G.LoadFromStream(S);
    } catch (const std::exception&) {
    }
  }
#if defined(VEV_FUZZ_Dcx) || defined(VEV_FUZZ_Tiff)
  // Multi-page formats: the page count and a second page.
  try {
    vev::TMemoryStream S(Bytes);
    TFuzzed G;
    if (G.GetImageCount(S) > 1) {
      S.SetPosition(0);
      G.ReadImage(S, 2);
    }
  } catch (const std::exception&) {
  }
#endif
#if defined(VEV_FUZZ_Jpeg)
  try {
    vev::TMemoryStream S(Bytes), Out;
    vev::TransformJpeg(S, Out, static_cast<vev::TJpegTransformation>(Size % 7));
  } catch (const std::exception&) {
  }
#endif
  return 0;
}
