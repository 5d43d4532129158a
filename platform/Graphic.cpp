/*
 * Implements TGraphic's file loading and saving through its stream methods: loading opens a
 * TFileStream, saving hands SaveToStream to WriteFileSafely.
 */
#include "platform/Graphic.h"

#include "platform/SafeFile.h"
#include "platform/Stream.h"

namespace vev {

void TGraphic::LoadFromFile(const std::string& FileName) {
  TFileStream Stream(FileName, TFileStream::fmOpenRead);
  LoadFromStream(Stream);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  WriteFileSafely(FileName, [this](TStream& Stream) { SaveToStream(Stream); });
}

}  // namespace vev
