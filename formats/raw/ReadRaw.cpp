#include "formats/raw/ReadRaw.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// The decoder runs in a child process: a camera file that makes the decoding
// library itself fault (seen with damaged TIFF directories) then fails this
// call with crCannotDecode instead of taking the calling program down. The
// child only decodes and writes the pixmap; its answer is its exit status.
int32_t ConvertInChild(const char* RawPath, const char* PpmPath,
                       const vev::raw::TConversionOptions& Options) {
  std::fflush(nullptr);
  const pid_t Child = ::fork();
  if (Child < 0) return vev::raw::ConvertRawToPpm(RawPath, PpmPath, Options);
  if (Child == 0) _exit(static_cast<int>(vev::raw::ConvertRawToPpm(RawPath, PpmPath, Options)));
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0)
    if (errno != EINTR) return vev::raw::crCannotDecode;
  if (WIFEXITED(Status)) return static_cast<int32_t>(WEXITSTATUS(Status));
  if (PpmPath) std::remove(PpmPath);  // whatever the faulting child left
  return vev::raw::crCannotDecode;
}

}  // namespace

extern "C" int32_t read_raw(const char* raw_path, const char* ppm_path, int32_t half_size,
                            int32_t auto_wb, int32_t custom_wb, int32_t quick_interpolation,
                            float gamma, float brightness, float red_scale, float green_scale,
                            float blue_scale) {
  vev::raw::TConversionOptions Options;
  Options.HalfSize = half_size != 0;
  Options.AutoWB = auto_wb != 0;
  Options.CameraWB = custom_wb != 0;
  Options.QuickInterpolation = quick_interpolation != 0;
  Options.Gamma = gamma;
  Options.Brightness = brightness;
  Options.Scale[0] = red_scale;
  Options.Scale[1] = green_scale;
  Options.Scale[2] = blue_scale;
  return ConvertInChild(raw_path, ppm_path, Options);
}
