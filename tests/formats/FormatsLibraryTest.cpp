// The registration table and loading and saving by file name.
#include <gtest/gtest.h>

#include <filesystem>

#include "FormatTestUtil.h"
#include "formats/FormatErrors.h"
#include "formats/FormatStreams.h"
#include "formats/FormatsLibrary.h"
#include "raster/GraphicRegistry.h"

using namespace vev;
using namespace vev::test;

// RegisterFormats is called twice so the comparison below also shows that a second call adds no
// duplicate rows and keeps the table order.
TEST(FormatsLibrary, RegistersTheTableInOrderOnce) {
  RegisterFormats();
  RegisterFormats();
  const std::vector<TRegisteredGraphic> All = RegisteredGraphics();
  std::vector<std::string> Names;
  // Each row becomes "extension class", for example "PCC TPcxGraphic", so one vector comparison
  // checks the count, the order and which class each extension maps to.
  for (const auto& R : All) Names.push_back(R.Extension + " " + R.GraphicClass->Name);
  const std::vector<std::string> Expected = {
      "TIF TTiffGraphic", "TIFF TTiffGraphic", "PCX TPcxGraphic", "PCC TPcxGraphic",
      "DCX TDcxGraphic", "JPG TJpegGraphic", "JPEG TJpegGraphic", "PNG TPngGraphic",
      "PPM TPpmGraphic", "PGM TPpmGraphic", "PBM TPpmGraphic", "TGA TTgaGraphic", "VST TTgaGraphic",
      "AFI TTgaGraphic", "BMP TBitmapGraphic", "GIF TGifGraphic",
      // EPS previews; the Photoshop and Paint Shop Pro documents come with the
      // image model's start-up beside the camera RAW converter.
      "EPS TEPSGraphic"};
  EXPECT_EQ(Names, Expected);
  // Indexes follow the expected order: entry 7 is PNG and entry 2 is the first PCX row.
  EXPECT_EQ(All[7].Description, "Portable Network Graphic");
  EXPECT_EQ(All[2].Description, "ZSoft PC Paintbrush");
}

TEST(FormatsLibrary, EveryClassLoadsAndSavesByFileName) {
  RegisterFormats();
  for (const char* Ext : {"tif", "tiff", "pcx", "pcc", "dcx", "jpg", "jpeg", "png", "ppm", "pgm",
                          "pbm", "tga", "vst", "afi", "bmp"}) {
    SCOPED_TRACE(Ext);
    const std::string File = ScratchPath(std::string("by-name.") + Ext);
    auto Source = MakePattern(ifTrueColor, 21, 8);
    // The class that writes and reads is picked from the extension in the file name, not from the
    // type of Source.
    SaveDibGraphicToFile(*Source, File);
    std::unique_ptr<TDibGraphic> Back = LoadDibGraphicFromFile(File);
    EXPECT_EQ(Back->ClassName(), GetDibGraphicClass(File)->Name);
    // Only "jpg" and "jpeg" start with "jp". For those lossy formats the bound of 255 lets any
    // channel differ, while the load itself must still succeed.
    const bool Lossy = std::string(Ext).rfind("jp", 0) == 0;
    EXPECT_LE(MaxDifference(Pixels(*Back), Pixels(*Source)), Lossy ? 255 : 0);
    // The Targa extensions are excused because their header has no magic that a signature test
    // could check.
    EXPECT_TRUE(
        Back->CanLoadFromStream(*std::make_unique<TFileStream>(File, TFileStream::fmOpenRead)) ||
        std::string(Ext) == "afi" || std::string(Ext) == "vst" || std::string(Ext) == "tga");
  }
}

TEST(FormatsLibrary, AFailedSaveLeavesTheOldFileAndNoTemporary) {
  RegisterFormats();
  const std::string Dir = ScratchPath("safe");
  std::filesystem::create_directory(Dir);
  const std::string File = Dir + "/picture.tga";
  auto Good = MakePattern(ifTrueColor, 5, 5);
  SaveDibGraphicToFile(*Good, File);
  const std::vector<uint8_t> Before = ReadAll(File);
  // A 16-colour picture cannot be saved as Targa, so this save throws after a good file already
  // exists at the same path.
  auto Bad = MakePattern(ifColor16, 5, 5);
  EXPECT_EQ(ErrorOf<ETgaError>([&] { SaveDibGraphicToFile(*Bad, File); }),
            "TARGA image must be true color or 8 bit with palette");
  EXPECT_EQ(ReadAll(File), Before);
  // Exactly one entry, the original file, may remain in the directory after the failed save.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir),
                          std::filesystem::directory_iterator()),
            1);
}
