/*
 * Loads a GIF by reading the rest of the stream into memory and handing it to giflib through a
 * read callback over that buffer. The bytes are walked twice: once to count frames, then with a
 * fresh reader to draw frames onto a true-colour raster the size of the logical screen. Each frame
 * up to the shown one is drawn over what earlier frames left behind, and its disposal (background
 * fill or restore of saved rows) is applied before the next frame is drawn. Saving hands the
 * raster to the GIF writer.
 */
#include "formats/GifGraphic.h"

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "formats/FormatStreams.h"
#include "formats/GifWriter.h"
#include "platform/Exception.h"
#include "platform/ImageLimits.h"

namespace vev {

namespace {

struct TGifSource {
  const std::vector<uint8_t>* Data;
  size_t Position = 0;
};

// Copies at most Length bytes from the current position and advances it, returning the count
// copied; at the end of the data it returns fewer bytes, down to 0, and a negative Length copies
// nothing.
int ReadGifBytes(GifFileType* File, GifByteType* Buffer, int Length) {
  auto* Source = static_cast<TGifSource*>(File->UserData);
  const size_t Left = Source->Data->size() - Source->Position;
  const size_t N = Length < 0 ? 0 : std::min(Left, static_cast<size_t>(Length));
  if (N > 0) std::memcpy(Buffer, Source->Data->data() + Source->Position, N);
  Source->Position += N;
  return static_cast<int>(N);
}

// One pass over the file through giflib's record interface.
class TGifReader {
 public:
  // FSource keeps a pointer to Data, so Data must outlive the reader.
  explicit TGifReader(const std::vector<uint8_t>& Data) : FSource{&Data} {
    int Error = 0;
    FFile = DGifOpen(&FSource, ReadGifBytes, &Error);
    if (!FFile) Fail(Error);
  }
  // If DGifOpen failed, the constructor threw and this destructor never runs, so FFile is never
  // null here.
  ~TGifReader() {
    int Error = 0;
    DGifCloseFile(FFile, &Error);
  }
  TGifReader(const TGifReader&) = delete;
  TGifReader& operator=(const TGifReader&) = delete;

  GifFileType* File() { return FFile; }
  [[noreturn]] static void Fail(int Error) {
    const char* Text = GifErrorString(Error);
    throw EInvalidGraphic(std::string("GIF: ") + (Text ? Text : "unknown error"));
  }
  // Any giflib result other than GIF_OK becomes EInvalidGraphic carrying giflib's error text from
  // the handle.
  void Check(int Result) {
    if (Result != GIF_OK) Fail(FFile->Error);
  }

  // Moves to the next frame's descriptor, noting its graphic control block.
  // False at the trailer.
  bool NextFrame(GraphicsControlBlock& Control) {
    // Reset so a frame without a graphic control extension gets no transparent index and
    // unspecified disposal; a later control extension before the same descriptor overwrites an
    // earlier one.
    Control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    for (;;) {
      GifRecordType Type = UNDEFINED_RECORD_TYPE;
      Check(DGifGetRecordType(FFile, &Type));
      if (Type == TERMINATE_RECORD_TYPE) return false;
      if (Type == IMAGE_DESC_RECORD_TYPE) {
        Check(DGifGetImageDesc(FFile));
        return true;
      }
      if (Type == EXTENSION_RECORD_TYPE) ReadExtension(Control);
    }
  }

  // Reads and discards the frame's LZW blocks so the next NextFrame starts at the following
  // record; only frame counting uses it.
  void SkipFrameData() {
    int CodeSize = 0;
    GifByteType* Block = nullptr;
    Check(DGifGetCode(FFile, &CodeSize, &Block));
    while (Block) Check(DGifGetCodeNext(FFile, &Block));
  }

 private:
  void ReadExtension(GraphicsControlBlock& Control) {
    int Code = 0;
    GifByteType* Block = nullptr;
    Check(DGifGetExtension(FFile, &Code, &Block));
    // Block[0] is the sub-block length, and the control block needs 4 bytes; all remaining
    // sub-blocks are read in every case so the reader stays aligned with the records.
    if (Code == GRAPHICS_EXT_FUNC_CODE && Block && Block[0] >= 4)
      DGifExtensionToGCB(Block[0], Block + 1, &Control);
    while (Block) Check(DGifGetExtensionNext(FFile, &Block));
  }

