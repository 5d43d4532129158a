/*
 * Tests for TBatchEffectProcessor, which applies its effect list to each image item of its
 * collection. It writes each result under OutputName, either into an output folder or in place,
 * and logs failures to Errors. It reports progress through OnProcessImage and OnImageFinished, and
 * can save and load its list. The helpers write true-colour pictures from a fixed pixel formula,
 * so a result can be checked pixel by pixel against the expected transform. The fixture gives each
 * test its own temporary folder and removes it afterwards.
 */
#include "effects/BatchEffectProcessor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "FileBytes.h"
#include "effects/EffectProcessor.h"
#include "formats/FormatsLibrary.h"
#include "platform/AskOnce.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterLibrary.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

using test::ReadFileBytes;

// A picture whose every pixel differs from its mirror image's.
TColorValue SourcePixel(int X, int Y, int Seed) {
  // Each channel is masked to 0..255; for example, X=2, Y=1, Seed=5 gives R=(62+5)=67,
  // G=(47+15)=62, B=(10+11)=21.
  return RgbValue((X * 31 + Seed) & 0xFF, (Y * 47 + Seed * 3) & 0xFF, (X * Y * 5 + 11) & 0xFF);
}

void WritePicture(const std::string& File, int Width, int Height, int Seed) {
  TDibGraphic G;
  G.NewImage(Width, Height, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) G.SetPixel(X, Y, SourcePixel(X, Y, Seed));
  TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 0, 90, false, false, File);
}

std::unique_ptr<TDibGraphic> ReadPicture(const std::string& File) {
  // The graphic object is first chosen for the file, and only then are its pixels loaded into it.
  std::unique_ptr<TDibGraphic> G = CreateDibGraphic(File);
  G->LoadFromFile(File);
  return G;
}

uint32_t Negated(TColorValue C) {
  // The complement flips all 32 bits, and the mask keeps the 24 colour bits, so 0x102030 becomes
  // 0xEFDFCF.
  return 0xFFFFFF & ~C;
}

class BatchTest : public ::testing::Test {
 protected:
  // This runs once per suite; the raster library and formats must be registered before any test
  // writes or reads a picture.
  static void SetUpTestSuite() {
    InitializeRasterLibrary();
    RegisterFormats();
    // The image model and metadata units stay unstarted: other tests of this
    // program read stored lists as a bare effect unit does.
  }
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is keyed by process id and by test name, so concurrent test processes and
    // successive tests never share files.
    Dir = fs::temp_directory_path() / ("vev-batch-" + std::to_string(::getpid())) / Info->name();
    fs::remove_all(Dir);
    fs::create_directories(Dir / "in");
  }
  // This removes the per-process parent folder, not just this test's own subfolder.
  void TearDown() override { fs::remove_all(Dir.parent_path()); }

  std::string In(const std::string& Name) const { return (Dir / "in" / Name).string(); }
  // SetUp does not create the out folder; each test either makes it itself or leaves the processor
  // to create it.
  std::string Out(const std::string& Name) const { return (Dir / "out" / Name).string(); }
  void Add(TBatchEffectProcessor& B, const std::string& File) const {
    // An item holds only a file name here; no pixels are loaded.
    B.Collection()->Items()->AddItem()->SetFileName(File);
  }
  fs::path Dir;
};

