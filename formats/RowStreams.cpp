#include "formats/RowStreams.h"

#include <typeinfo>

#include "formats/JpegGraphic.h"
#include "formats/JpegRowReader.h"
#include "formats/JpegRowWriter.h"
#include "formats/PpmGraphic.h"
#include "formats/PpmRowReader.h"
#include "formats/PpmRowWriter.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The whole-image class the registry gives for the file's extension, so
// that both roads read a file as the same format; null when it has none.
std::unique_ptr<TDibGraphic> ClassFor(const std::string& FileName) {
  try {
    return CreateDibGraphic(FileName);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Whether the class is exactly T (a class derived from it may read otherwise).
template <class T>
bool Is(const std::unique_ptr<TDibGraphic>& Kind) {
  return Kind && typeid(*Kind) == typeid(T);
}

}  // namespace

std::unique_ptr<TRowReader> OpenRowReader(const std::string& FileName) {
  const std::unique_ptr<TDibGraphic> Kind = ClassFor(FileName);
  if (Is<TJpegGraphic>(Kind)) return std::make_unique<TJpegRowReader>(FileName);
  if (Is<TPpmGraphic>(Kind)) return TPpmRowReader::Open(FileName);
  return nullptr;
}

bool CanWriteRows(const std::string& FileName) {
  const std::unique_ptr<TDibGraphic> Kind = ClassFor(FileName);
  return Is<TJpegGraphic>(Kind) || Is<TPpmGraphic>(Kind);
}

bool WritesJpeg(const std::string& FileName) {
  return Is<TJpegGraphic>(ClassFor(FileName));
}

std::unique_ptr<TRowWriter> CreateRowWriter(const std::string& FileName, TStream& Stream, int Width,
                                            int Height, int Quality,
                                            const std::string& JpegHeader) {
  const std::unique_ptr<TDibGraphic> Kind = ClassFor(FileName);
  // The resolution a raster made without one has (the display's).
  TDibGraphic Plain;
  Plain.NewImage(1, 1, ifTrueColor, nullptr, 0, 0);
  if (Is<TJpegGraphic>(Kind))
    return std::make_unique<TJpegRowWriter>(Stream, Width, Height, Quality, Plain.HorizontalDpi(),
                                            Plain.VerticalDpi(), JpegHeader);
  if (Is<TPpmGraphic>(Kind)) return std::make_unique<TPpmRowWriter>(Stream, Width, Height);
  return nullptr;
}

}  // namespace vev
