/*
 * Writes a raster as a single-frame GIF with one fixed 256-colour palette, a 6x6x6 cube plus 40
 * greys. Each pixel is mapped to the entry nearest by squared RGB distance, with results cached
 * per colour. giflib encodes into a memory vector, and that vector is copied to the stream only
 * after the encoder has closed successfully, so an encoding failure writes nothing to the stream.
 */
#include "formats/GifWriter.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Takes every byte and reports all Length as written, so giflib never sees a short write.
int AppendGifBytes(GifFileType* File, const GifByteType* Bytes, int Length) {
  auto* Out = static_cast<std::vector<uint8_t>*>(File->UserData);
  Out->insert(Out->end(), Bytes, Bytes + Length);
  return Length;
}

// giflib's encoder writing into a byte vector; closed (and freed) at the end.
class TGifEncoder {
 public:
  explicit TGifEncoder(std::vector<uint8_t>& Out) {
    int Error = 0;
    FFile = EGifOpen(&Out, AppendGifBytes, &Error);
    if (!FFile) Fail(Error);
    EGifSetGifVersion(FFile, true);
  }
  // Closes only when Close has not, as when an exception unwinds the encoder; errors are ignored
  // there.
  ~TGifEncoder() {
    if (FFile) EGifCloseFile(FFile, nullptr);
  }
  TGifEncoder(const TGifEncoder&) = delete;
  TGifEncoder& operator=(const TGifEncoder&) = delete;

  GifFileType* File() { return FFile; }
  void Check(int Result) {
    if (Result != GIF_OK) Fail(FFile->Error);
  }
  // Writes the trailer.
  void Close() {
    int Error = 0;
    const int Result = EGifCloseFile(FFile, &Error);
    // Cleared before the result is checked, so the destructor does not close the handle a second
    // time when Fail throws.
    FFile = nullptr;
    if (Result != GIF_OK) Fail(Error);
  }

 private:
  [[noreturn]] static void Fail(int Error) {
    const char* Text = GifErrorString(Error);
    throw EInvalidGraphic(std::string("GIF: ") + (Text ? Text : "unknown error"));
  }
  GifFileType* FFile = nullptr;
};

// The standard palette as giflib's colour map.
struct TMapDeleter {
  void operator()(ColorMapObject* Map) const { GifFreeMapObject(Map); }
};
std::unique_ptr<ColorMapObject, TMapDeleter> StandardColorMap() {
  const uint32_t* Palette = GifStandardPalette();
  std::vector<GifColorType> Colors(256);
  for (int I = 0; I < 256; ++I)
    Colors[I] = {static_cast<GifByteType>(Palette[I] >> 16),
                 static_cast<GifByteType>(Palette[I] >> 8), static_cast<GifByteType>(Palette[I])};
  return std::unique_ptr<ColorMapObject, TMapDeleter>(GifMakeMapObject(256, Colors.data()));
}

}  // namespace

const uint32_t* GifStandardPalette() {
  // The cube's steps are 0, 51, 102, 153, 204, 255, with entry R*36+G*6+B; greys are (K+1)*255/41,
  // from 6 at K = 0 to 248 at K = 39, filling entries 216 to 255. Built once on the first call.
  static const std::array<uint32_t, 256> Palette = [] {
    std::array<uint32_t, 256> P{};
    size_t I = 0;
    for (uint32_t R = 0; R < 6; ++R)
      for (uint32_t G = 0; G < 6; ++G)
        for (uint32_t B = 0; B < 6; ++B) P[I++] = (R * 51) << 16 | (G * 51) << 8 | (B * 51);
    // Greys between the cube's steps.
    for (uint32_t K = 0; K < 40; ++K) {
      const uint32_t V = (K + 1) * 255 / 41;
      P[I++] = V << 16 | V << 8 | V;
    }
    return P;
  }();
  return Palette.data();
}

void WriteGif(const TDibGraphic& Graphic, TStream& Stream) {
  Enforce<EInvalidGraphic>(!Graphic.IsEmpty(), "Cannot save an empty image as GIF");
  const int W = Graphic.Width(), H = Graphic.Height();
  // GIF stores sizes in 16 bits.
  Enforce<EInvalidGraphic>(W <= 65535 && H <= 65535, "Image too large for GIF");
  const uint32_t* Palette = GifStandardPalette();

  // Nearest palette entry per colour, remembered per colour.
  std::unordered_map<uint32_t, uint8_t> Cache;
  // On equal distances the lowest index wins. For 0x808080 the cube's nearest is 153 (distance
  // 1875), but grey 130 at K = 20 is distance 12, so index 236.
  auto Nearest = [&](uint32_t C) -> uint8_t {
    if (const auto It = Cache.find(C); It != Cache.end()) return It->second;
    const int R = static_cast<int>(C >> 16 & 255), G = static_cast<int>(C >> 8 & 255),
              B = static_cast<int>(C & 255);
    int Best = 0, BestDist = 1 << 30;
    for (int I = 0; I < 256; ++I) {
      const int Dr = R - static_cast<int>(Palette[I] >> 16 & 255),
                Dg = G - static_cast<int>(Palette[I] >> 8 & 255),
                Db = B - static_cast<int>(Palette[I] & 255);
      const int D = Dr * Dr + Dg * Dg + Db * Db;
      if (D < BestDist) BestDist = D, Best = I;
    }
    Cache.emplace(C, static_cast<uint8_t>(Best));
    return static_cast<uint8_t>(Best);
  };

  std::vector<uint8_t> Out;
  {
    TGifEncoder Encoder(Out);
    const auto Map = StandardColorMap();
    Encoder.Check(EGifPutScreenDesc(Encoder.File(), W, H, 8, 0, Map.get()));
    Encoder.Check(EGifPutImageDesc(Encoder.File(), 0, 0, W, H, false, nullptr));
    std::vector<GifPixelType> Line(static_cast<size_t>(W));
    for (int Y = 0; Y < H; ++Y) {
      // The top byte is masked off so only the 24-bit colour keys the cache.
      for (int X = 0; X < W; ++X) Line[X] = Nearest(Graphic.GetPixel(X, Y) & 0xFFFFFF);
      Encoder.Check(EGifPutLine(Encoder.File(), Line.data(), W));
    }
    // Close writes the trailer inside this scope, so Out is complete before it is copied.
    Encoder.Close();
  }
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
}

void SaveGifFile(const TDibGraphic& Graphic, const std::string& FileName) {
  WriteFileSafely(FileName, [&](TStream& S) { WriteGif(Graphic, S); });
}

}  // namespace vev