// An empty folder means in place, and a trailing slash is ignored. A folder equal to the source's
// directory also counts as in place. The comparison is case-sensitive, since "/Photos" is not
// "/photos". A relative folder is simply joined with a bare file name.
TEST(BatchNaming, OutputNamesAndWorkingInPlace) {
  struct TCase {
    const char* Folder;
    const char* File;
    const char* Output;
    bool InPlace;
  };
  const TCase Cases[] = {
      {"", "/photos/a.jpg", "/photos/a.jpg", true},
      {"/out", "/photos/a.jpg", "/out/a.jpg", false},
      {"/out/", "/photos/a.jpg", "/out/a.jpg", false},
      {"/photos", "/photos/a.jpg", "/photos/a.jpg", true},
      {"/photos/", "/photos/a.jpg", "/photos/a.jpg", true},
      {"/photos/x", "/photos/a.jpg", "/photos/x/a.jpg", false},
      {"/Photos", "/photos/a.jpg", "/Photos/a.jpg", false},
      {"out", "b.tif", "out/b.tif", false},
  };
  for (const TCase& C : Cases) {
    TBatchEffectProcessor B;
    B.SetOutputFolder(C.Folder);
    EXPECT_EQ(B.OutputName(C.File), C.Output) << C.Folder << " " << C.File;
    EXPECT_EQ(B.ProcessedInPlace(C.File), C.InPlace) << C.Folder << " " << C.File;
  }
}

// Both "in/./" and a symlink to "in" count as the source folder, so the folders are compared as
// resolved paths rather than as strings.
TEST_F(BatchTest, AFolderNamedAnotherWayIsStillTheSourceFolder) {
  TBatchEffectProcessor B;
  B.SetOutputFolder((Dir / "in" / "." / "").string());
  EXPECT_TRUE(B.ProcessedInPlace(In("a.bmp")));
  fs::create_directory_symlink(Dir / "in", Dir / "link");
  B.SetOutputFolder((Dir / "link").string());
  EXPECT_TRUE(B.ProcessedInPlace(In("a.bmp")));
}

// With a flip followed by a negative, the output pixel at (X, Y) is the negation of the source
// pixel at (W-1-X, Y); for a width of 7, column 0 takes source column 6.
TEST_F(BatchTest, ResultsCarryTheListsEffectsInOrderIntoTheOutputFolder) {
  WritePicture(In("a.bmp"), 7, 5, 1);
  WritePicture(In("b.bmp"), 6, 3, 2);
  const std::string SourceBytes = ReadFileBytes(In("a.bmp"));
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efFlipHorizontal);
  B.Effects()->AddEffect(efNegative);
  B.SetOutputFolder((Dir / "out").string());
  Add(B, In("a.bmp"));
  Add(B, In("b.bmp"));
  TStringList Files;
  std::vector<std::string> Seen;
  B.OnProcessImage = [&Seen](TImageItem* Item) { Seen.push_back(Item->FileName()); };
  // Files receives the output names in item order, and OnProcessImage receives the source names.
  B.Run(&Files, true);
  EXPECT_EQ(B.Errors()->Count(), 0);
  EXPECT_EQ(Files.Lines(), (std::vector<std::string>{Out("a.bmp"), Out("b.bmp")}));
  EXPECT_EQ(Seen, (std::vector<std::string>{In("a.bmp"), In("b.bmp")}));
  const struct {
    const char* Name;
    int W, H, Seed;
  } Pictures[] = {{"a.bmp", 7, 5, 1}, {"b.bmp", 6, 3, 2}};
  for (const auto& P : Pictures) {
    const auto G = ReadPicture(Out(P.Name));
    ASSERT_EQ(G->Width(), P.W);
    ASSERT_EQ(G->Height(), P.H);
    for (int Y = 0; Y < P.H; ++Y)
      for (int X = 0; X < P.W; ++X)
        ASSERT_EQ(G->GetPixel(X, Y), Negated(SourcePixel(P.W - 1 - X, Y, P.Seed)))
            << P.Name << " " << X << "," << Y;
  }
  // The results went to another folder, so the source bytes must be unchanged.
  EXPECT_EQ(ReadFileBytes(In("a.bmp")), SourceBytes);
  // Items that were not loaded before are released again; the working copies are gone.
  EXPECT_EQ(B.Collection()->Images(), 2);
  // The item was not loaded before the run, so its raster is empty again afterwards.
  EXPECT_TRUE(B.Collection()->Items()->GetImageItem(0)->Graphic()->IsEmpty());
  EXPECT_TRUE(B.Modified());
}

