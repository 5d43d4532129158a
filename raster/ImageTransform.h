// Base of all raster transforms: an object the caller creates, configures,
// applies once and frees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace vev {

class TDibGraphic;
class TBitmap;
class TGraphic;

// Row addresses, top to bottom, of a 24-bit image (blue, green, red bytes).
struct TRows24 {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t*> Rows;
  uint8_t* operator[](int Y) const { return Rows[static_cast<size_t>(Y)]; }
};

// Rows of a true-colour raster (which must not be empty).
TRows24 RowsOf(TDibGraphic& Image);
// Rows of a 24-bit working bitmap.
TRows24 RowsOf(TBitmap& Bitmap);

// Dest := Source expanded to true colour (indexed pixels through their
// palette), with the source's resolution. Source must not be empty.
void ExpandToTrueColor(const TDibGraphic& Source, TDibGraphic& Dest);
// Source itself when it is true colour, else Holder filled with its expansion.
const TDibGraphic& TrueColorOf(const TDibGraphic& Source, TDibGraphic& Holder);

// Tells Graphic's listener that its pixels were changed in place.
void NotifyChanged(TGraphic& Graphic);

// The 24-bit pixels of an image that an in-place transform works on. A
// true-colour raster is worked on directly; any other raster through a
// true-colour copy; another graphic through a 24-bit working bitmap, which
// must come out as 24 bits (else Exception(NotTrueColorMessage)). Commit
// writes the result back into the graphic (or signals the in-place change).
class TTrueColorWork {
 public:
  TTrueColorWork(TGraphic& Graphic, const char* NotTrueColorMessage);
  ~TTrueColorWork();
  TTrueColorWork(const TTrueColorWork&) = delete;
  TTrueColorWork& operator=(const TTrueColorWork&) = delete;

  const TRows24& Rows() const { return FRows; }
  int Width() const { return FRows.Width; }
  int Height() const { return FRows.Height; }
  void Commit();

 private:
  TGraphic& FGraphic;
  std::unique_ptr<TDibGraphic> FCopy;
  std::unique_ptr<TBitmap> FBitmap;
  TRows24 FRows;
};

class TImageTransform : public TObject {
 public:
  std::string ClassName() const override { return "TImageTransform"; }

  // Transforms Graphic in place. Base: ApplyOnDest into a temporary image,
  // then Graphic.Assign(temporary); Graphic is unchanged when that fails.
  virtual void Apply(TDibGraphic& Graphic);
  // Writes the result into Dest, leaving Source unchanged. Base: fails with
  // Method "ApplyOnDest" not implemented for TXxx class.
  virtual void ApplyOnDest(const TDibGraphic& Source, TDibGraphic& Dest);

  TProgressEvent OnProgress;

 protected:
  // Sets the last percent to 255 and reports 0.
  void BeginProgress();
  // Reports Index of Count (0 .. Count - 1).
  void StepProgress(int64_t Index, int64_t Count);
  // Reports Current between 0 and Max.
  void ReportAt(int64_t Current, int64_t Max);
  void EndProgress();

  // For transforms that work in place: Dest.Assign(Source), then Apply(Dest)
  // (only Apply when they are one object).
  void ApplyOnCopy(const TDibGraphic& Source, TDibGraphic& Dest);
  // For an empty Source: Dest becomes empty too and true is returned. Source
  // and Dest being one object fails with "Source and destination must be
  // different images".
  static bool EmptySource(const TDibGraphic& Source, TDibGraphic& Dest);

  uint8_t FLastPercent = 255;
};

}  // namespace vev
