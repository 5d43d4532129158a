/*
 * Provides the plumbing that transforms share: tables of 24-bit row addresses, expansion of
 * indexed rasters to true colour, a wrapper that gives in-place transforms 24-bit rows for any
 * graphic, and the base class's apply and progress helpers. The base Apply goes through
 * ApplyOnDest into a temporary. In-place subclasses reverse this by having ApplyOnDest call
 * ApplyOnCopy, which copies and then calls Apply. All progress helpers pass FLastPercent to
 * ReportProgress and keep what it returns, and BeginProgress resets it to 255 for a new run.
 */
#include "raster/ImageTransform.h"

#include <cstring>

#include "platform/Bitmap.h"
#include "raster/DibGraphic.h"
#include "raster/ZazuvazaError.h"

namespace vev {

namespace {

template <class TImage>
TRows24 RowAddresses(TImage& Image) {
  TRows24 R;
  R.Width = Image.Width();
  R.Height = Image.Height();
  R.Rows.resize(static_cast<size_t>(R.Height));
  for (int Y = 0; Y < R.Height; ++Y) R.Rows[static_cast<size_t>(Y)] = Image.ScanLine(Y);
  return R;
}

}  // namespace

TRows24 RowsOf(TDibGraphic& Image) {
  return RowAddresses(Image);
}
TRows24 RowsOf(TBitmap& Bitmap) {
  return RowAddresses(Bitmap);
}

void ExpandToTrueColor(const TDibGraphic& Source, TDibGraphic& Dest) {
  const int W = Source.Width(), H = Source.Height();
  Dest.NewImage(W, H, ifTrueColor, nullptr, Source.HorizontalDpi(), Source.VerticalDpi());
  if (Source.ImageFormat() == ifTrueColor) {
    for (int Y = 0; Y < H; ++Y)
      std::memcpy(Dest.ScanLine(Y), Source.ScanLine(Y), static_cast<size_t>(W) * 3);
    return;
  }
  // The palette once as blue, green, red; then every index looked up.
  uint8_t Bgr[256][3] = {};
  const TLogPalette& P = Source.LogPalette();
  for (int I = 0; I < P.palNumEntries; ++I) {
    Bgr[I][0] = P.palPalEntry[I].peBlue;
    Bgr[I][1] = P.palPalEntry[I].peGreen;
    Bgr[I][2] = P.palPalEntry[I].peRed;
  }
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* D = Dest.ScanLine(Y);
    // Each pixel copies three bytes from the prepared table instead of reading the palette entry's
    // fields again.
    for (int X = 0; X < W; ++X, D += 3) std::memcpy(D, Bgr[Source.GetPixelIndex(X, Y)], 3);
  }
}

const TDibGraphic& TrueColorOf(const TDibGraphic& Source, TDibGraphic& Holder) {
  // For an indexed Source the returned reference is Holder, so Holder must outlive its use.
  if (Source.ImageFormat() == ifTrueColor) return Source;
  ExpandToTrueColor(Source, Holder);
  return Holder;
}

TTrueColorWork::TTrueColorWork(TGraphic& Graphic, const char* NotTrueColorMessage)
    : FGraphic(Graphic) {
  if (auto* Dib = dynamic_cast<TDibGraphic*>(&Graphic)) {
    if (Dib->ImageFormat() == ifTrueColor) {
      // The rows point into the caller's raster itself, so changes made through Rows() land
      // directly and Commit only needs to notify.
      FRows = RowsOf(*Dib);
    } else {
      FCopy = std::make_unique<TDibGraphic>();
      ExpandToTrueColor(*Dib, *FCopy);
      FRows = RowsOf(*FCopy);
    }
    return;
  }
  FBitmap = std::make_unique<TBitmap>();
  FBitmap->Assign(&Graphic);
  // Assign may produce a bitmap of another depth; checking here fails before any pixel work, with
  // the graphic unchanged.
  if (FBitmap->PixelFormat() != TPixelFormat::pf24bit) throw Exception(NotTrueColorMessage);
  FRows = RowsOf(*FBitmap);
}

TTrueColorWork::~TTrueColorWork() = default;

void NotifyChanged(TGraphic& Graphic) {
  if (Graphic.OnChange) Graphic.OnChange(&Graphic);
}

// A copy or working bitmap is written back through Assign; without one the pixels were already
// changed in place, so only the listener is told.
void TTrueColorWork::Commit() {
  if (FCopy)
    FGraphic.Assign(FCopy.get());
  else if (FBitmap)
    FGraphic.Assign(FBitmap.get());
  else
    NotifyChanged(FGraphic);
}

void TImageTransform::Apply(TDibGraphic& Graphic) {
  TDibGraphic Temporary;
  ApplyOnDest(Graphic, Temporary);
  Graphic.Assign(&Temporary);
}

void TImageTransform::ApplyOnDest(const TDibGraphic&, TDibGraphic&) {
  throw EZazuvazaError(
      Format("Method %s not implemented for %s class", "\"ApplyOnDest\"", ClassName().c_str()));
}

void TImageTransform::ApplyOnCopy(const TDibGraphic& Source, TDibGraphic& Dest) {
  // This branch must come before EmptySource, which throws when the two are one object.
  if (&Source == &Dest) {
    Apply(Dest);
    return;
  }
  // An empty Source leaves Dest empty, and Apply is never called.
  if (EmptySource(Source, Dest)) return;
  Dest.Assign(&Source);
  Apply(Dest);
}

bool TImageTransform::EmptySource(const TDibGraphic& Source, TDibGraphic& Dest) {
  // Re-creating Dest would free the pixels still to be read.
  if (&Source == &Dest) throw EZazuvazaError("Source and destination must be different images");
  if (!Source.IsEmpty()) return false;
  Dest.Assign(nullptr);
  return true;
}

void TImageTransform::BeginProgress() {
  FLastPercent = 255;
  FLastPercent = ReportProgress(this, 0, 0, FLastPercent, 100, OnProgress);
}

void TImageTransform::StepProgress(int64_t Index, int64_t Count) {
  // Passing Count - 1 as the maximum makes the last index reach the end of the range; with Count 1
  // the maximum is 0.
  FLastPercent = ReportProgress(this, Index, 0, FLastPercent, Count - 1, OnProgress);
}

void TImageTransform::ReportAt(int64_t Current, int64_t Max) {
  FLastPercent = ReportProgress(this, Current, 0, FLastPercent, Max, OnProgress);
}

void TImageTransform::EndProgress() {
  FLastPercent = ReportProgress(this, 100, 0, FLastPercent, 100, OnProgress);
}

}  // namespace vev