TEST_F(BatchTest, FailingImagesAreLoggedInOrderAndTheOthersProcessed) {
  WritePicture(In("1.bmp"), 5, 4, 1);
  // The file starts with "BM" but has no valid body, so reading it fails.
  std::ofstream(In("3.bmp"), std::ios::binary) << "BM this is no picture";
  WritePicture(In("4.bmp"), 5, 4, 4);
  WritePicture(In("5.bmp"), 5, 4, 5);
  fs::create_directories(Dir / "out");
  // An existing output for 4 is made read-only; with the dialog answering no, item 4 must fail and
  // its file must keep its old bytes.
  WritePicture(Out("4.bmp"), 2, 2, 9);
  const std::string Protected = ReadFileBytes(Out("4.bmp"));
  fs::permissions(Out("4.bmp"), fs::perms::owner_read | fs::perms::group_read);
  // Nobody is there to agree to writing over a read-only file.
  const TAskOnceDialog Previous = SetAskOnceDialog([](TAskOnceQuestion&) { return int(mrNo); });
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efNegative);
  B.SetOutputFolder((Dir / "out").string());
  for (const char* Name : {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp"}) Add(B, In(Name));
  TStringList Files;
  B.Run(&Files, true);
  // The earlier handler is put back so that later tests get the usual dialog.
  SetAskOnceDialog(Previous);
  // Three items fail: 2 is missing, 3 cannot be read and 4 is refused. They are logged in item
  // order.
  ASSERT_EQ(B.Errors()->Count(), 3) << B.Errors()->Text();
  const std::string Lines[] = {In("2.bmp"), In("3.bmp"), In("4.bmp")};
  for (int I = 0; I < 3; ++I) {
    const std::string& Line = (*B.Errors())[I];
    // A result of 0 from rfind at position 0 means the line begins with the source name followed
    // by ": ".
    EXPECT_EQ(Line.rfind(Lines[I] + ": ", 0), 0u) << Line;
    EXPECT_EQ(Line.substr(Line.size() - 4), " (0)") << Line;
  }
  EXPECT_EQ(Files.Lines(), (std::vector<std::string>{Out("1.bmp"), Out("5.bmp")}));
  // The list holds only a negative, so pixels keep their positions.
  EXPECT_EQ(ReadPicture(Out("5.bmp"))->GetPixel(2, 1), Negated(SourcePixel(2, 1, 5)));
  EXPECT_EQ(ReadFileBytes(Out("4.bmp")), Protected);
  EXPECT_FALSE(fs::exists(Out("2.bmp")));
  EXPECT_FALSE(fs::exists(Out("3.bmp")));
  // The collection is as before: no working copy left behind, every raster released.
  ASSERT_EQ(B.Collection()->Images(), 5);
  for (int I = 0; I < 5; ++I)
    EXPECT_TRUE(B.Collection()->Items()->GetImageItem(I)->Graphic()->IsEmpty()) << I;
  // The next run starts a new log.
  B.Collection()->Items()->Clear();
  Add(B, In("1.bmp"));
  // A null file list is accepted.
  B.Run(nullptr, true);
  EXPECT_EQ(B.Errors()->Count(), 0);
}

TEST_F(BatchTest, ParallelJobsGiveTheFilesAndLogOfTheSequentialRun) {
  // JPEG results with the source's EXIF: the bytes depend on every step.
  const std::string Camera = std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg";
  // Item p3 is never written, so it fails. Even-numbered items are synthetic pictures of different
  // sizes (p0 is 9x7, p6 is 15x19), and odd-numbered items are copies of a camera JPEG with EXIF.
  for (int I = 0; I < 7; ++I) {
    const std::string Name = "p" + std::to_string(I) + ".jpg";
    if (I == 3) continue;  // missing
    if (I % 2 == 0)
      WritePicture(In(Name), 9 + I, 7 + 2 * I, I);
    else
      fs::copy_file(Camera, In(Name));
  }
  auto RunInto = [&](const std::string& Folder, int Jobs) {
    TBatchEffectProcessor B;
    B.Effects()->AddEffect(efAutoFix);
    B.Effects()->AddEffect(efRotateRight);
    B.Effects()->AddEffect(efGaussianBlur)->SetEffectValue(2);
    B.SetOutputFolder((Dir / Folder).string());
    for (int I = 0; I < 7; ++I) Add(B, In("p" + std::to_string(I) + ".jpg"));
    TStringList Files;
    int Last = 0;
    // Even with several jobs, Finished must rise by one on each call, and Total is always 7.
    B.OnImageFinished = [&Last](int Finished, int Total) {
      EXPECT_EQ(Finished, Last + 1);
      EXPECT_EQ(Total, 7);
      Last = Finished;
    };
    if (Jobs == 0)
      B.Run(&Files, true);
    else
      B.RunParallel(Jobs, &Files, true);
    EXPECT_EQ(Last, 7);
    // The log joins the error text, a separator and the output file names, so comparing logs
    // checks both the errors and the produced files in order.
    std::string Log = B.Errors()->Text() + "--\n";
    for (const std::string& F : Files.Lines()) Log += fs::path(F).filename().string() + "\n";
    return Log;
  };
  const std::string Sequential = RunInto("seq", 0);
  EXPECT_NE(Sequential.find("p3.jpg: "), std::string::npos) << Sequential;
  // Two and three jobs both split seven items unevenly.
  for (int Jobs : {2, 3}) {
    const std::string Folder = "jobs" + std::to_string(Jobs);
    EXPECT_EQ(RunInto(Folder, Jobs), Sequential);
    // Each file of the sequential run must match its parallel counterpart byte for byte.
    for (const auto& Entry : fs::directory_iterator(Dir / "seq"))
      EXPECT_TRUE(ReadFileBytes(Entry.path()) ==
                  ReadFileBytes(Dir / Folder / Entry.path().filename()))
          << Entry.path();
  }
}

TEST_F(BatchTest, ListsWhoseResultsDependOnTheOrderAreNotSpreadOverJobs) {
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efNegative);
  Add(B, "/a/x.jpg");
  Add(B, "/b/y.jpg");
  EXPECT_TRUE(B.OrderIndependent());
  B.SetOutputFolder("/out");
  Add(B, "/c/X.JPG");
  EXPECT_FALSE(B.OrderIndependent());  // two results of one name
  B.Collection()->Items()->Delete(2);
  EXPECT_TRUE(B.OrderIndependent());
  for (TEffect E : {efRename, efSave}) {
    B.Effects()->AddEffect(E);
    EXPECT_FALSE(B.OrderIndependent()) << int(E);
    // This removes the effect just added, leaving the negative at index 0.
    B.Effects()->Delete(1);
  }
}

