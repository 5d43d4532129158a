// The merge of two JPEG files into one on the band road, against the floor
// any merge of them has: libjpeg decoding both inputs and encoding one
// output, one step after another on one core. Makes its own pair (6000 x 4000
// by default, or W H given), times each run as the median of three, and prints
// the ratios. Arguments starting with "--" are ignored (make bench passes one).
#include <cstdio>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "effects/DynamicRangeFiles.h"
#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"

namespace {

using namespace vev;

// A smooth picture with fine noise (as a photograph compresses), one row at a time.
void MakeRow(std::vector<uint8_t>& Row, int W, int H, int Y, unsigned Seed, unsigned& State) {
  for (int X = 0; X < W; ++X) {
    State = State * 1664525u + 1013904223u;
    const int Noise = static_cast<int>(State >> 28) - 8;
    const int Base = (X * 255 / W + Y * 255 / H + static_cast<int>(Seed) * 60) / 2;
    for (int C = 0; C < 3; ++C)
      Row[3 * X + C] = static_cast<uint8_t>(std::clamp(Base + Noise + C * 20 - 20, 0, 255));
  }
}

void WritePicture(const std::string& File, int W, int H, unsigned Seed) {
  FILE* F = std::fopen(File.c_str(), "wb");
  jpeg_compress_struct C{};
  jpeg_error_mgr E{};
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  jpeg_stdio_dest(&C, F);
  C.image_width = static_cast<JDIMENSION>(W);
  C.image_height = static_cast<JDIMENSION>(H);
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, 92, TRUE);
  jpeg_start_compress(&C, TRUE);
  std::vector<uint8_t> Row(static_cast<size_t>(W) * 3);
  unsigned State = Seed;
  for (int Y = 0; Y < H; ++Y) {
    MakeRow(Row, W, H, Y, Seed, State);
    JSAMPROW P = Row.data();
    jpeg_write_scanlines(&C, &P, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  std::fclose(F);
}

// Decodes a JPEG file whole into Pixels (as a plain decoder does).
void Decode(const std::string& File, std::vector<uint8_t>& Pixels, int& W, int& H) {
  FILE* F = std::fopen(File.c_str(), "rb");
  jpeg_decompress_struct D{};
  jpeg_error_mgr E{};
  D.err = jpeg_std_error(&E);
  jpeg_create_decompress(&D);
  jpeg_stdio_src(&D, F);
  jpeg_read_header(&D, TRUE);
  jpeg_start_decompress(&D);
  W = static_cast<int>(D.output_width);
  H = static_cast<int>(D.output_height);
  Pixels.resize(static_cast<size_t>(W) * static_cast<size_t>(H) * 3);
  while (D.output_scanline < D.output_height) {
    JSAMPROW P =
        Pixels.data() + static_cast<size_t>(D.output_scanline) * static_cast<size_t>(W) * 3;
    jpeg_read_scanlines(&D, &P, 1);
  }
  jpeg_finish_decompress(&D);
  jpeg_destroy_decompress(&D);
  std::fclose(F);
}

void Encode(const std::string& File, const std::vector<uint8_t>& Pixels, int W, int H) {
  FILE* F = std::fopen(File.c_str(), "wb");
  jpeg_compress_struct C{};
  jpeg_error_mgr E{};
  C.err = jpeg_std_error(&E);
  jpeg_create_compress(&C);
  jpeg_stdio_dest(&C, F);
  C.image_width = static_cast<JDIMENSION>(W);
  C.image_height = static_cast<JDIMENSION>(H);
  C.input_components = 3;
  C.in_color_space = JCS_RGB;
  jpeg_set_defaults(&C);
  jpeg_set_quality(&C, 92, TRUE);
  jpeg_start_compress(&C, TRUE);
  while (C.next_scanline < C.image_height) {
    JSAMPROW P = const_cast<uint8_t*>(Pixels.data()) +
                 static_cast<size_t>(C.next_scanline) * static_cast<size_t>(W) * 3;
    jpeg_write_scanlines(&C, &P, 1);
  }
  jpeg_finish_compress(&C);
  jpeg_destroy_compress(&C);
  std::fclose(F);
}

// The median wall time of three runs, in seconds.
double Median3(const std::function<void()>& Run) {
  std::vector<double> T;
  for (int I = 0; I < 3; ++I) {
    const auto Start = std::chrono::steady_clock::now();
    Run();
    T.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  std::sort(T.begin(), T.end());
  return T[1];
}

}  // namespace

int main(int Argc, char** Argv) {
  std::vector<int> Size;
  for (int I = 1; I < Argc; ++I)
    if (Argv[I][0] != '-') Size.push_back(std::atoi(Argv[I]));
  const int W = Size.size() >= 2 ? Size[0] : 6000, H = Size.size() >= 2 ? Size[1] : 4000;
  TProgramUnits Units;
  const std::filesystem::path Dir =
      std::filesystem::temp_directory_path() / ("vev-bench-merge-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Dir);
  const std::string Dark = (Dir / "dark.jpg").string(), Light = (Dir / "light.jpg").string(),
                    Out = (Dir / "out.jpg").string();
  WritePicture(Dark, W, H, 1);
  WritePicture(Light, W, H, 2);
  std::printf("pair: %d x %d (%.1f MP), JPEG quality 92 in and out\n", W, H, W * (H / 1e6));

  const double Floor = Median3([&] {
    std::vector<uint8_t> A, B;
    int Aw, Ah, Bw, Bh;
    Decode(Dark, A, Aw, Ah);
    Decode(Light, B, Bw, Bh);
    Encode(Out, A, Aw, Ah);
  });
  std::printf("%-36s %7.3f s  1.00 x\n", "codec floor (decode x 2 + encode)", Floor);
  const struct {
    const char* Name;
    uint8_t Method;
  } Methods[] = {{"none", vmNone}, {"light", vmLight}, {"heavy", vmHeavy}};
  for (const auto& M : Methods) {
    bool Taken = true;
    const double T = Median3([&] {
      TDynamicRangeFiles Files;
      Files.DarkFile = Dark;
      Files.LightFile = Light;
      Files.OutFile = Out;
      Files.Method = M.Method;
      Files.Quality = 92;
      Taken = Files.Run() && Taken;
    });
    std::printf("merge --method %-21s %7.3f s  %4.2f x%s\n", M.Name, T, T / Floor,
                Taken ? "" : "  (band road not taken)");
  }
  std::filesystem::remove_all(Dir);
  return 0;
}
