// Speed of the format classes against their libraries used directly and
// against the libraries' own command-line programs on the same files:
// JPEG on a 6000 x 4000 picture (djpeg, cjpeg), PNG and TIFF on 3000 x 2000.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <cstdio>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/FormatsLibrary.h"
#include "formats/JpegGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/TiffGraphic.h"

using namespace vev;

namespace {

// A picture with photo-like content: smooth gradients, edges and grain.
void FillPhoto(TDibGraphic& G, int W, int H) {
  // Rows are written three bytes per pixel, and the seed is fixed below, so every call with the
  // same size produces the same pixels.
  G.NewImage(W, H, ifTrueColor, nullptr, 300, 300);
  uint32_t Seed = 12345;
  for (int Y = 0; Y < H; ++Y) {
    uint8_t* Row = G.ScanLine(Y);
    for (int X = 0; X < W; ++X) {
      // A 32-bit linear congruential step; unsigned arithmetic wraps modulo 2^32. The top four
      // bits minus 8 give grain from -8 to 7.
      Seed = Seed * 1664525u + 1013904223u;
      const int Grain = static_cast<int>(Seed >> 28) - 8;
      // A soft sine-cosine wave of ±0.25 around 0.5, plus 0.15 on alternate 400 x 300 blocks for
      // hard edges. At X = 0, Y = 0 both terms are zero, so V = 0.5.
      const double V =
          0.5 + 0.25 * std::sin(X / 97.0) * std::cos(Y / 61.0) + ((X / 400 + Y / 300) % 2) * 0.15;
      for (int C = 0; C < 3; ++C) {
        // Each channel has its own scale (180, 210, 240), so the channels differ. With V = 0.5 and
        // grain 3, channel 0 is 90 + 3 = 93; the clamp keeps the result in 0..255.
        const int Value = static_cast<int>(V * (180 + 30 * C)) + Grain;
        Row[3 * X + C] = static_cast<uint8_t>(Value < 0 ? 0 : Value > 255 ? 255 : Value);
      }
    }
  }
}

// The paths are fixed, so runs that share /tmp overwrite each other's files.
std::string TempPath(const char* Name) {
  return std::string("/tmp/vev-bench-formats-") + Name;
}

// Built once. It holds the encoded bytes in memory for the decode benchmarks, and file copies for
// djpeg and cjpeg.
struct TJpegFixture {
  TJpegGraphic Source;
  std::vector<uint8_t> Bytes;
  std::string JpegFile = TempPath("photo.jpg");
  std::string PpmFile = TempPath("photo.ppm");
  TJpegFixture() {
    FillPhoto(Source, 6000, 4000);
    // Quality 85 matches the -quality 85 passed to cjpeg, so both encoders do comparable work.
    Source.SetQuality(85);
    TMemoryStream S;
    Source.SaveToStream(S);
    Bytes = S.Data();
    S.SaveToFile(JpegFile);
    // The same pixels as a PPM file for cjpeg.
    std::FILE* F = std::fopen(PpmFile.c_str(), "wb");
    // Binary PPM header: width, height, then the maximum sample value.
    std::fprintf(F, "P6\n6000 4000\n255\n");
    std::vector<uint8_t> Row(6000 * 3);
    for (int Y = 0; Y < 4000; ++Y) {
      std::memcpy(Row.data(), Source.ScanLine(Y), Row.size());
      // PPM wants red first, so each row is byte-swapped from the graphic's order. The libraries
      // are asked for BGR elsewhere, so they need no swap.
      SwapRedBlue(Row.data(), Row.size());
      std::fwrite(Row.data(), 1, Row.size(), F);
    }
    std::fclose(F);
  }
};

TJpegFixture& Jpeg() {
  // A function-local static, so the 6000 x 4000 encode runs on first use. That happens before any
  // timed loop.
  static TJpegFixture F;
  return F;
}

// Times a shell command per iteration.
void RunCommand(benchmark::State& State, const std::string& Command) {
  for (auto _ : State) {
    // Wall-clock time per iteration, reported through SetIterationTime. This is why the command
    // benchmarks use UseManualTime, and why process start-up is counted.
    const auto Start = std::chrono::steady_clock::now();
    // A failing command marks the benchmark as errored.
    if (std::system(Command.c_str()) != 0) State.SkipWithError(("failed: " + Command).c_str());
    State.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
}

void BM_JpegDecode_Ours(benchmark::State& State) {
  const auto& Bytes = Jpeg().Bytes;
  for (auto _ : State) {
    // A new stream and graphic each iteration, so allocating the output raster is timed.
    // BM_JpegDecode_FreshBufferOnly shows that share.
    TMemoryStream S(Bytes);
    TJpegGraphic G;
    G.LoadFromStream(S);
    benchmark::DoNotOptimize(G.Bits());
  }
}
BENCHMARK(BM_JpegDecode_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_JpegDecode_Libjpeg(benchmark::State& State) {
  const auto& Bytes = Jpeg().Bytes;
  // Allocated once outside the loop, unlike the graphic above, so its page faults are not timed.
  std::vector<uint8_t> Out(6000 * 4000 * 3);
  for (auto _ : State) {
    jpeg_decompress_struct Info{};
    jpeg_error_mgr Err{};
    Info.err = jpeg_std_error(&Err);
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, Bytes.data(), Bytes.size());
    jpeg_read_header(&Info, TRUE);
    // Requests the graphic's byte order straight from the decoder, so no swap pass is needed.
    Info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&Info);
    while (Info.output_scanline < Info.output_height) {
      // Row offset is scanline times 18000 bytes; scanline 10 starts at byte 180000.
      JSAMPROW Row = Out.data() + static_cast<size_t>(Info.output_scanline) * 6000 * 3;
      jpeg_read_scanlines(&Info, &Row, 1);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    benchmark::DoNotOptimize(Out.data());
  }
}
BENCHMARK(BM_JpegDecode_Libjpeg)->Unit(benchmark::kMillisecond)->MinTime(2);

// The share of a fresh zeroed 72 MB raster (page faults on first touch).
void BM_JpegDecode_FreshBufferOnly(benchmark::State& State) {
  for (auto _ : State) {
    uint8_t* P = static_cast<uint8_t*>(std::calloc(6000 * 4000 * 3, 1));
    // Touches one byte per 4096 bytes so every page is faulted in: about 17,600 touches for
    // 72,000,000 bytes.
    for (size_t I = 0; I < size_t{6000} * 4000 * 3; I += 4096) P[I] = 1;
    benchmark::DoNotOptimize(P);
    std::free(P);
  }
}
BENCHMARK(BM_JpegDecode_FreshBufferOnly)->Unit(benchmark::kMillisecond);

void BM_JpegDecode_Djpeg(benchmark::State& State) {
  // Output goes to /dev/null, so the time is process start-up plus decoding.
  RunCommand(State, "djpeg -outfile /dev/null " + Jpeg().JpegFile);
}
BENCHMARK(BM_JpegDecode_Djpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

void BM_JpegEncode_Ours(benchmark::State& State) {
  TJpegGraphic& G = Jpeg().Source;
  for (auto _ : State) {
    TMemoryStream S;
    G.SaveToStream(S);
    benchmark::DoNotOptimize(S.Memory());
  }
}
BENCHMARK(BM_JpegEncode_Ours)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_JpegEncode_Cjpeg(benchmark::State& State) {
  RunCommand(State, "cjpeg -quality 85 -outfile /dev/null " + Jpeg().PpmFile);
}
BENCHMARK(BM_JpegEncode_Cjpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// --- PNG ---

struct TPngFixture {
  TPngGraphic Source;
  std::vector<uint8_t> Bytes;
  TPngFixture() {
    FillPhoto(Source, 3000, 2000);
    // No interlace, matching PNG_INTERLACE_NONE in the direct libpng encode.
    Source.SetInterlaced(false);
    TMemoryStream S;
    Source.SaveToStream(S);
    Bytes = S.Data();
  }
};

TPngFixture& Png() {
  static TPngFixture F;
  return F;
}

void BM_PngDecode_Ours(benchmark::State& State) {
  const auto& Bytes = Png().Bytes;
  for (auto _ : State) {
    TMemoryStream S(Bytes);
    TPngGraphic G;
    G.LoadFromStream(S);
    benchmark::DoNotOptimize(G.Bits());
  }
}
BENCHMARK(BM_PngDecode_Ours)->Unit(benchmark::kMillisecond);

void BM_PngDecode_Libpng(benchmark::State& State) {
  const auto& Bytes = Png().Bytes;
  std::vector<uint8_t> Out(3000 * 2000 * 3);
  for (auto _ : State) {
    png_image Image{};
    // The simplified API needs a zeroed struct with the version set before reading begins.
    Image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_memory(&Image, Bytes.data(), Bytes.size());
    // Set between begin and finish, so finish_read converts to BGR. A row stride of 0 means the
    // minimum for the width and format.
    Image.format = PNG_FORMAT_BGR;
    png_image_finish_read(&Image, nullptr, Out.data(), 0, nullptr);
    benchmark::DoNotOptimize(Out.data());
  }
}
BENCHMARK(BM_PngDecode_Libpng)->Unit(benchmark::kMillisecond);

void BM_PngEncode_Ours(benchmark::State& State) {
  TPngGraphic& G = Png().Source;
  for (auto _ : State) {
    TMemoryStream S;
    G.SaveToStream(S);
    benchmark::DoNotOptimize(S.Memory());
  }
}
BENCHMARK(BM_PngEncode_Ours)->Unit(benchmark::kMillisecond);

void BM_PngEncode_Libpng(benchmark::State& State) {
  TPngGraphic& G = Png().Source;
  std::vector<uint8_t> In(3000 * 2000 * 3);
  // Copied into one contiguous buffer outside the timed loop; 9000 is 3000 pixels times 3 bytes.
  for (int Y = 0; Y < 2000; ++Y)
    std::memcpy(&In[static_cast<size_t>(Y) * 9000], G.ScanLine(Y), 9000);
  for (auto _ : State) {
    // The same settings as ours: level 5, default filters, no interlace.
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    std::vector<uint8_t> Out;
    // Output accumulates in a vector created each iteration; no flush function is given.
    png_set_write_fn(
        Png, &Out,
        [](png_structp P, png_bytep D, size_t N) {
          auto* V = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(P));
          V->insert(V->end(), D, D + N);
        },
        nullptr);
    png_set_IHDR(Png, Info, 3000, 2000, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(Png, 5);
    png_write_info(Png, Info);
    // Declares the input rows as BGR so libpng swaps them while writing.
    png_set_bgr(Png);
    for (int Y = 0; Y < 2000; ++Y) png_write_row(Png, &In[static_cast<size_t>(Y) * 9000]);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    benchmark::DoNotOptimize(Out.data());
  }
}
BENCHMARK(BM_PngEncode_Libpng)->Unit(benchmark::kMillisecond);

// --- TIFF ---

struct TTiffFixture {
  TTiffGraphic Source;
  std::string File = TempPath("photo.tif");
  std::vector<uint8_t> Bytes;
  TTiffFixture() {
    // Registered before the first TIFF save below.
    RegisterTiffTags();
    FillPhoto(Source, 3000, 2000);
    Source.SetCompression(TTiffCompression::tcLZW);
    // 16 rows per strip matches the direct libtiff encode: 2000 / 16 gives 125 strips.
    Source.SetRowsPerStrip(16);
    TMemoryStream S;
    Source.SaveToStream(S);
    Bytes = S.Data();
    S.SaveToFile(File);
  }
};

TTiffFixture& Tiff() {
  static TTiffFixture F;
  return F;
}

void BM_TiffDecode_Ours(benchmark::State& State) {
  const auto& Bytes = Tiff().Bytes;
  for (auto _ : State) {
    TMemoryStream S(Bytes);
    TTiffGraphic G;
    G.LoadFromStream(S);
    benchmark::DoNotOptimize(G.Bits());
  }
}
BENCHMARK(BM_TiffDecode_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffDecode_Libtiff(benchmark::State& State) {
  const std::string& File = Tiff().File;
  std::vector<uint8_t> Out(3000 * 2000 * 3);
  for (auto _ : State) {
    TIFF* Tif = TIFFOpen(File.c_str(), "r");
    // 125 strips of 16 × 9000 = 144000 bytes each. Strip S lands at S × 144000, and -1 reads the
    // whole strip.
    const tstrip_t Strips = TIFFNumberOfStrips(Tif);
    const tmsize_t StripSize = TIFFStripSize(Tif);
    for (tstrip_t S = 0; S < Strips; ++S)
      TIFFReadEncodedStrip(
          Tif, S, Out.data() + static_cast<size_t>(S) * static_cast<size_t>(StripSize), -1);
    TIFFClose(Tif);
    benchmark::DoNotOptimize(Out.data());
  }
}
BENCHMARK(BM_TiffDecode_Libtiff)->Unit(benchmark::kMillisecond);

void BM_TiffEncode_Ours(benchmark::State& State) {
  TTiffGraphic& G = Tiff().Source;
  for (auto _ : State) {
    TMemoryStream S;
    G.SaveToStream(S);
    benchmark::DoNotOptimize(S.Memory());
  }
}
BENCHMARK(BM_TiffEncode_Ours)->Unit(benchmark::kMillisecond);

void BM_TiffEncode_Libtiff(benchmark::State& State) {
  TTiffGraphic& G = Tiff().Source;
  std::vector<uint8_t> Row(9000);
  const std::string File = TempPath("copy.tif");
  for (auto _ : State) {
    // Writes a real file each iteration, so file output is timed here, while the graphic encodes
    // to memory.
    TIFF* Tif = TIFFOpen(File.c_str(), "w");
    TIFFSetField(Tif, TIFFTAG_IMAGEWIDTH, 3000u);
    TIFFSetField(Tif, TIFFTAG_IMAGELENGTH, 2000u);
    TIFFSetField(Tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(Tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(Tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(Tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(Tif, TIFFTAG_ROWSPERSTRIP, 16u);
    TIFFSetField(Tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    for (int Y = 0; Y < 2000; ++Y) {
      std::memcpy(Row.data(), G.ScanLine(Y), Row.size());
      // The file is declared PHOTOMETRIC_RGB, so each copied row is swapped to red first.
      SwapRedBlue(Row.data(), Row.size());
      // Rows are written in increasing order into the contiguous layout, so the sample argument is
      // 0.
      TIFFWriteScanline(Tif, Row.data(), static_cast<uint32_t>(Y), 0);
    }
    TIFFClose(Tif);
  }
}
BENCHMARK(BM_TiffEncode_Libtiff)->Unit(benchmark::kMillisecond);

}  // namespace
