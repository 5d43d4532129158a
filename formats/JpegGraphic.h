// JPEG files through libjpeg: grey, RGB/YCbCr and CMYK/YCCK input, grey and
// true-colour output with quality, progressive scans and optimised coding;
// and the lossless transformations (mirror, transpose, rotate) of a JPEG
// file's coefficients.
#pragma once

#include "raster/DibGraphic.h"

namespace vev {

class TJpegGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TJpegGraphic"; }
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    return std::make_unique<TJpegGraphic>();
  }

  // FF D8 FF E0, two bytes, "JFIF" and 0: only files whose first segment is
  // the JFIF header pass (loading by extension does not use this test).
  bool CanLoadFromStream(TStream& Stream) override;
  void ReadImage(TStream& Stream, int ImageIndex) override;
  // ifGray256 and ifTrueColor only ("JPEG image must be gray scale or true color").
  void SaveToStream(TStream& Stream) override;
  void Assign(const TPersistent* Source) override;

  uint8_t Quality() const { return FQuality; }
  void SetQuality(uint8_t Value) { FQuality = Value < 1 ? 1 : Value > 100 ? 100 : Value; }
  bool Progressive() const { return FProgressive; }
  void SetProgressive(bool Value) { FProgressive = Value; }
  bool OptimizeCoding() const { return FOptimizeCoding; }
  void SetOptimizeCoding(bool Value) { FOptimizeCoding = Value; }

 private:
  uint8_t FQuality = 80;
  bool FProgressive = false;
  bool FOptimizeCoding = false;
};

// The lossless transformations of a JPEG file.
enum TJpegTransformation : uint8_t {
  jtFlipHorizontal = 0,  // mirror left-right
  jtFlipVertical = 1,    // mirror top-bottom
  jtTranspose = 2,
  jtTransverse = 3,
  jtRotate90 = 4,
  jtRotate180 = 5,
  jtRotate270 = 6,
};

// Transforms the JPEG file in Source into Dest without decoding its pixels:
// the coefficients are rearranged, edge blocks that cannot be transformed are
// trimmed, and every marker (APP segments, comments) is copied. Errors raise
// EJpegError. OnProgress gets 0 at the start and 100 at the end.
void TransformJpeg(TStream& Source, TStream& Dest, TJpegTransformation Code,
                   const TProgressEvent& OnProgress = nullptr);

}  // namespace vev
