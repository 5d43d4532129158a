/*
 * Implements the helpers declared in ImageTestUtil.h: a per-test scratch folder, gradient pictures
 * written through the registered format classes, raw byte files, shell commands, and a check that
 * recognises the placeholder picture by sampling its pixels.
 */
#include "ImageTestUtil.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "formats/FormatsLibrary.h"
#include "raster/GraphicRegistry.h"

namespace vev::test {

namespace fs = std::filesystem;

// The folder is named after Suite.Test, or "none" outside a test, under a parent folder named for
// the process id. It is removed before being created, so files left by an earlier run are gone.
std::string ItemScratchDir() {
  const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string Name =
      Info ? std::string(Info->test_suite_name()) + "." + Info->name() : "none";
  const fs::path Dir = fs::temp_directory_path() / ("vev-item-" + std::to_string(::getpid())) /
                       (Name + " Bilder Ünïcödé");
  fs::remove_all(Dir);
  fs::create_directories(Dir);
  return Dir.string();
}

void FillGradient(TDibGraphic& Graphic, int W, int H) {
  Graphic.NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  // Each channel wraps at 256 through & 255, for example X = 13 gives 260 & 255 = 4, so wide
  // pictures repeat the red ramp.
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      Graphic.SetPixel(X, Y,
                       (static_cast<uint32_t>(X * 20 & 255) << 16) |
                           (static_cast<uint32_t>(Y * 30 & 255) << 8) | 77);
}

void WriteGradientFile(const std::string& FileName, const std::string& Ext, int W, int H) {
  EnsureFormats();
  std::unique_ptr<TDibGraphic> G = CreateDibGraphic(Ext);
  FillGradient(*G, W, H);
  G->SaveToFile(FileName);
}

void WriteBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream Out(FileName, std::ios::binary);
  Out << Bytes;
}

std::string ImageMagick() {
  for (const char* P : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (fs::exists(P)) return P;
  return {};
}

bool RunCommand(const std::string& Command) {
  return std::system(Command.c_str()) == 0;
}

void EnsureFormats() {
  RegisterFormats();
}

// Masks off the top byte, so only the colour is compared.
uint32_t Rgb(const TDibGraphic& Graphic, int X, int Y) {
  return Graphic.GetPixel(X, Y) & 0xFFFFFF;
}

bool IsPlaceholder(const TDibGraphic& G) {
  if (G.Width() != 100 || G.Height() != 100) return false;
  // The cross: both diagonals red, three pixels wide.
  for (int I : {3, 20, 50, 80, 97})
    if (Rgb(G, I, I) != 0xFF0000 || Rgb(G, 99 - I, I) != 0xFF0000) return false;
  // Away from the cross and the text: white.
  if (Rgb(G, 50, 30) != 0xFFFFFF || Rgb(G, 5, 60) != 0xFFFFFF) return false;
  // Text: dark pixels in the top rows, between the arms of the cross.
  int Dark = 0;
  // A pixel counts as dark when both its red and blue channels are below 100. More than 10 such
  // pixels in rows 1 to 15 between columns 20 and 79 are taken as the text.
  for (int Y = 1; Y < 16; ++Y)
    for (int X = 20; X < 80; ++X)
      if ((Rgb(G, X, Y) & 0xFF) < 100 && (Rgb(G, X, Y) >> 16) < 100) ++Dark;
  return Dark > 10;
}

}  // namespace vev::test
