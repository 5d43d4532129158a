/*
 * Supplies format classes with a stream whose offset 0 is the image's first byte, either the
 * caller's stream or a TMemoryStream copy. It reports reader and writer progress through the
 * raster library's ReportProgress. It loads and saves by file name through CreateDibGraphic,
 * converting with Assign when the registered class differs.
 */
#include "formats/FormatStreams.h"

#include "platform/Exception.h"
#include "platform/ImageLimits.h"
#include "platform/SafeFile.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterRoutines.h"

namespace vev {

void WithStreamFromStart(TStream& Stream, const std::function<void(TStream& Source)>& Work,
                         bool InMemory) {
  // With InMemory set, a file stream at position 0 is still copied, because only a TMemoryStream
  // passes the test.
  if (Stream.Position() == 0 && (!InMemory || dynamic_cast<TMemoryStream*>(&Stream))) {
    Work(Stream);
    return;
  }
  TMemoryStream Copy;
  const int64_t Rest = Stream.Remaining();
  // Nothing left to read gives Work an empty stream rather than an error here.
  if (Rest > 0) Copy.CopyFrom(Stream, Rest);
  // Rewinds the copy so that Work starts at the first copied byte.
  Copy.SetPosition(0);
  Work(Copy);
}

void WriteAtStreamStart(TStream& Stream, const std::function<void(TStream& Target)>& Writer) {
  if (Stream.Position() == 0) {
    Writer(Stream);
    return;
  }
  TMemoryStream Buffer;
  Writer(Buffer);
  Buffer.SetPosition(0);
  // The buffered bytes land at Stream's current position, so offsets the writer computed from 0
  // stay right relative to that point.
  Stream.CopyFrom(Buffer, Buffer.Size());
}

void TProgressReporter::Report(int64_t Current, int64_t Min, int64_t Max) {
  // FLast carries the value ReportProgress returns into the next call; it starts at 255.
  FLast = ReportProgress(FSender, Current, Min, FLast, Max, FEvent);
}

std::unique_ptr<TDibGraphic> LoadDibGraphicFromFile(const std::string& FileName) {
  std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic(FileName);
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  Graphic->LoadFromStream(Stream);
  return Graphic;
}

void SaveDibGraphicToFile(TDibGraphic& Graphic, const std::string& FileName) {
  std::unique_ptr<TDibGraphic> Target = CreateDibGraphic(FileName);
  TDibGraphic* Writer = &Graphic;
  // When the class matches, Graphic is saved directly and no copy is made.
  if (Target->ClassName() != Graphic.ClassName()) {
    Target->Assign(&Graphic);
    Writer = Target.get();
  }
  WriteFileSafely(FileName, [Writer](TStream& Stream) { Writer->SaveToStream(Stream); });
}

}  // namespace vev

namespace vev {

std::string ImageSizeLimitText(int64_t Width, int64_t Height) {
  return Format(
      "The image size %lld x %lld is outside the limits of 1 to %d pixels a side and %lld pixels "
      "in all",
      static_cast<long long>(Width), static_cast<long long>(Height), kMaxImageSide,
      static_cast<long long>(kMaxImagePixels));
}

}  // namespace vev