  TGifSource FSource;
  GifFileType* FFile = nullptr;
};

// Number of frames; a file cut after its first frame counts what it holds.
int CountFrames(const std::vector<uint8_t>& Data) {
  // Opening failures are raised before the try. A decode error after at least one whole frame
  // stops the count and keeps it, while an error before any frame is rethrown.
  TGifReader Reader(Data);
  int Count = 0;
  try {
    GraphicsControlBlock Control;
    while (Reader.NextFrame(Control)) {
      Reader.SkipFrameData();
      ++Count;
    }
  } catch (const EInvalidGraphic&) {
    if (Count == 0) throw;
  }
  return Count;
}

TColorValue MapColor(const ColorMapObject* Map, int Index) {
  // A missing map or an index outside it gives black; otherwise the colour is packed as 0xRRGGBB.
  if (!Map || Index < 0 || Index >= Map->ColorCount) return 0;
  const GifColorType& C = Map->Colors[Index];
  return static_cast<TColorValue>(C.Red) << 16 | static_cast<TColorValue>(C.Green) << 8 | C.Blue;
}

void PutColor(TDibGraphic& G, int X, int Y, TColorValue C) {
  // Stores blue, green, red at X*3 in row Y; the raster must be 24-bit and X, Y inside it, which
  // callers ensure.
  uint8_t* P = G.ScanLine(Y) + X * 3;
  P[0] = static_cast<uint8_t>(C);
  P[1] = static_cast<uint8_t>(C >> 8);
  P[2] = static_cast<uint8_t>(C >> 16);
}

// The frame's rectangle inside the screen.
TRect FrameRect(const GifFileType* F) {
  const GifImageDesc& D = F->Image;
  // Right and Bottom are summed in 64 bits and clamped to at least Left and Top, so the rectangle
  // never has negative size: Left 300, Width 100 on a 350-wide screen gives 300 to 350.
  const int Left = std::clamp(D.Left, 0, F->SWidth), Top = std::clamp(D.Top, 0, F->SHeight);
  const int Right =
      static_cast<int>(std::clamp<int64_t>(int64_t{D.Left} + D.Width, Left, F->SWidth));
  const int Bottom =
      static_cast<int>(std::clamp<int64_t>(int64_t{D.Top} + D.Height, Top, F->SHeight));
  return Rect(Left, Top, Right, Bottom);
}

// Row (from the frame's top) of the N-th line stored, for interlaced frames.
int InterlacedRow(int N, int Height) {
  // Passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2. For Height 10 the passes hold 2, 1, 2
  // and 5 lines, so N = 3 falls in the third pass and maps to row 2.
  static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int Pass = 0; Pass < 4; ++Pass) {
    const int InPass =
        Height > kStart[Pass] ? (Height - kStart[Pass] + kStep[Pass] - 1) / kStep[Pass] : 0;
    if (N < InPass) return kStart[Pass] + N * kStep[Pass];
    N -= InPass;
  }
  return Height;
}

// Decodes the current frame's lines and draws them over G.
void DrawFrame(TGifReader& Reader, const GraphicsControlBlock& Control, TDibGraphic& G) {
  GifFileType* F = Reader.File();
  const GifImageDesc& D = F->Image;
  // The frame's own size is checked before its line buffer is allocated; a local colour map takes
  // precedence over the global one.
  Enforce<EInvalidGraphic>(ImageSizeAllowed(D.Width, D.Height),
                           ImageSizeLimitText(D.Width, D.Height));
  const ColorMapObject* Map = D.ColorMap ? D.ColorMap : F->SColorMap;
  std::vector<GifPixelType> Line(static_cast<size_t>(D.Width));
  for (int N = 0; N < D.Height; ++N) {
    // Each line is decoded even when it falls outside the screen, so the decoder stays in step
    // with the rows.
    Reader.Check(DGifGetLine(F, Line.data(), D.Width));
    const int Y = D.Top + (D.Interlace ? InterlacedRow(N, D.Height) : N);
    if (Y < 0 || Y >= F->SHeight) continue;
    for (int X = 0; X < D.Width; ++X) {
      const int ScreenX = D.Left + X;
      // Pixels with the transparent index leave whatever is already on the screen.
      if (ScreenX >= F->SWidth || Line[X] == Control.TransparentColor) continue;
      PutColor(G, ScreenX, Y, MapColor(Map, Line[X]));
    }
  }
}

// What a frame leaves behind for the next one.
struct TDisposal {
  int Mode = DISPOSAL_UNSPECIFIED;
  TRect Area;
  std::vector<uint8_t> Saved;  // the area's rows before the frame, for DISPOSE_PREVIOUS
};

TDisposal PrepareDisposal(const GifFileType* F, const GraphicsControlBlock& Control,
                          const TDibGraphic& G) {
  // The area is the clamped rectangle, so the saved rows and a later restore stay inside the
  // raster; Saved holds rows top to bottom, Width*3 bytes each.
  TDisposal D{Control.DisposalMode, FrameRect(F), {}};
  if (D.Mode != DISPOSE_PREVIOUS) return D;
  for (int Y = D.Area.Top; Y < D.Area.Bottom; ++Y) {
    const uint8_t* Row = G.ScanLine(Y) + D.Area.Left * 3;
    D.Saved.insert(D.Saved.end(), Row, Row + D.Area.Width() * 3);
  }
  return D;
}

// Background disposal refills the area with the screen background; previous disposal copies the
// saved rows back in the order they were saved; any other mode leaves the frame as drawn.
void Dispose(const TDisposal& D, TColorValue Background, TDibGraphic& G) {
  size_t Offset = 0;
  for (int Y = D.Area.Top; Y < D.Area.Bottom; ++Y) {
    if (D.Mode == DISPOSE_BACKGROUND)
      for (int X = D.Area.Left; X < D.Area.Right; ++X) PutColor(G, X, Y, Background);
    if (D.Mode == DISPOSE_PREVIOUS && !D.Saved.empty()) {
      const size_t N = static_cast<size_t>(D.Area.Width()) * 3;
      std::memcpy(G.ScanLine(Y) + D.Area.Left * 3, D.Saved.data() + Offset, N);
      Offset += N;
    }
  }
}

std::vector<uint8_t> ReadRest(TStream& S) {
  // A position past the stream's size yields empty data.
  const int64_t Size = S.Size() - S.Position();
  std::vector<uint8_t> Data(static_cast<size_t>(Size > 0 ? Size : 0));
  if (!Data.empty()) S.ReadBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  return Data;
}

}  // namespace

