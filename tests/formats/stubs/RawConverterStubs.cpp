// Stand-ins for the camera RAW converter library, one per way a converter can
// let its caller down (chosen when compiled): no entry, a failure answer, a
// success answer without a picture or with a broken one, and a converter that
// records where it was asked to write or stops for ever after writing.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[maybe_unused]] bool WriteText(const char* Path, const char* Text, size_t Size) {
  std::FILE* F = std::fopen(Path, "wb");
  if (!F) return false;
  const bool Ok = std::fwrite(Text, 1, Size, F) == Size;
  return std::fclose(F) == 0 && Ok;
}

// Two pixels: red, then blue.
[[maybe_unused]] constexpr char kPicture[] = "P6\n2 1\n255\n\xFF\x00\x00\x00\x00\xFF";

}  // namespace

#ifdef VEV_RAW_STUB_NO_ENTRY
extern "C" __attribute__((visibility("default"))) int32_t convert_raw() {
  return 0;
}
#else
extern "C" __attribute__((visibility("default"))) int32_t read_raw(const char*, const char* Ppm,
                                                                   int32_t, int32_t, int32_t,
                                                                   int32_t, float, float, float,
                                                                   float, float) {
#if defined(VEV_RAW_STUB_FAILING)
  (void)Ppm;
  return 4;
#elif defined(VEV_RAW_STUB_SILENT)
  (void)Ppm;
  return 0;
#elif defined(VEV_RAW_STUB_GARBAGE)
  return WriteText(Ppm, "not a picture", 13) ? 0 : 5;
#elif defined(VEV_RAW_STUB_RECORDING)
  if (const char* Log = std::getenv("VEV_TEST_RAW_LOG")) {
    if (std::FILE* F = std::fopen(Log, "a")) {
      std::fprintf(F, "%s\n", Ppm);
      std::fclose(F);
    }
  }
  return WriteText(Ppm, kPicture, sizeof(kPicture) - 1) ? 0 : 5;
#elif defined(VEV_RAW_STUB_HANGING)
  if (!WriteText(Ppm, kPicture, sizeof(kPicture) - 1)) return 5;
  for (;;) ::pause();
#endif
}
#endif