// With no effects, the bytes are copied without being decoded, since the content is no picture.
// The .THM sidecar with the same stem goes along. With an empty folder, the run leaves the file as
// it was and logs nothing.
TEST_F(BatchTest, AnEmptyListCopiesEachImageWithItsSidecarsOrLeavesItInPlace) {
  std::ofstream(In("a.jpg"), std::ios::binary) << "not even read";
  std::ofstream(In("a.THM"), std::ios::binary) << "sidecar";
  TBatchEffectProcessor B;
  B.SetOutputFolder((Dir / "out").string());
  Add(B, In("a.jpg"));
  TStringList Files;
  B.Run(&Files, true);
  EXPECT_EQ(B.Errors()->Count(), 0) << B.Errors()->Text();
  EXPECT_EQ(ReadFileBytes(Out("a.jpg")), "not even read");
  EXPECT_EQ(ReadFileBytes(Out("a.THM")), "sidecar");
  EXPECT_EQ(Files.Lines(), std::vector<std::string>{Out("a.jpg")});
  B.SetOutputFolder("");
  B.Run(nullptr, true);
  EXPECT_EQ(B.Errors()->Count(), 0) << B.Errors()->Text();
  EXPECT_EQ(ReadFileBytes(In("a.jpg")), "not even read");
}