int GifShownFrame(int Count) {
  // nearbyint rounds halves to even in the default rounding mode: 2 or 3 frames show frame 1 or 2,
  // 4 and 5 frames both show frame 2; 0 or 1 frames show frame 0.
  if (Count <= 1) return 0;
  return std::max(1, static_cast<int>(std::nearbyint(Count * 0.5)));
}

bool TGifGraphic::CanLoadFromStream(TStream& Stream) {
  char B[6];
  // Seeks back by exactly the bytes read, so the position is unchanged even on a stream shorter
  // than six bytes.
  const int64_t N = Stream.Read(B, 6);
  Stream.Seek(-N, TSeekOrigin::soCurrent);
  return N == 6 && (std::memcmp(B, "GIF87a", 6) == 0 || std::memcmp(B, "GIF89a", 6) == 0);
}

void TGifGraphic::ReadImage(TStream& Stream, int) {
  TProgressReporter Reporter(this, OnProgress);
  Reporter.Percent(0);
  const std::vector<uint8_t> Data = ReadRest(Stream);
  FGifFrameCount = CountFrames(Data);
  // A second reader starts again from the first byte, since the counting pass consumed the first.
  TGifReader Reader(Data);
  GifFileType* F = Reader.File();
  Enforce<EInvalidGraphic>(ImageSizeAllowed(F->SWidth, F->SHeight),
                           ImageSizeLimitText(F->SWidth, F->SHeight));
  // No code is shorter than 3 bits or stands for more than 4096 pixels: a
  // screen larger than all the file's bytes could describe is refused before
  // its raster is made.
  Enforce<EInvalidGraphic>(
      int64_t{F->SWidth} * F->SHeight <= static_cast<int64_t>(Data.size()) * 8 / 3 * 4096 + 4096,
      Format("GIF: a screen of %d x %d pixels is larger than the file holds", F->SWidth,
             F->SHeight));
  // Without a global colour map the background is black.
  const TColorValue Background = MapColor(F->SColorMap, F->SBackGroundColor);
  NewImage(F->SWidth, F->SHeight, ifTrueColor, nullptr, 0, 0);
  FillWithColor(Background);
  // Clears transparency left over from an earlier load.
  SetTransparent(false);
  const int Shown = GifShownFrame(FGifFrameCount);
  GraphicsControlBlock Control;
  // With no frames counted, the loop never runs and the background-filled screen is the result.
  for (int Frame = 0; Frame <= Shown && FGifFrameCount > 0; ++Frame) {
    Enforce<EInvalidGraphic>(Reader.NextFrame(Control), "GIF: frame missing");
    const TDisposal Disposal = PrepareDisposal(F, Control, *this);
    DrawFrame(Reader, Control, *this);
    Reporter.Report(Frame + 1, 0, Shown + 1);
    // The shown frame itself is not disposed, so it stays as the animation displays it.
    if (Frame < Shown) Dispose(Disposal, Background, *this);
  }
  // Control holds the control block of the last frame read, and only single-frame images become
  // transparent.
  if (FGifFrameCount == 1 && Control.TransparentColor != NO_TRANSPARENT_COLOR) {
    SetTransparent(true);
    SetTransparentPixel(4);
    SetTransparentColor(Background);
  }
  Reporter.Percent(100);
}

void TGifGraphic::SaveToStream(TStream& Stream) {
  WriteGif(*this, Stream);
}

}  // namespace vev
