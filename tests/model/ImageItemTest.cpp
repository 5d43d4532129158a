/*
 * Tests the image item outside file moves and metadata: loading each registered format through its
 * graphic class, placeholders and LoadProblem when loading fails, and saving through SaveGraphic,
 * Save and SaveAs with their errors, shell notices and read-only question. Also covered are the
 * photo-date cache, extension checks, the stored binary and text form, Assign, and finding the
 * medium of a file from a fake /proc, /sys and /dev tree. Each fixture works in the scratch folder
 * from test::ItemScratchDir. Global hooks (shell notifier, ask-once dialog, drive service root)
 * are set inside a test and set back before it ends.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ImageTestUtil.h"
#include "PeerRequirement.h"
#include "formats/GifWriter.h"
#include "formats/JpegGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/PpmGraphic.h"
#include "formats/TiffGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "model/Options.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"
#include "platform/AskOnce.h"
#include "platform/DateTime.h"
#include "platform/DriveServices.h"
#include "platform/Warnings.h"
#include "raster/ZazuvazaError.h"

namespace vev {
namespace {

namespace fs = std::filesystem;
using test::IsPlaceholder;

class ImageItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureFormats();
    Dir = test::ItemScratchDir();
  }
  std::string Path(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  std::string Dir;
};

// The graphic is never null, only empty. CleanExifPhotoDate is -1 while no photo date has been
// looked up or stored.
TEST_F(ImageItemTest, NewItemHasItsDefaults) {
  TImageItem Item;
  EXPECT_EQ(Item.ImageName(), "");
  EXPECT_EQ(Item.ImageDescription()->Count(), 0);
  EXPECT_EQ(Item.FileStamp(), 0);
  EXPECT_EQ(Item.FileSize(), 0u);
  EXPECT_EQ(Item.CleanExifPhotoDate(), -1.0);
  EXPECT_EQ(Item.MediumType(), mtFixed);
  EXPECT_FALSE(Item.HotItem());
  ASSERT_NE(Item.Graphic(), nullptr);
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  EXPECT_EQ(Item.ThumbStream().Size(), 0);
  ASSERT_NE(Item.Schedule(), nullptr);
  EXPECT_EQ(Item.GetThumbSize(), 120);
}

TEST_F(ImageItemTest, ImageNameFallsBackToTheFileNamePart) {
  TImageItem Item;
  // The fallback takes the part after the last separator for both backslash and slash paths,
  // blanks and non-ASCII folders included. A name set explicitly overrides it.
  Item.SetFileName("C:\\Photos\\img_0001.jpg");
  EXPECT_EQ(Item.ImageName(), "img_0001.jpg");
  Item.SetFileName("/home/u/Bilder Ü/img 2.png");
  EXPECT_EQ(Item.ImageName(), "img 2.png");
  Item.SetImageName("Beach");
  EXPECT_EQ(Item.ImageName(), "Beach");
}

TEST_F(ImageItemTest, MissingFileGivesTheNotExistPlaceholder) {
  TImageItem Item;
  Item.SetFileName(Path("gone.jpg"));
  Item.LoadImage();
  // A missing file still gives a graphic, the placeholder, instead of an empty item.
  EXPECT_TRUE(IsPlaceholder(*Item.Graphic()));
  // The item stays usable: unloading and loading again gives the same picture.
  Item.UnloadImage();
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  // A second load after unloading draws the same placeholder again.
  Item.LoadImage();
  EXPECT_TRUE(IsPlaceholder(*Item.Graphic()));
}

// The placeholder keeps the item usable; LoadProblem says why it stands there.
TEST_F(ImageItemTest, LoadProblemSaysWhyThePlaceholderStandsThere) {
  test::WriteGradientFile(Path("good.png"), "*.png", 7, 3);
  test::WriteBytes(Path("text.jpg"), "plain text");
  struct TCase {
    std::string File, Problem;
  } Cases[] = {
      {"good.png", ""},
      {"gone.jpg", "the file does not exist"},
      {"text.jpg", "Not a JPEG file: starts with 0x70 0x6c"},
  };
  // LoadProblem is empty on success and otherwise holds the reason. A placeholder appears exactly
  // when the reason is not empty.
  for (const TCase& C : Cases) {
    TImageItem Item;
    Item.SetFileName(Path(C.File));
    Item.LoadImage();
    EXPECT_EQ(Item.LoadProblem(), C.Problem) << C.File;
    EXPECT_EQ(IsPlaceholder(*Item.Graphic()), !C.Problem.empty()) << C.File;
  }
}

TEST_F(ImageItemTest, PlaceholdersShowTheirText) {
  TDibGraphic NotExist, Invalid, Error;
  // LoadFile reports false and draws a placeholder into the graphic. The missing-file placeholder
  // has the same pixels as one drawn with the text "not exist".
  EXPECT_FALSE(TImageItem::LoadFile(NotExist, Path("none.png"), 3));
  test::WriteBytes(Path("broken.png"), std::string("\x89PNG\r\n\x1a\n-not-really", 19));
  EXPECT_FALSE(TImageItem::LoadFile(Invalid, Path("broken.png"), 3));
  TImageItem::DrawPlaceholder(Error, "not exist");
  for (TDibGraphic* G : {&NotExist, &Invalid, &Error}) EXPECT_TRUE(IsPlaceholder(*G));
  // Same text, same pixels; another text, other pixels.
  EXPECT_EQ(std::vector<uint8_t>(NotExist.Bits(), NotExist.Bits() + NotExist.ImageSize()),
            std::vector<uint8_t>(Error.Bits(), Error.Bits() + Error.ImageSize()));
  // Comparing raw bits over ImageSize bytes shows that the broken PNG's placeholder carries a
  // different text.
  EXPECT_NE(std::vector<uint8_t>(NotExist.Bits(), NotExist.Bits() + NotExist.ImageSize()),
            std::vector<uint8_t>(Invalid.Bits(), Invalid.Bits() + Invalid.ImageSize()));
}

TEST_F(ImageItemTest, EmptyFileGivesTheInvalidSizePlaceholder) {
  // A zero-byte file also gets a placeholder instead of an empty graphic.
  test::WriteBytes(Path("empty.bmp"), "");
  TImageItem Item;
  Item.SetFileName(Path("empty.bmp"));
  Item.LoadImage();
  EXPECT_TRUE(IsPlaceholder(*Item.Graphic()));
}

// Extension and the graphic class expected to load it.
struct TFormatCase {
  const char* Ext;
  const char* ClassName;
};

class ImageItemFormatTest : public ImageItemTest,
                            public ::testing::WithParamInterface<TFormatCase> {};

TEST_P(ImageItemFormatTest, LoadsEveryRegisteredFormatThroughItsClass) {
  const TFormatCase& C = GetParam();
  const std::string File = Path(std::string("pic 13x7") + C.Ext);
  test::WriteGradientFile(File, std::string("*") + C.Ext, 13, 7);
  TImageItem Item;
  Item.SetFileName(File);
  Item.LoadImage();
  // ASSERT stops the case on the wrong class before the size checks. ImageSize is the text
  // "WIDTHxHEIGHT", here "13x7".
  ASSERT_EQ(Item.Graphic()->ClassName(), C.ClassName);
  EXPECT_EQ(Item.Graphic()->Width(), 13);
  EXPECT_EQ(Item.Graphic()->Height(), 7);
  EXPECT_EQ(Item.ImageSize(), "13x7");
  EXPECT_EQ(Item.FileSize(), fs::file_size(File));
  EXPECT_GT(Item.FileStamp(), 0);
  // Loading again changes nothing while the graphic is loaded.
  const TDibGraphic* Before = Item.Graphic();
  Item.LoadImage();
  // Same object afterwards, so the second LoadImage did not reload while a graphic was present.
  EXPECT_EQ(Item.Graphic(), Before);
}

// Test names may not contain a dot, so the name generator drops the leading one: ".png" becomes
// "png".
INSTANTIATE_TEST_SUITE_P(
    Formats, ImageItemFormatTest,
    ::testing::Values(TFormatCase{".png", "TPngGraphic"}, TFormatCase{".jpg", "TJpegGraphic"},
                      TFormatCase{".tif", "TTiffGraphic"}, TFormatCase{".bmp", "TBitmapGraphic"},
                      TFormatCase{".pcx", "TPcxGraphic"}, TFormatCase{".dcx", "TDcxGraphic"},
                      TFormatCase{".tga", "TTgaGraphic"}, TFormatCase{".ppm", "TPpmGraphic"},
                      TFormatCase{".pgm", "TPpmGraphic"}),
    [](const auto& Info) { return std::string(Info.param.Ext + 1); });

TEST_F(ImageItemTest, LoadsFilesWrittenByImageMagick) {
  // Files written by an outside converter check that loading does not depend on this program's own
  // writers.
  const std::string Convert = test::ImageMagick();
  VEV_REQUIRE_PEER(!Convert.empty(), "ImageMagick");
  for (const char* Ext : {".png", ".jpg", ".tif", ".bmp", ".tga", ".pcx", ".ppm"}) {
    const std::string File = Path(std::string("im") + Ext);
    ASSERT_TRUE(
        test::RunCommand(Convert + " -size 17x5 gradient:red-blue -type TrueColor '" + File + "'"))
        << Ext;
    TImageItem Item;
    Item.SetFileName(File);
    Item.LoadImage();
    EXPECT_EQ(Item.Graphic()->Width(), 17) << Ext;
    EXPECT_EQ(Item.Graphic()->Height(), 5) << Ext;
  }
}

TEST_F(ImageItemTest, FileWithoutExtensionLoadsByItsSignature) {
  // "no extension" is a PNG found by its signature. Pixel (3,2) must match the gradient the file
  // was written with.
  test::WriteGradientFile(Path("no extension"), "*.png", 9, 4);
  TImageItem Item;
  Item.SetFileName(Path("no extension"));
  Item.LoadImage();
  EXPECT_EQ(Item.Graphic()->Width(), 9);
  EXPECT_EQ(test::Rgb(*Item.Graphic(), 3, 2), (60u << 16) | (60u << 8) | 77u);
  for (const char* Ext : {"*.jpg", "*.tif", "*.bmp"}) {
    // Ext + 2 skips "*.", so "*.jpg" gives "kein Name jpg". The rename then leaves no extension at
    // all.
    const std::string File = Path(std::string("kein Name ") + (Ext + 2));
    test::WriteGradientFile(File, Ext, 6, 5);
    fs::rename(File, File + " copy");  // no extension left: "kein Name jpg copy"
    TImageItem Other;
    Other.SetFileName(File + " copy");
    Other.LoadImage();
    EXPECT_EQ(Other.Graphic()->Width(), 6) << Ext;
    EXPECT_EQ(Other.Graphic()->Height(), 5) << Ext;
  }
  // A text file without a known signature gets the placeholder.
  test::WriteBytes(Path("notes"), "just some words");
  // Text with no known signature makes LoadFile report false and draw the placeholder.
  TDibGraphic G;
  EXPECT_FALSE(TImageItem::LoadFile(G, Path("notes"), 2));
  EXPECT_TRUE(IsPlaceholder(G));
}

TEST_F(ImageItemTest, OpenFilePointsAtTheFileWithoutLoading) {
  const std::string File = Path("open me.png");
  test::WriteGradientFile(File, "*.png", 5, 5);
  test::WriteBytes(Path("readme.txt"), "text");
  TImageItem Item;
  // A missing file or a non-image is refused, and the item's file name stays empty.
  EXPECT_FALSE(Item.OpenFile(Path("missing.png")));
  EXPECT_FALSE(Item.OpenFile(Path("readme.txt")));
  EXPECT_EQ(Item.FileName(), "");
  // An empty name is refused while the item has no file of its own.
  EXPECT_FALSE(Item.OpenFile(""));
  ASSERT_TRUE(Item.OpenFile(File));
  EXPECT_EQ(Item.FileName(), File);
  // OpenFile fills size and stamp without loading the graphic.
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  EXPECT_EQ(Item.FileSize(), fs::file_size(File));
  EXPECT_DOUBLE_EQ(Item.FileStamp(), FileAgeDateTime(File));
  EXPECT_TRUE(Item.OpenFile(""));  // its own file
}

TEST_F(ImageItemTest, SavingToATypeThatCannotBeSavedRaises) {
  TDibGraphic G;
  test::FillGradient(G, 4, 4);
  // An empty destination returns false without throwing.
  EXPECT_FALSE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 3, -1, false, false, ""));
  const std::string Dest = Path("out.nef");
  try {
    // A RAW extension is not savable, so SaveGraphic throws before creating anything. The message
    // puts the destination first, then the "\n\r\n\r" separator.
    TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 3, -1, false, false, Dest);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(
        std::string(E.what()),
        Dest +
            "\n\r\n\rlumora can not save this file type. Try saving it to a different file type.");
  }
  EXPECT_FALSE(fs::exists(Dest));
}

TEST_F(ImageItemTest, SavingWithoutAWriterRaisesAfterTheTries) {
  TDibGraphic G;
  test::FillGradient(G, 4, 4);
  // Savable, but no class writes it.
  const std::string Rle = Path("out.xyz");
  try {
    TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 3, -1, false, false, Rle);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()),
              "Error saving image to file " + Rle + "\n\r\n\rFile type not supported: .xyz");
  }
  EXPECT_FALSE(fs::exists(Rle));
  // A folder that does not exist: every try fails with the system's reason.
  const std::string Nowhere = Path("no such folder/out.png");
  try {
    TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 2, -1, false, false, Nowhere);
    FAIL() << "no error";
  } catch (const Exception& E) {
    EXPECT_EQ(std::string(E.what()).rfind("Error saving image to file " + Nowhere + "\n\r\n\r", 0),
              0u)
        << E.what();
  }
}

TEST_F(ImageItemTest, SaveGraphicWritesTheFormatOfTheExtension) {
  TDibGraphic G;
  test::FillGradient(G, 11, 3);
  std::vector<std::pair<TShellChange, std::string>> Heard;
  // Records every shell notice. The old notifier is restored before the assertions, so a failed
  // check cannot leave it installed.
  TShellNotifier Old =
      SetShellNotifier([&](TShellChange C, const std::string& P) { Heard.emplace_back(C, P); });
  const std::string Png = Path("saved.png"), Tif = Path("saved.tif"), Jpg = Path("saved.JPG");
  EXPECT_TRUE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, true, 3, -1, false, false, Png));
  EXPECT_TRUE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, true, 3, -1, false, false, Png));
  EXPECT_TRUE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 3, -1, false, false, Tif));
  EXPECT_TRUE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 3, 95, false, false, Jpg));
  SetShellNotifier(Old);
  // Only the two PNG saves, which pass true as the fourth argument, send notices. The first
  // creates the file, and the second over an existing file reports an update.
  ASSERT_EQ(Heard.size(), 2u);
  EXPECT_EQ(Heard[0].first, TShellChange::scCreated);
  EXPECT_EQ(Heard[1].first, TShellChange::scUpdated);
  EXPECT_EQ(Heard[1].second, Png);

  TPngGraphic P;
  P.LoadFromFile(Png);
  // The PNG round trip must be pixel-exact.
  for (int Y = 0; Y < 3; ++Y)
    for (int X = 0; X < 11; ++X) ASSERT_EQ(test::Rgb(P, X, Y), test::Rgb(G, X, Y));
  TTiffGraphic T;
  T.LoadFromFile(Tif);
  EXPECT_EQ(T.Software, "lumora - Image Manager and Web Publisher");
  // The TIFF keeps the requested LZW compression, and the Software tag gets the program's text.
  EXPECT_EQ(T.Compression(), TTiffCompression::tcLZW);
  TJpegGraphic J;
  // An upper-case ".JPG" is still written as JPEG.
  J.LoadFromFile(Jpg);
  EXPECT_EQ(J.Width(), 11);
}

TEST_F(ImageItemTest, SavingToGifWritesAGifOfTheStandardPalette) {
  TDibGraphic G;
  test::FillGradient(G, 97, 61);  // enough pixels for the code table to fill and restart
  for (int Y = 0; Y < 61; ++Y)
    for (int X = 0; X < 97; ++X)
      G.SetPixel(X, Y, static_cast<uint32_t>((X * 7919 + Y * 104729) * 2654435761u) & 0xFFFFFF);
  // Two fixed pixels that the GIF must keep exactly.
  G.SetPixel(0, 0, 0xFF0000);
  G.SetPixel(1, 0, 0x336699);
  const std::string Gif = Path("bild ö.GIF");
  ASSERT_TRUE(
      TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 0, -1, false, false, Gif));
  const std::string Convert = test::ImageMagick();
  VEV_REQUIRE_PEER(!Convert.empty(), "ImageMagick");
  const std::string Ppm = Path("gif.ppm");
  // An outside tool converts the GIF to PPM, so the check does not rely on this program's own GIF
  // reading.
  ASSERT_TRUE(test::RunCommand(Convert + " '" + Gif + "' -depth 8 ppm:'" + Ppm + "'"));
  TPpmGraphic Back;
  Back.LoadFromFile(Ppm);
  ASSERT_EQ(Back.Width(), 97);
  ASSERT_EQ(Back.Height(), 61);
  EXPECT_EQ(test::Rgb(Back, 0, 0), 0xFF0000u);
  EXPECT_EQ(test::Rgb(Back, 1, 0), 0x336699u);
  // Every pixel is the palette colour nearest to the original.
  const uint32_t* Palette = GifStandardPalette();
  for (int Y = 0; Y < 61; ++Y)
    for (int X = 0; X < 97; ++X) {
      const uint32_t Got = test::Rgb(Back, X, Y);
      ASSERT_NE(std::find(Palette, Palette + 256, Got), Palette + 256) << X << "," << Y;
      const uint32_t Want = test::Rgb(G, X, Y);
      auto Dist = [](uint32_t A, uint32_t B) {
        int D = 0;
        for (int S : {0, 8, 16})
          D += ((int(A >> S) & 255) - (int(B >> S) & 255)) *
               ((int(A >> S) & 255) - (int(B >> S) & 255));
        return D;
      };
      for (int I = 0; I < 256; ++I)
        ASSERT_LE(Dist(Got, Want), Dist(Palette[I], Want)) << X << "," << Y;
    }
}

TEST_F(ImageItemTest, SaveInPlaceAsksBeforeWritingOverAReadOnlyFile) {
  const std::string File = Path("locked.png");
  test::WriteGradientFile(File, "*.png", 6, 6);
  const auto Size = fs::file_size(File);
  // Removing every write bit makes the file read-only for the save below.
  fs::permissions(File, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  TImageItem Item;
  Item.SetFileName(File);
  Item.LoadImage();
  Item.Graphic()->FillWithColor(0x00FF00);

  std::string Asked;
  // The dialog answers No and records the question's text.
  TAskOnceDialog Old = SetAskOnceDialog([&](TAskOnceQuestion& Q) {
    Asked = Q.Text;
    return static_cast<int>(mrNo);
  });
  // On No, Save reports false and the file keeps its size.
  EXPECT_FALSE(Item.Save(-1, "", TTiffCompression::tcLZW, false, false, false));
  EXPECT_EQ(Asked,
            "The specified output file name is read only. Would you still like to save the file?");
  EXPECT_EQ(fs::file_size(File), Size);

  SetAskOnceDialog([](TAskOnceQuestion&) { return static_cast<int>(mrYes); });
  // On Yes the file is written: the green fill is there, and the owner may write the file again.
  EXPECT_TRUE(Item.Save(-1, "", TTiffCompression::tcLZW, false, false, false));
  SetAskOnceDialog(Old);
  TPngGraphic Back;
  Back.LoadFromFile(File);
  EXPECT_EQ(test::Rgb(Back, 2, 2), 0x00FF00u);
  EXPECT_NE(fs::status(File).permissions() & fs::perms::owner_write, fs::perms::none);
}

TEST_F(ImageItemTest, SaveLoadsAnUnloadedItemAndUnloadsItAgain) {
  const std::string File = Path("round.png");
  test::WriteGradientFile(File, "*.png", 7, 5);
  TImageItem Item;
  Item.SetFileName(File);
  // Save loads the unloaded item, writes it, and unloads it again.
  ASSERT_TRUE(Item.Save(-1, "", TTiffCompression::tcLZW, false, true, true));
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  Item.LoadImage();
  // The reloaded bottom-right pixel still matches the gradient, so the save kept the picture.
  EXPECT_EQ(test::Rgb(*Item.Graphic(), 6, 4), (120u << 16) | (120u << 8) | 77u);
}

TEST_F(ImageItemTest, SaveAsWritesACopyAndKeepsTheItemAsItWas) {
  const std::string File = Path("source.png");
  test::WriteGradientFile(File, "*.png", 8, 8);
  TImageItem Item;
  Item.SetFileName(File);
  // A ".txt" destination is refused and nothing is written.
  EXPECT_FALSE(Item.SaveAs(Path("copy.txt"), false, TTiffCompression::tcLZW, true, true, -1, ""));
  EXPECT_FALSE(fs::exists(Path("copy.txt")));

  // Not loaded before: not loaded after.
  ASSERT_TRUE(
      Item.SaveAs(Path("copy one.bmp"), false, TTiffCompression::tcLZW, true, true, -1, ""));
  // The copy does not change the item's file name or its load state.
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
  EXPECT_EQ(Item.FileName(), File);
  // Loaded before: still loaded, the same graphic object.
  Item.LoadImage();
  // The pointer is kept to show that SaveAs works without replacing the graphic object.
  const TDibGraphic* Loaded = Item.Graphic();
  ASSERT_TRUE(
      Item.SaveAs(Path("copy two.tif"), false, TTiffCompression::tcNone, true, true, -1, ""));
  EXPECT_EQ(Item.Graphic(), Loaded);
  EXPECT_FALSE(Item.Graphic()->IsEmpty());
  // UnloadAfter empties it.
  ASSERT_TRUE(
      Item.SaveAs(Path("copy three.jpg"), true, TTiffCompression::tcNone, true, true, 80, ""));
  // With the first argument true, the graphic is unloaded after saving.
  EXPECT_TRUE(Item.Graphic()->IsEmpty());

  // Each copy has to load back at the source's width.
  for (const char* Name : {"copy one.bmp", "copy two.tif", "copy three.jpg"}) {
    TImageItem Copy;
    Copy.SetFileName(Path(Name));
    Copy.LoadImage();
    EXPECT_EQ(Copy.Graphic()->Width(), 8) << Name;
  }
}

TEST_F(ImageItemTest, ReplaceGraphicHandsBackTheOldOne) {
  TImageItem Item;
  auto Mine = std::make_unique<TDibGraphic>();
  test::FillGradient(*Mine, 3, 3);
  TDibGraphic* Raw = Mine.get();
  // ReplaceGraphic returns ownership of the previous graphic, here the item's initial empty one.
  std::unique_ptr<TDibGraphic> Old = Item.ReplaceGraphic(std::move(Mine));
  EXPECT_TRUE(Old->IsEmpty());
  EXPECT_EQ(Item.Graphic(), Raw);
  // A null replacement installs an empty graphic, so Graphic() stays non-null.
  Item.ReplaceGraphic(nullptr);
  ASSERT_NE(Item.Graphic(), nullptr);
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}

TEST_F(ImageItemTest, HotItemIsOnlyOnePerClass) {
  TXOMClass Items(TImageItem::StaticClass(), nullptr, 0, "Items");
  auto* A = static_cast<TImageItem*>(Items.AddObject());
  auto* B = static_cast<TImageItem*>(Items.AddObject());
  auto* C = static_cast<TImageItem*>(Items.AddObject());
  A->SetHotItem(true);
  // Setting B as hot clears A, because only one item of the class can be hot.
  B->SetHotItem(true);
  EXPECT_FALSE(A->HotItem());
  EXPECT_TRUE(B->HotItem());
  // Clearing an item that is not hot leaves the hot one as it was.
  C->SetHotItem(false);
  EXPECT_TRUE(B->HotItem());
  B->SetHotItem(false);
  EXPECT_FALSE(B->HotItem());
}

TEST_F(ImageItemTest, PhotoDateFallsBackToTheFileTimeOnce) {
  const std::string File = Path("dated.png");
  test::WriteGradientFile(File, "*.png", 2, 2);
  TImageItem Item;
  Item.SetFileName(File);
  {
    // While the scope is alive, PhotoDate returns -1 without looking anything up or storing it.
    TAssigningScope Assigning;
    EXPECT_EQ(Item.PhotoDate(), -1.0);  // no look-up while assigning
  }
  const double Stamp = FileAgeDateTime(File);
  EXPECT_GT(Stamp, 40000);
  // Outside the scope it falls back to the file time and stores it, so CleanExifPhotoDate then
  // holds the same value.
  EXPECT_DOUBLE_EQ(Item.PhotoDate(), Stamp);
  EXPECT_DOUBLE_EQ(Item.FileStamp(), Stamp);
  EXPECT_DOUBLE_EQ(Item.CleanExifPhotoDate(), Stamp);
  // Stored now: a later file time does not change it.
  Item.SetFileStamp(1.0);
  // The stored date no longer follows FileStamp, and SetPhotoDate replaces it.
  EXPECT_DOUBLE_EQ(Item.PhotoDate(), Stamp);
  Item.SetPhotoDate(12345.5);
  EXPECT_DOUBLE_EQ(Item.PhotoDate(), 12345.5);
}

TEST_F(ImageItemTest, MetadataReadsFindNothingWithoutTheMetadataLayer) {
  const std::string File = Path("meta.jpg");
  test::WriteGradientFile(File, "*.jpg", 4, 4);
  TImageItem Item;
  Item.SetFileName(File);
  // Text starts as "stale" to show that a failed read clears it.
  std::string Text = "stale";
  EXPECT_FALSE(Item.ReadExifText("DateTimeOriginal", Text));
  EXPECT_EQ(Text, "");
  Text = "stale";
  EXPECT_FALSE(Item.ReadIptcText("ObjectName", Text));
  EXPECT_EQ(Text, "");
  EXPECT_FALSE(Item.HasExif());
  EXPECT_FALSE(Item.RemoveExif());
  Item.LoadImage();
  const uint16_t Dpi = Item.Graphic()->HorizontalDpi();
  Item.ApplyExifResolution();
  Item.RotateByOrientation(false, -1, false, true);
  // With no metadata services installed, resolution and rotation leave the graphic as loaded.
  EXPECT_EQ(Item.Graphic()->HorizontalDpi(), Dpi);
  EXPECT_EQ(Item.Graphic()->Width(), 4);
}

TEST_F(ImageItemTest, SettingTheMediumClearsTheDisplayText) {
  TImageItem Item;
  using TSetter = std::function<void()>;
  for (const TSetter& Set :
       {TSetter([&] { Item.SetMediumType(mtSwapable); }),
        TSetter([&] { Item.SetMediumName("CARD"); }), TSetter([&] { Item.SetMediumSerial(7); })}) {
    // DisplayText is set again before each setter, so each setter is tested on its own.
    Item.SetDisplayText("shown");
    Set();
    EXPECT_EQ(Item.DisplayText(), "");
  }
}

TEST_F(ImageItemTest, ExtensionTests) {
  struct TCase {
    const char* Name;
    bool Supported, Savable, Jpeg, Tiff, Raw;
  };
  // ".jpe" and ".thm" count as JPEG but are not supported images. RAW kinds are not savable, and a
  // name with no extension is savable.
  for (const TCase& C : {TCase{"a.JPG", true, true, true, false, false},
                         TCase{"a.jpe", false, true, true, false, false},
                         TCase{"a.thm", false, true, true, false, false},
                         TCase{"a.Tiff", true, true, false, true, false},
                         TCase{"a.nef", false, false, false, false, true},
                         TCase{"a.dng", false, false, false, false, true},
                         TCase{"a.png", true, true, false, false, false},
                         // read only, and registered only beside the RAW converter
                         TCase{"a.psd", false, false, false, false, false},
                         TCase{"noext", false, true, false, false, false}}) {
    TImageItem Item;
    Item.SetFileName(C.Name);
    EXPECT_EQ(Item.IsSupportedImage(), C.Supported) << C.Name;
    EXPECT_EQ(Item.IsSavable(), C.Savable) << C.Name;
    EXPECT_EQ(Item.IsJpeg(), C.Jpeg) << C.Name;
    EXPECT_EQ(Item.IsTiff(), C.Tiff) << C.Name;
    EXPECT_EQ(Item.IsRaw(), C.Raw) << C.Name;
  }
  // Metadata: JPEG, TIFF, the RAW kinds with EXIF, or a .THM beside the file.
  EXPECT_TRUE(CarriesMetadataFile("x.cr2"));
  // A ".crw" carries metadata only when a ".THM" with the same stem exists beside it, while ".cr2"
  // does by name alone.
  EXPECT_FALSE(CarriesMetadataFile(Path("x.crw")));
  test::WriteBytes(Path("x.THM"), "thumb");
  EXPECT_TRUE(CarriesMetadataFile(Path("x.crw")));
  TImageItem Item;
  Item.SetFileName(Path("x.crw"));
  // MetadataFileName gives the THM when it exists, and the file itself otherwise.
  EXPECT_EQ(Item.MetadataFileName(), Path("x.THM"));
  Item.SetFileName(Path("y.crw"));
  EXPECT_EQ(Item.MetadataFileName(), Path("y.crw"));
}

TEST_F(ImageItemTest, StoredFormKeepsPropertiesAndThumbData) {
  TImageItem Item;
  Item.SetFileName("/photos/Ünï 1.jpg");
  Item.SetImageName("Name");
  Item.ImageDescription()->SetLines({"line one", "line two"});
  Item.SetFileSize(1234);
  Item.SetFileStamp(40000.5);
  Item.SetImageSize("3008x2000");
  Item.SetRemark("remark");
  Item.SetExpired(true);
  Item.SetPhotoDate(38547.771);
  Item.SetUDF3("three");
  Item.SetMediumType(mtSwapable);
  Item.SetMediumName("CARD");
  Item.SetMediumSerial(-5);
  Item.SetEmbedsWav(true);
  // The length argument keeps the embedded zero byte, which a plain C string would cut off.
  const std::string Thumb("\xFF\xD8\xFF\xE0thumbnail\0bytes\xFF\xD9", 20);
  Item.ThumbStream().WriteBuffer(Thumb.data(), static_cast<int64_t>(Thumb.size()));

  const std::vector<uint8_t> Binary = WriteObjectToBinary(Item, "Item");
  const std::string Text = ObjectBinaryToText(Binary);
  // The text form lists the thumbnail under both property names.
  EXPECT_NE(Text.find("ThumbData"), std::string::npos);
  EXPECT_NE(Text.find("MiniThumbData"), std::string::npos);
  // The checks run on the binary form and on the form converted to text and back, so both
  // conversions must keep every property.
  for (const std::vector<uint8_t>& Form : {Binary, ObjectTextToBinary(Text)}) {
    TImageItem Back;
    ReadObjectFromBinary(Form, Back);
    EXPECT_EQ(Back.FileName(), Item.FileName());
    EXPECT_EQ(Back.ImageName(), "Name");
    EXPECT_EQ(Back.ImageDescription()->Lines(), Item.ImageDescription()->Lines());
    EXPECT_EQ(Back.FileSize(), 1234u);
    EXPECT_DOUBLE_EQ(Back.FileStamp(), 40000.5);
    EXPECT_EQ(Back.ImageSize(), "3008x2000");
    EXPECT_EQ(Back.Remark(), "remark");
    EXPECT_TRUE(Back.Expired());
    EXPECT_NEAR(Back.CleanExifPhotoDate(), 38547.771, 1e-9);
    EXPECT_EQ(Back.UDF3(), "three");
    EXPECT_EQ(Back.MediumType(), mtSwapable);
    EXPECT_EQ(Back.MediumName(), "CARD");
    EXPECT_EQ(Back.MediumSerial(), -5);
    EXPECT_TRUE(Back.EmbedsWav());
    EXPECT_EQ(std::string(Back.ThumbStream().Data().begin(), Back.ThumbStream().Data().end()),
              Thumb);
    // The GUID survives both forms.
    EXPECT_EQ(Back.GUID(), Item.GUID());
  }
}

TEST_F(ImageItemTest, AssignCopiesThumbnailWithoutLookingUpThePhotoDate) {
  TImageItem Source;
  Source.SetFileName(Path("nowhere.jpg"));
  Source.SetRemark("copied");
  Source.ThumbStream().WriteBuffer("abc", 3);
  TImageItem Dest;
  Dest.ThumbStream().WriteBuffer("old thumbnail", 13);
  // Assign copies the remark and replaces the old thumbnail, and does not look up the photo date
  // for either item.
  Dest.Assign(&Source);
  EXPECT_EQ(Dest.Remark(), "copied");
  EXPECT_EQ(Dest.CleanExifPhotoDate(), -1.0);
  EXPECT_EQ(Source.CleanExifPhotoDate(), -1.0);
  EXPECT_EQ(std::string(Dest.ThumbStream().Data().begin(), Dest.ThumbStream().Data().end()), "abc");
  // Assigning has ended once Assign returns.
  EXPECT_FALSE(ImageAssigning());
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

// A memory card in a small copy of /proc, /sys and /dev (see the drive services' tests).
class ImageItemMediumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the folder name keeps parallel test processes apart, and remove_all clears
    // leftovers from an earlier run.
    Root = fs::temp_directory_path() / ("vev-item-drives-" + std::to_string(::getpid()));
    fs::remove_all(Root);
    // In mountinfo format the second line mounts device 8:17, /dev/sdb1, at /media/CARD, and the
    // first mounts 8:1 at /.
    Write("proc/self/mountinfo",
          "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n40 22 8:17 / /media/CARD rw - vfat /dev/sdb1 rw\n");
    Write("sys/devices/block/sda/removable", "0");
    Write("sys/devices/block/sda/sda1/partition", "1");
    // sdb is marked removable and sda is not, which decides between swappable and fixed.
    Write("sys/devices/block/sdb/removable", "1");
    Write("sys/devices/block/sdb/sdb1/partition", "1");
    fs::create_directories(Root / "sys/dev/block");
    // The sys/dev/block links map device numbers to partition folders, whose parent disk holds the
    // removable flag.
    fs::create_symlink("../../devices/block/sda/sda1", Root / "sys/dev/block/8:1");
    fs::create_symlink("../../devices/block/sdb/sdb1", Root / "sys/dev/block/8:17");
    Write("dev/sdb1", "");
    fs::create_directories(Root / "dev/disk/by-label");
    fs::create_directories(Root / "dev/disk/by-uuid");
    // The label has blanks on both sides, and the uuid gives the serial.
    fs::create_symlink("../../sdb1", Root / "dev/disk/by-label/ Urlaub ");
    fs::create_symlink("../../sdb1", Root / "dev/disk/by-uuid/1234-ABCD");
    // Points the drive services at the fake tree. The previous root comes back in TearDown.
    Old = SetDriveServiceRoot(Root.string());
  }
  void TearDown() override {
    SetDriveServiceRoot(Old);
    fs::remove_all(Root);
  }
  void Write(const std::string& Rel, const std::string& Text) {
    fs::create_directories((Root / Rel).parent_path());
    // The temporary ofstream writes and closes the file at the end of the statement.
    std::ofstream(Root / Rel) << Text;
  }
  fs::path Root;
  std::string Old;
};

TEST_F(ImageItemMediumTest, ItemOnACardKnowsItsMedium) {
  TImageItem Item;
  Item.SetFileName("/media/CARD/DCIM/img 1.jpg");
  Item.SetDisplayText("shown");
  // UpdateFileInfo finds the mount holding the file, then the medium's type, label and serial, and
  // clears DisplayText.
  Item.UpdateFileInfo(true);
  EXPECT_EQ(Item.MediumType(), mtSwapable);
  EXPECT_EQ(Item.MediumName(), "Urlaub");  // blanks around the label are dropped
  // The uuid "1234-ABCD" read as hex without the dash gives 0x1234ABCD, stored as int32.
  EXPECT_EQ(Item.MediumSerial(), static_cast<int32_t>(0x1234ABCD));
  EXPECT_EQ(Item.DisplayText(), "");
  EXPECT_TRUE(Item.IsMediumAvailable());
  Item.SetMediumName("URLAUB");
  EXPECT_TRUE(Item.IsMediumAvailable());  // case is ignored
  Item.SetMediumSerial(5);
  // A serial that differs makes the medium unavailable even though the label matches.
  EXPECT_FALSE(Item.IsMediumAvailable());
  Item.SetMediumSerial(0);  // no serial: the label decides
  EXPECT_TRUE(Item.IsMediumAvailable());
  Item.SetMediumName("Other card");
  EXPECT_FALSE(Item.IsMediumAvailable());
  // A file on the fixed disk.
  Item.SetFileName("/home/u/pic.jpg");
  // A file under / lies on the fixed sda1, so type, name and serial are reset and the medium
  // counts as available.
  Item.UpdateFileInfo(true);
  EXPECT_EQ(Item.MediumType(), mtFixed);
  EXPECT_EQ(Item.MediumName(), "");
  EXPECT_EQ(Item.MediumSerial(), 0);
  EXPECT_TRUE(Item.IsMediumAvailable());
}

TEST_F(ImageItemMediumTest, MissingMediumStopsOpening) {
  TImageItem Item;
  Item.SetFileName("/media/CARD/a.jpg");
  Item.SetMediumType(mtSwapable);
  Item.SetMediumName("Another");
  EXPECT_FALSE(Item.IsMediumAvailable());
  // OpenFile refuses when the medium is not available.
  EXPECT_FALSE(Item.OpenFile(""));
  // Without a mount table nothing is known about the medium.
  fs::remove(Root / "proc/self/mountinfo");
  // With no mount table, even the right label cannot be found.
  Item.SetMediumName("Urlaub");
  EXPECT_FALSE(Item.IsMediumAvailable());
}

}  // namespace
}  // namespace vev
