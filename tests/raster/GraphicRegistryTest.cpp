/*
 * Tests the registry that maps file extensions to graphic classes. Covered are lookup that ignores
 * case and the folder part of a path, creation of the registered class, the error text for an
 * unknown extension, the order of listing, and creation from several threads at once. The fixture
 * clears the registry before and after each test. It then registers two extensions for TJpgLike
 * and one for TTifLike, so no test sees registrations left by another.
 */
#include "raster/GraphicRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "raster/ZazuvazaError.h"

using namespace vev;

namespace {

class TJpgLike : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TJpgLike"; }
};
class TTifLike : public TDibGraphic {
 public:
  std::string ClassName() const override { return "TTifLike"; }
};

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearDibGraphicRegistry();
    RegisterDibGraphic("JPG", "JPEG image", DibGraphicClassOf<TJpgLike>());
    RegisterDibGraphic("jpeg", "JPEG image", DibGraphicClassOf<TJpgLike>());
    RegisterDibGraphic("Tif", "TIFF image", DibGraphicClassOf<TTifLike>());
  }
  void TearDown() override { ClearDibGraphicRegistry(); }
};

}  // namespace

TEST_F(Registry, FindsTheClassByExtensionWithoutRegardToCase) {
  const TDibGraphicClass* Jpg = DibGraphicClassOf<TJpgLike>();
  EXPECT_EQ(GetDibGraphicClass("photo.JpG"), Jpg);
  EXPECT_EQ(GetDibGraphicClass("jpg"), Jpg);  // a bare extension is its own key
  EXPECT_EQ(GetDibGraphicClass("/some dir.with.dots/IMG_1.JPEG"), Jpg);
  EXPECT_EQ(GetDibGraphicClass("scan.tif"), DibGraphicClassOf<TTifLike>());
  EXPECT_EQ(GetDibGraphicClass("notes.txt"), nullptr);
  EXPECT_EQ(GetDibGraphicClass("archive.tar/jpg"), nullptr);  // a dot in a folder is no extension
  EXPECT_EQ(Jpg->Name, "TJpgLike");
}

TEST_F(Registry, CreatesAnObjectOfTheRegisteredClass) {
  // An upper-case TIF finds the mixed-case Tif registration.
  std::unique_ptr<TDibGraphic> G = CreateDibGraphic("a.TIF");
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->ClassName(), "TTifLike");
  EXPECT_NE(dynamic_cast<TTifLike*>(G.get()), nullptr);
}

TEST_F(Registry, UnregisteredExtensionMessage) {
  try {
    CreateDibGraphic("a.xyz");
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Graphic files of .xyz format are not supported or not registered");
  }
  try {
    // A name without a dot is taken whole as the extension, so the message shows .xyz just as for
    // a.xyz.
    CreateDibGraphic("xyz");
    FAIL();
  } catch (const EZazuvazaError& E) {
    EXPECT_STREQ(E.what(), "Graphic files of .xyz format are not supported or not registered");
  }
}

TEST_F(Registry, ListsRegistrationsInOrderWithUpperCaseExtensions) {
  // The list keeps registration order and shows every extension in upper case, whatever case it
  // was registered in: jpeg becomes JPEG and Tif becomes TIF.
  const auto List = RegisteredGraphics();
  ASSERT_EQ(List.size(), 3u);
  EXPECT_EQ(List[0].Extension, "JPG");
  EXPECT_EQ(List[1].Extension, "JPEG");
  EXPECT_EQ(List[2].Extension, "TIF");
  EXPECT_EQ(List[2].Description, "TIFF image");
}

TEST_F(Registry, CreatesFromManyThreadsAtOnce) {
  std::atomic<int> Made{0};
  std::vector<std::thread> Threads;
  // Four threads each create 200 objects, and every creation must succeed, giving 4 * 200 = 800.
  for (int T = 0; T < 4; ++T)
    Threads.emplace_back([&] {
      for (int I = 0; I < 200; ++I)
        if (CreateDibGraphic(I % 2 ? "x.jpg" : "y.tif")) ++Made;
    });
  for (auto& T : Threads) T.join();
  EXPECT_EQ(Made, 800);
}

TEST(ExtractFileExt, TakesTheLastDotOfTheName) {
  // The extension runs from the last dot to the end and includes the dot. A dot that sits only in
  // a folder name yields an empty result.
  EXPECT_EQ(ExtractFileExt("a.b.c"), ".c");
  EXPECT_EQ(ExtractFileExt("photo"), "");
  EXPECT_EQ(ExtractFileExt("dir.x/photo"), "");
  EXPECT_EQ(ExtractFileExt("name."), ".");
}
