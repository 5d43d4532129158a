// Loading several images from one stream, selecting frames, saving several images.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "raster/DibGraphic.h"
#include "raster/ZazuvazaError.h"

using namespace vev;

namespace {

// A made-up multi-image format: byte 0 is the image count; image I is I x I
// pixels of grey I * 10. Fails reading image FailAt.
class TMultiGraphic : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TMultiGraphic"; }
  // The copy keeps FailAt. The first test also expects every frame's ClassName to be
  // TMultiGraphic.
  std::unique_ptr<TDibGraphic> NewInstance() const override {
    auto G = std::make_unique<TMultiGraphic>();
    G->FailAt = FailAt;
    return G;
  }
  // Reads the count byte where the stream stands and then moves back, so ReadImage starts from the
  // same place. StreamWithCount leaves the position at 1.
  int GetImageCount(TStream& Stream) override {
    const int64_t P = Stream.Position();
    const int Count = Stream.ReadValue<uint8_t>();
    Stream.SetPosition(P);
    return Count;
  }
  void ReadImage(TStream& Stream, int ImageIndex) override {
    Stream.ReadValue<uint8_t>();  // reading starts at the stream's start every time
    // The throw comes before NewImage, so a failing image adds no frame. With FailAt = 3, only
    // images 1 and 2 stay.
    if (ImageIndex == FailAt) throw EZazuvazaError("broken image");
    NewImage(ImageIndex, ImageIndex, ifGray256, nullptr, 0, 0);
    FillWithColor(RgbValue(static_cast<uint8_t>(ImageIndex * 10),
                           static_cast<uint8_t>(ImageIndex * 10),
                           static_cast<uint8_t>(ImageIndex * 10)));
    LastRead = ImageIndex;
  }
  // Logging Writer's own width lets the test see which image each save or append call held.
  void SaveToStream(TStream&) override { Written.push_back("save " + std::to_string(Width())); }
  void AppendToStream(TStream&) override { Written.push_back("append " + std::to_string(Width())); }

  int FailAt = -1;
  int LastRead = 0;
  std::vector<std::string> Written;
};

// The marker byte makes the count sit at a nonzero position, so reading from the start would give
// the wrong count.
TMemoryStream StreamWithCount(uint8_t Count) {
  TMemoryStream S;
  S.WriteValue<uint8_t>(0xEE);  // something before the image data
  S.WriteValue<uint8_t>(Count);
  S.SetPosition(1);
  return S;
}

}  // namespace

TEST(Frames, LoadAllImagesReadsEveryImageFromTheSamePosition) {
  TMemoryStream S = StreamWithCount(3);
  TMultiGraphic G;
  G.SetLoadAllImages(true);
  int Changes = 0;
  G.OnChange = [&](TObject*) { ++Changes; };
  G.LoadFromStream(S);
  ASSERT_EQ(G.FrameCount(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(G.Frames()[static_cast<size_t>(I)]->Width(), I + 1);
    EXPECT_EQ(G.Frames()[static_cast<size_t>(I)]->ClassName(), "TMultiGraphic");
  }
  // Frame numbers start at 1, and loading selects frame 1.
  EXPECT_EQ(G.CurrentFrame(), 1);
  EXPECT_EQ(G.Width(), 1);
  EXPECT_EQ(G.GetPixel(0, 0), RgbValue(10, 10, 10));
  // A whole multi-image load raises OnChange once.
  EXPECT_EQ(Changes, 1);
  EXPECT_TRUE(G.LoadAllImages());

  G.SelectFrame(3);
  EXPECT_EQ(G.Width(), 3);
  EXPECT_EQ(G.GetPixel(2, 2), RgbValue(30, 30, 30));
  EXPECT_EQ(Changes, 2);
  G.SelectFrame(3);  // the current frame: nothing happens
  EXPECT_EQ(Changes, 2);
  // Only frames 1 to 3 exist here.
  EXPECT_THROW(G.SelectFrame(0), EZazuvazaError);
  EXPECT_THROW(G.SelectFrame(4), EZazuvazaError);

  // Assign copies the frames too.
  TDibGraphic Copy;
  Copy.Assign(&G);
  EXPECT_EQ(Copy.FrameCount(), 3);
  EXPECT_EQ(Copy.CurrentFrame(), 3);
  EXPECT_EQ(Copy.Frames()[1]->Width(), 2);
  Copy.Assign(nullptr);
  EXPECT_EQ(Copy.FrameCount(), 0);
}

TEST(Frames, ASingleImageStreamClearsLoadAllImages) {
  TMemoryStream S = StreamWithCount(1);
  TMultiGraphic G;
  G.SetLoadAllImages(true);
  G.SetImageToLoad(1);
  G.LoadFromStream(S);
  EXPECT_FALSE(G.LoadAllImages());
  // With only one image, no frames are kept and image 1 is read directly.
  EXPECT_EQ(G.FrameCount(), 0);
  EXPECT_EQ(G.LastRead, 1);
}

TEST(Frames, ImageToLoadChoosesTheImage) {
  TMemoryStream S = StreamWithCount(5);
  TMultiGraphic G;
  G.SetImageToLoad(4);
  G.LoadFromStream(S);
  EXPECT_EQ(G.Width(), 4);
  EXPECT_EQ(G.FrameCount(), 0);
}

TEST(Frames, AReadingFailureKeepsTheFramesReadSoFar) {
  TMemoryStream S = StreamWithCount(4);
  TMultiGraphic G;
  G.FailAt = 3;
  G.SetLoadAllImages(true);
  EXPECT_THROW(G.LoadFromStream(S), EZazuvazaError);
  EXPECT_EQ(G.FrameCount(), 2);
}

TEST(Frames, SaveImagesToStreamSavesTheFirstAndAppendsTheOthers) {
  std::vector<std::unique_ptr<TDibGraphic>> Owned;
  int Freed = 0;
  // The destructor counts which supplied images SaveImagesToStream deletes.
  struct TCounted : TDibGraphic {
    int* Counter;
    explicit TCounted(int* C) : Counter(C) {}
    ~TCounted() override { ++*Counter; }
  };
  TMultiGraphic Writer;
  TMemoryStream S;
  Writer.SaveImagesToStream(S, 3, [&](int Index, bool& FreeIt) -> TDibGraphic* {
    auto* G = new TCounted(&Freed);
    G->NewImage(Index + 1, 1, ifTrueColor, nullptr, 0, 0);
    FreeIt = Index != 2;  // the caller keeps image 2
    if (!FreeIt) Owned.emplace_back(G);
    return G;
  });
  // The widths 2, 3 and 4 show that Index runs 1 to 3: the first image is saved and the others are
  // appended. Index 2, the width-3 image, is kept, so 2 are freed now and the third when Owned is
  // cleared.
  EXPECT_EQ(Writer.Written, (std::vector<std::string>{"save 2", "append 3", "append 4"}));
  EXPECT_EQ(Freed, 2);
  Owned.clear();
  EXPECT_EQ(Freed, 3);
}
