// The two loading switches of a camera file's graphic: TRawGraphic, and
// TTiffGraphic for DNG files whose main image is sensor data.
#pragma once

namespace vev {

class TCameraRawOptions {
 public:
  virtual ~TCameraRawOptions() = default;
  // Take the embedded preview when there is one.
  bool PreviewOnly() const { return FPreviewOnly; }
  void SetPreviewOnly(bool Value) { FPreviewOnly = Value; }
  // Convert at half size whatever the settings say.
  bool ForceHalfSize() const { return FForceHalfSize; }
  void SetForceHalfSize(bool Value) { FForceHalfSize = Value; }

 private:
  bool FPreviewOnly = false;
  bool FForceHalfSize = false;
};

}  // namespace vev
