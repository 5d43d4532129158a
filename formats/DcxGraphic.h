// DCX files: several PCX pages behind a table of page offsets.
//
//   0      4      magic 987654321 ($3ADE68B1), little-endian
//   4      4 x n  absolute offsets of the pages, ended by the first 0
//   ...           the pages, each a complete PCX file
//
// Files written here have a table of 1024 entries (a header of 4100 bytes)
// and so hold at most 1023 pages.
#pragma once

#include "formats/PcxGraphic.h"

namespace vev {

class TDcxGraphic : public TPcxGraphic {
 public:
  std::string ClassName() const override { return "TDcxGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TDcxGraphic>();
  }

  bool CanLoadFromStream(TStream& Stream) override;
  int GetImageCount(TStream& Stream) override;
  // Reads page ImageIndex (from 1).
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // A one-page DCX file.
  void SaveToStream(TStream& Stream) override;
  // Adds the image as a new last page ("The DCX file header is full" after 1023).
  void AppendToStream(TStream& Stream) override;
};

}  // namespace vev