// A rename alone moves the file to "renamed" plus the old extension without decoding it. Once a
// negative is added, the pixels are needed, and the error line starts with the new name.
TEST_F(BatchTest, AFileOnlyListNeverReadsThePixels) {
  std::ofstream(In("a.jpg"), std::ios::binary) << "no picture";
  TBatchEffectProcessor B;
  TEffectObject* Rename = B.Effects()->AddEffect(efRename);
  Rename->SetEffectStrValue("renamed");
  Add(B, In("a.jpg"));
  B.Run(nullptr, true);
  EXPECT_EQ(B.Errors()->Count(), 0) << B.Errors()->Text();
  EXPECT_EQ(ReadFileBytes(In("renamed.jpg")), "no picture");
  EXPECT_FALSE(fs::exists(In("a.jpg")));
  // The source item follows the rename when it is renamed in place.
  EXPECT_EQ(B.Collection()->Items()->GetImageItem(0)->FileName(), In("renamed.jpg"));
  // A list that needs the pixels cannot use the file, and says so.
  B.Effects()->AddEffect(efNegative);
  B.Run(nullptr, true);
  ASSERT_EQ(B.Errors()->Count(), 1);
  EXPECT_EQ((*B.Errors())[0].rfind(In("renamed.jpg") + ": Cannot read the image", 0), 0u)
      << (*B.Errors())[0];
}

// The output folder is missing two levels deep and must be created by the run.
TEST_F(BatchTest, AMissingOutputFolderIsMadeAndTheSourceStaysAsItWas) {
  WritePicture(In("a.bmp"), 3, 3, 1);
  const std::string Before = ReadFileBytes(In("a.bmp"));
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efNegative);
  B.SetOutputFolder((Dir / "out" / "deeper").string());
  Add(B, In("a.bmp"));
  B.Run(nullptr, true);
  EXPECT_EQ(B.Errors()->Count(), 0);
  EXPECT_EQ(ReadFileBytes(In("a.bmp")), Before);
  EXPECT_EQ(ReadPicture((Dir / "out" / "deeper" / "a.bmp").string())->GetPixel(1, 2),
            Negated(SourcePixel(1, 2, 1)));
}

// Saving is off (false). The loaded item 0 keeps the negated raster in memory, item 1 for the same
// file stays unloaded, and the source file is untouched.
TEST_F(BatchTest, WithoutSavingALoadedItemHoldsItsResult) {
  WritePicture(In("a.bmp"), 4, 3, 1);
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efNegative);
  Add(B, In("a.bmp"));
  Add(B, In("a.bmp"));
  TImageItem& Loaded = *B.Collection()->Items()->GetImageItem(0);
  Loaded.LoadImage();
  const std::string Before = ReadFileBytes(In("a.bmp"));
  B.Run(nullptr, false);
  EXPECT_EQ(B.Errors()->Count(), 0);
  EXPECT_EQ(ReadFileBytes(In("a.bmp")), Before);
  ASSERT_FALSE(Loaded.Graphic()->IsEmpty());
  EXPECT_EQ(Loaded.Graphic()->GetPixel(3, 2), Negated(SourcePixel(3, 2, 1)));
  EXPECT_TRUE(B.Collection()->Items()->GetImageItem(1)->Graphic()->IsEmpty());
}

