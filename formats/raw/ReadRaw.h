// The converter library's single entry. It turns a camera RAW file into a
// binary portable pixmap (P6, 8 bits per sample) and answers 0 on success.
//
//   raw_path             the camera file
//   ppm_path             the PPM file to create (replaced when present)
//   half_size            1: one pixel per 2 x 2 sensor block, half the size
//   auto_wb              1: white balance averaged over the whole picture
//   custom_wb            1: the white balance the camera recorded, when any
//   quick_interpolation  1: bilinear demosaicing instead of the adaptive one
//   gamma                the exponent of the tone curve (0.7: out = in^0.7)
//   brightness           the factor applied to linear values before the curve
//   red/green/blue_scale the factors of the three channels, with brightness
//
// A sample becomes round(255 * min(1, linear * brightness * scale)^gamma),
// where linear runs from 0 at the black level to 1 at the white level. The
// picture keeps the sensor's orientation: turning it upright is the caller's.
// On failure no file is left at ppm_path.
#pragma once

#include <cstdint>

#include "formats/raw/RawConverter.h"

extern "C" {

__attribute__((visibility("default"))) int32_t read_raw(const char* raw_path, const char* ppm_path,
                                                        int32_t half_size, int32_t auto_wb,
                                                        int32_t custom_wb,
                                                        int32_t quick_interpolation, float gamma,
                                                        float brightness, float red_scale,
                                                        float green_scale, float blue_scale);
}
