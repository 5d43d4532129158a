#include "formats/GifWriter.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Packs variable-width codes, least significant bit first, into 255-byte sub-blocks.
class TCodeWriter {
 public:
  explicit TCodeWriter(std::vector<uint8_t>& Out) : FOut(Out) {}
  void Put(int Code, int Width) {
    FBits |= static_cast<uint32_t>(Code) << FCount;
    FCount += Width;
    while (FCount >= 8) {
      Byte(static_cast<uint8_t>(FBits & 0xFF));
      FBits >>= 8;
      FCount -= 8;
    }
  }
  void Finish() {
    if (FCount > 0) Byte(static_cast<uint8_t>(FBits & 0xFF));
    FBits = 0;
    FCount = 0;
    Flush();
    FOut.push_back(0);  // block terminator
  }

 private:
  void Byte(uint8_t B) {
    FBlock.push_back(B);
    if (FBlock.size() == 255) Flush();
  }
  void Flush() {
    if (FBlock.empty()) return;
    FOut.push_back(static_cast<uint8_t>(FBlock.size()));
    FOut.insert(FOut.end(), FBlock.begin(), FBlock.end());
    FBlock.clear();
  }
  std::vector<uint8_t>& FOut;
  std::vector<uint8_t> FBlock;
  uint32_t FBits = 0;
  int FCount = 0;
};

void PutWord(std::vector<uint8_t>& Out, int V) {
  Out.push_back(static_cast<uint8_t>(V & 0xFF));
  Out.push_back(static_cast<uint8_t>((V >> 8) & 0xFF));
}

}  // namespace

const uint32_t* GifStandardPalette() {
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
  Enforce<EInvalidGraphic>(W <= 65535 && H <= 65535, "Image too large for GIF");
  const uint32_t* Palette = GifStandardPalette();

  // Nearest palette entry per colour, remembered per colour.
  std::unordered_map<uint32_t, uint8_t> Cache;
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
  for (char C : std::string("GIF89a")) Out.push_back(static_cast<uint8_t>(C));
  PutWord(Out, W);
  PutWord(Out, H);
  Out.push_back(0xF7);  // global colour table of 256 entries, 8 bits a primary
  Out.push_back(0);
  Out.push_back(0);
  for (int I = 0; I < 256; ++I) {
    Out.push_back(static_cast<uint8_t>(Palette[I] >> 16));
    Out.push_back(static_cast<uint8_t>(Palette[I] >> 8));
    Out.push_back(static_cast<uint8_t>(Palette[I]));
  }
  Out.push_back(0x2C);
  PutWord(Out, 0);
  PutWord(Out, 0);
  PutWord(Out, W);
  PutWord(Out, H);
  Out.push_back(0);
  Out.push_back(8);  // minimum code size

  constexpr int kClear = 256, kEnd = 257;
  TCodeWriter Codes(Out);
  std::unordered_map<uint32_t, int> Table;
  Table.reserve(8192);
  int Next = kEnd + 1, Width = 9;
  Codes.Put(kClear, Width);
  int Prefix = -1;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      const uint8_t K = Nearest(Graphic.GetPixel(X, Y) & 0xFFFFFF);
      if (Prefix < 0) {
        Prefix = K;
        continue;
      }
      const uint32_t Key = static_cast<uint32_t>(Prefix) << 8 | K;
      if (const auto It = Table.find(Key); It != Table.end()) {
        Prefix = It->second;
        continue;
      }
      Codes.Put(Prefix, Width);
      if (Next < 4096) {
        Table.emplace(Key, Next);
        // The decoder widens its codes once the next code needs another bit.
        if (Next == (1 << Width) && Width < 12) ++Width;
        ++Next;
      } else {
        Codes.Put(kClear, Width);
        Table.clear();
        Next = kEnd + 1;
        Width = 9;
      }
      Prefix = K;
    }
  Codes.Put(Prefix, Width);
  Codes.Put(kEnd, Width);
  Codes.Finish();
  Out.push_back(0x3B);
  Stream.WriteBuffer(Out.data(), static_cast<int64_t>(Out.size()));
}

void SaveGifFile(const TDibGraphic& Graphic, const std::string& FileName) {
  WriteFileSafely(FileName, [&](TStream& S) { WriteGif(Graphic, S); });
}

}  // namespace vev
