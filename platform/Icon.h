// An icon as the platform keeps it: the bytes of an icon file (a directory
// of entries and their images). Raster images become icons through their
// AssignTo; the window shows them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Object.h"
#include "platform/Stream.h"

namespace vev {

class TIcon : public TPersistent {
 public:
  std::string ClassName() const override { return "TIcon"; }

  // Reads an icon file from the stream's position to its end. A stream that
  // does not start with an icon directory (reserved 0, type 1, at least one
  // entry, the entries inside the stream) raises EInvalidGraphic and leaves
  // the icon as it was.
  void LoadFromStream(TStream& Stream);
  void SaveToStream(TStream& Stream) const;

  bool Empty() const { return FData.empty(); }
  // The first entry's size (an entry's 0 stands for 256); 0 when empty.
  int Width() const;
  int Height() const;
  const std::vector<uint8_t>& Data() const { return FData; }

 private:
  std::vector<uint8_t> FData;
};

}  // namespace vev
