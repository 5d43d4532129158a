// Loading a graphic from a file and saving it to one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Exception.h"
#include "raster/DibGraphic.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// A tiny format: one byte of width, one of height, then grey bytes row by row.
class TTinyGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TTinyGraphic"; }
  void ReadImage(TStream& Stream, int) override {
    const int W = Stream.ReadValue<uint8_t>(), H = Stream.ReadValue<uint8_t>();
    NewImage(W, H, ifGray256, nullptr, 0, 0);
    for (int Y = 0; Y < H; ++Y) Stream.ReadBuffer(ScanLine(Y), W);
  }
  void SaveToStream(TStream& Stream) override {
    if (FailSaving) {
      Stream.WriteBuffer("xx", 2);
      throw EWriteError("Stream write error");
    }
    Stream.WriteValue<uint8_t>(static_cast<uint8_t>(Width()));
    Stream.WriteValue<uint8_t>(static_cast<uint8_t>(Height()));
    for (int Y = 0; Y < Height(); ++Y) Stream.WriteBuffer(ScanLine(Y), Width());
  }
  bool FailSaving = false;
};

}  // namespace

TEST(GraphicFile, SaveToFileAndLoadFromFileRoundTrip) {
  const fs::path Dir =
      fs::temp_directory_path() / ("vev-graphicfile-" + std::to_string(::getpid()));
  fs::create_directories(Dir);
  const std::string Name = (Dir / "image one.tiny").string();
  TTinyGraphic Out;
  Out.NewImage(3, 2, ifGray256, nullptr, 0, 0);
  Out.SetPixelIndex(2, 1, 200);
  Out.SaveToFile(Name);
  TTinyGraphic In;
  In.LoadFromFile(Name);
  EXPECT_EQ(In.Width(), 3);
  EXPECT_EQ(In.GetPixelIndex(2, 1), 200);
  // A failed save leaves the earlier file as it was, and nothing else behind.
  Out.FailSaving = true;
  EXPECT_THROW(Out.SaveToFile(Name), EWriteError);
  TTinyGraphic Again;
  Again.LoadFromFile(Name);
  EXPECT_EQ(Again.GetPixelIndex(2, 1), 200);
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir), {}), 1);
  EXPECT_THROW(Again.LoadFromFile((Dir / "missing.tiny").string()), EFOpenError);
  fs::remove_all(Dir);
}
