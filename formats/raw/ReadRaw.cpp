/*
 * Exports read_raw with C linkage. Each int32 flag counts as set when it is nonzero, and the
 * floats pass through unchanged. Checking them is left to ConvertRawToPpm, whose result code
 * read_raw returns.
 */
#include "formats/raw/ReadRaw.h"

extern "C" int32_t read_raw(const char* raw_path, const char* ppm_path, int32_t half_size,
                            int32_t auto_wb, int32_t custom_wb, int32_t quick_interpolation,
                            float gamma, float brightness, float red_scale, float green_scale,
                            float blue_scale) {
  vev::raw::TConversionOptions Options;
  Options.HalfSize = half_size != 0;
  Options.AutoWB = auto_wb != 0;
  // custom_wb selects CameraWB, the white balance recorded by the camera.
  Options.CameraWB = custom_wb != 0;
  Options.QuickInterpolation = quick_interpolation != 0;
  Options.Gamma = gamma;
  Options.Brightness = brightness;
  Options.Scale[0] = red_scale;
  Options.Scale[1] = green_scale;
  Options.Scale[2] = blue_scale;
  return static_cast<int32_t>(vev::raw::ConvertRawToPpm(raw_path, ppm_path, Options));
}