// Saving keeps the same item objects in the collection. The file does not hold the text "a.bmp",
// yet loading it back restores both items and their names, and leaves Modified false.
TEST_F(BatchTest, TheListIsSavedWithoutTheImagesAndLoadedBack) {
  const std::string File = (Dir / "list.vev").string();
  TBatchEffectProcessor B;
  B.Effects()->AddEffect(efBrightness)->SetEffectValue(20);
  B.Effects()->AddEffect(efRotateLeft);
  B.SetOutputFolder("/somewhere");
  Add(B, In("a.bmp"));
  Add(B, In("b.bmp"));
  TImageItem* First = B.Collection()->Items()->GetImageItem(0);
  B.SaveToFile(File, true);
  ASSERT_EQ(B.Collection()->Images(), 2);
  EXPECT_EQ(B.Collection()->Items()->GetImageItem(0), First);
  EXPECT_EQ(ReadFileBytes(File).find("a.bmp"), std::string::npos);

  B.Reset();
  EXPECT_EQ(B.Effects()->Count(), 0);
  EXPECT_EQ(B.Collection()->Images(), 0);
  B.LoadFromFile(File, true);
  ASSERT_EQ(B.Effects()->Count(), 2);
  EXPECT_EQ(B.Effects()->Effect(0)->Effect(), efBrightness);
  EXPECT_EQ(B.Effects()->Effect(0)->EffectValue(), 20);
  EXPECT_EQ(B.Effects()->Effect(1)->Effect(), efRotateLeft);
  EXPECT_EQ(B.OutputFolder(), "/somewhere");
  ASSERT_EQ(B.Collection()->Images(), 2);
  EXPECT_EQ(B.Collection()->Items()->GetImageItem(1)->FileName(), In("b.bmp"));
  EXPECT_FALSE(B.Modified());

  // With SaveImages the images travel in the file.
  B.SetSaveImages(true);
  // With SaveImages set, a fresh processor loading this file gets both items back with their
  // names.
  B.SaveToFile(File, false);
  TBatchEffectProcessor Other;
  Other.LoadFromFile(File, false);
  ASSERT_EQ(Other.Collection()->Images(), 2);
  EXPECT_EQ(Other.Collection()->Items()->GetImageItem(0)->FileName(), In("a.bmp"));
}

}  // namespace

// WriteWebCopy runs the item's own effects (a flip) and then the batch effects (a negative) on the
// copy. kOwnSize keeps 32x16, Name receives the written file and Size receives the dimensions.
TEST_F(BatchTest, AWebCopyRunsItsEffectListsOnTheCopy) {
  InitializeEffects();
  TDibGraphic G;
  G.NewImage(32, 16, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < 16; ++Y)
    for (int X = 0; X < 32; ++X) G.SetPixel(X, Y, X < 16 ? 0xFF0000 : 0x0000FF);
  TImageItem::SaveGraphic(G, "", TTiffCompression::tcLZW, false, 0, 90, false, false, In("a.bmp"));
  TImageItem Item;
  Item.SetFileName(In("a.bmp"));
  TEffectObjects Effects, BatchEffects;
  Effects.AddEffect(efFlipHorizontal);
  BatchEffects.AddEffect(efNegative);
  TResizeSettings Own;
  Own.SetWidth(TResizeSettings::kOwnSize);
  std::string Name, Size;
  fs::create_directories(Dir / "web");
  Item.WriteWebCopy((Dir / "web").string(), nullptr, Name, 0, false, false, Own, Size, &Effects, "",
                    "", &BatchEffects);
  EXPECT_EQ(Size, "32x16");
  const auto Copy = ReadPicture(Name);
  // Red left, blue right: flipped, then negated: yellow left, cyan right.
  auto Near = [](TColorValue C, TColorValue Want) {
    // Each of the three colour channels may be off by up to 40, so the check holds even if the
    // copy's format alters pixel values slightly.
    for (int Shift : {0, 8, 16})
      if (std::abs(int((C >> Shift) & 0xFF) - int((Want >> Shift) & 0xFF)) > 40) return false;
    return true;
  };
  EXPECT_TRUE(Near(Copy->GetPixel(4, 8), 0xFFFF00)) << std::hex << Copy->GetPixel(4, 8);
  EXPECT_TRUE(Near(Copy->GetPixel(27, 8), 0x00FFFF)) << std::hex << Copy->GetPixel(27, 8);
  // The item itself is not changed, and not left loaded.
  EXPECT_TRUE(Item.Graphic()->IsEmpty());
}
