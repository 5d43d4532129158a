// GIF files read through giflib and written with the standard palette.
//
//   "GIF87a" or "GIF89a"; the logical screen's width and height (16-bit
//   little-endian), flags, background colour index, aspect byte; the global
//   colour table; then blocks: extensions ("!", among them the graphic
//   control extension with the frame's transparent index and disposal) and
//   frames ("," position, size, flags, local colour table, LZW data), up to
//   the trailer ";".
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TGifGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TGifGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TGifGraphic>();
  }

  // "GIF87a" or "GIF89a".
  bool CanLoadFromStream(TStream& Stream) override;
  // A true-colour raster of the logical screen's size, filled with the
  // screen's background colour. A single frame is drawn at its position;
  // when it has a transparent index the image becomes transparent with the
  // background colour as its transparent colour. Of an animation of N
  // frames, frame round(N / 2) (counted from 0, at least 1) is shown as the
  // animation shows it: the frames before it drawn and disposed in turn.
  // Errors: EInvalidGraphic.
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // The standard palette, nearest colours (GifWriter.h).
  void SaveToStream(TStream& Stream) override;

  // Frames found by the last ReadImage.
  int GifFrameCount() const { return FGifFrameCount; }

 private:
  int FGifFrameCount = 0;
};

// The frame (from 0) shown of a GIF with Count frames.
int GifShownFrame(int Count);

}  // namespace vev
