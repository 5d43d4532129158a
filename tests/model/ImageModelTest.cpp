/*
 * Exercises the image model through its public API. The fixture starts the model's process state
 * before each test and finalizes it afterwards. Each test builds a TImageModel or a standalone
 * TImageCollections, changes it, and checks counts, lookups, flags and files on disk. FillModel
 * and ExpectFilled work as a pair: one builds a model with two galleries, nested collections,
 * thumbnails and a template, and the other checks each of those values. That lets any save or load
 * path be checked by filling, storing, reading back into a fresh model and expecting the same
 * content.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "ImageTestUtil.h"
#include "formats/IconGraphic.h"
#include "model/ImageModel.h"
#include "model/ImageModelGlobals.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"
#include "model/core/PropEngine.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Gives each test fresh process state and its own scratch folder, so files and registries from one
// test do not reach the next.
class ImageModelTest : public ::testing::Test {
 protected:
  // Formats are registered before the model is initialized. The start-up tests below read the
  // registry and globals this call fills: the built-in user, IPTC mappings and extension lists.
  void SetUp() override {
    test::EnsureFormats();
    InitializeImageModel();
    Dir = test::ItemScratchDir();
  }
  // Pairs with InitializeImageModel in SetUp, so each test begins from a newly started model
  // state.
  void TearDown() override { FinalizeImageModel(); }
  // Joins a file name onto the scratch folder, whose own name holds a blank and non-ASCII letters,
  // so every file these tests write goes through such a path.
  std::string Path(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  std::string Dir;
};

// A new model starts with exactly one gallery, which holds no collections, and its model-level
// Collections list is empty too.
TEST_F(ImageModelTest, NewModelHasOneMainGalleryAndIsNotModified) {
  TImageModel M;
  EXPECT_FALSE(M.Modified());
  EXPECT_FALSE(M.NotificationsOn());
  EXPECT_EQ(M.GetTag(), 44);
  ASSERT_EQ(M.Galleries()->Count(), 1);
  EXPECT_EQ(M.Galleries()->GetGallery(0)->GalleryName(), "Main Gallery");
  EXPECT_EQ(M.Galleries()->GetGallery(0)->Collections()->Count(), 0);
  EXPECT_EQ(M.Collections()->Count(), 0);
  EXPECT_EQ(M.Collections()->Name(), "Colls");
  EXPECT_EQ(M.Galleries()->Name(), "Galls");
  EXPECT_EQ(M.HTMLTemplates()->Name(), "Templs");
  EXPECT_EQ(M.Collections()->GetTag(), 45);
  EXPECT_EQ(M.HTMLTemplate()->GUID(), "{370BE59A-281B-44CA-B57C-00BCD2B7EFC5}");
  EXPECT_TRUE(M.HTMLTemplate()->SquareThumbs());
  EXPECT_EQ(M.Options()->ThumbSize(), 120);
  EXPECT_EQ(M.FileName(), "");
  EXPECT_EQ(M.Collections()->GalleryName(), std::string(1, '\0'));
  // The classes of the model itself are registered in it.
  EXPECT_EQ(M.FindClassByName("Galls"), M.Galleries());
  EXPECT_EQ(M.FindClassByName("Templs"), M.HTMLTemplates());
}

// Each list points back at its owner, so GetImageModel reaches the model from an item at any
// depth, including inside a sub-collection.
TEST_F(ImageModelTest, NewGalleryAndCollectionHaveTheirDefaults) {
  TImageModel M;
  TImageGallery* G = M.Galleries()->AddGallery();
  EXPECT_EQ(G->GalleryName(), "(new gallery)");
  EXPECT_TRUE(G->LastOpenState());
  EXPECT_EQ(G->Collections()->Gallery(), G);
  TImageCollection* C = G->Collections()->AddCollection();
  EXPECT_EQ(C->GetTag(), 20);
  EXPECT_EQ(C->ViewStyle(), vsIcon);
  EXPECT_EQ(C->LastSort(), csImageName);
  EXPECT_FALSE(C->FromExplorer());
  EXPECT_TRUE(C->FromGallery());
  EXPECT_EQ(C->Items()->Name(), "Items");
  EXPECT_EQ(C->SubFolders()->Name(), "SubFolders");
  EXPECT_EQ(C->Items()->ImageCollection(), C);
  EXPECT_EQ(C->SubFolders()->ParentCollection(), C);
  EXPECT_EQ(C->GetImageModel(), &M);
  TImageItem* Item = C->Items()->AddItem();
  EXPECT_EQ(Item->GetImageModel(), &M);
  // The thumb size is changed after the item exists and the item still reports 150, so the item
  // reads it from the model's options rather than keeping its own value.
  M.Options()->SetThumbSize(150);
  EXPECT_EQ(Item->GetThumbSize(), 150);
  TImageCollection* Sub = C->SubFolders()->AddCollection();
  EXPECT_EQ(Sub->Items()->AddItem()->GetImageModel(), &M);
}

// Worked count: C holds 3 items and S1 and S2 hold 2 and 4, so TotalImages is 3+2+4 = 9. The
// up-to-parent entry Up is excluded from SubCollections, CountReal and CountWithImages.
TEST_F(ImageModelTest, CountsOfCollections) {
  TImageModel M;
  TImageCollections* Colls = M.Galleries()->GetGallery(0)->Collections();
  TImageCollection* C = Colls->AddCollection();
  for (int I = 0; I < 3; ++I) C->Items()->AddItem();
  TImageCollection* S1 = C->SubFolders()->AddCollection();
  TImageCollection* S2 = C->SubFolders()->AddCollection();
  for (int I = 0; I < 2; ++I) S1->Items()->AddItem();
  for (int I = 0; I < 4; ++I) S2->Items()->AddItem();
  TImageCollection* Up = C->SubFolders()->AddCollection();
  Up->SetUpToParentEntry(true);
  EXPECT_EQ(C->Images(), 3);
  EXPECT_EQ(C->TotalImages(), 9);
  EXPECT_EQ(C->SubCollections(), 2);
  EXPECT_EQ(C->SubFolders()->CountReal(), 2);
  EXPECT_EQ(C->SubFolders()->CountWithImages(), 2);
  // An empty collection is added at the top level: it counts as real (2) but not as one with
  // images (still 1).
  Colls->AddCollection();
  EXPECT_EQ(Colls->CountWithImages(), 1);
  EXPECT_EQ(Colls->CountReal(), 2);
}

// Sources match regardless of case and of a trailing separator, so "c:\\photos\\" is found by
// "C:\\Photos". A parent path such as "/home/u" matches nothing, and names also match regardless
// of case.
TEST_F(ImageModelTest, FindBySourceAndByNameIgnoreCaseAndTrailingSeparators) {
  // A collection list may stand alone with a null owner for tests that need no model.
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* A = Colls.AddCollection();
  A->SetCollectionSource("c:\\photos\\");
  A->SetCollectionName("Holiday");
  TImageCollection* B = Colls.AddCollection();
  B->SetCollectionSource("/home/u/Bilder Ü/");
  EXPECT_EQ(Colls.FindBySource("C:\\Photos"), A);
  EXPECT_EQ(Colls.FindBySource("/home/u/Bilder Ü"), B);
  EXPECT_EQ(Colls.FindBySource("/home/u"), nullptr);
  EXPECT_EQ(Colls.FindByName("HOLIDAY"), A);
  EXPECT_EQ(Colls.FindByName("Work"), nullptr);
}

// Locking the top collection is seen by descendants two levels down, and unlocking it clears the
// state for them too.
TEST_F(ImageModelTest, LockedReachesEverySubCollection) {
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* Top = Colls.AddCollection();
  TImageCollection* Mid = Top->SubFolders()->AddCollection();
  TImageCollection* Deep = Mid->SubFolders()->AddCollection();
  Top->SetLocked(true);
  EXPECT_TRUE(Mid->Locked());
  EXPECT_TRUE(Deep->Locked());
  Top->SetLocked(false);
  EXPECT_FALSE(Deep->Locked());
}

// Trace of the rules: Explorer and Gallery are always opposite. Turning on Catalog also turns
// Gallery on and Explorer off. Turning Gallery off switches to Explorer and drops Catalog, and
// turning Explorer on drops Catalog.
TEST_F(ImageModelTest, SourceFlagsExcludeEachOther) {
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* C = Colls.AddCollection();
  C->SetFromExplorer(true);
  EXPECT_FALSE(C->FromGallery());
  C->SetFromCatalog(true);
  EXPECT_FALSE(C->FromExplorer());
  EXPECT_TRUE(C->FromGallery());
  C->SetFromExplorer(true);
  EXPECT_FALSE(C->FromCatalog());
  C->SetFromCatalog(true);
  C->SetFromGallery(false);
  EXPECT_TRUE(C->FromExplorer());
  EXPECT_FALSE(C->FromCatalog());
  C->SetFromGallery(true);
  EXPECT_FALSE(C->FromExplorer());
}

// Sorting ignores case, giving a, b, C. FindItem matches file names regardless of case.
TEST_F(ImageModelTest, ItemsSortByNameAndAreFoundByFile) {
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* C = Colls.AddCollection();
  for (const char* Name : {"/p/b.jpg", "/p/C.jpg", "/p/a.jpg"})
    C->Items()->AddItem()->SetFileName(Name);
  C->Items()->Sort()();  // the published method
  EXPECT_EQ(C->Items()->GetImageItem(0)->ImageName(), "a.jpg");
  EXPECT_EQ(C->Items()->GetImageItem(1)->ImageName(), "b.jpg");
  EXPECT_EQ(C->Items()->GetImageItem(2)->ImageName(), "C.jpg");
  TImageCollection* Sub = C->SubFolders()->AddCollection();
  TImageItem* OnCard = Sub->Items()->AddItem();
  OnCard->SetFileName("/media/CARD/DCIM/x.JPG");
  OnCard->SetMediumType(mtSwapable);
  OnCard->SetMediumName("CARD");
  OnCard->SetMediumSerial(42);
  EXPECT_EQ(C->FindItem("/P/B.JPG", mtFixed, false, true, 0, ""), C->Items()->GetImageItem(1));
  // With the fourth argument false, only the file name has to match, so a different folder still
  // finds b.jpg. With it true, the path must match as well (next line).
  EXPECT_EQ(C->FindItem("/other/b.jpg", mtFixed, false, false, 0, ""), C->Items()->GetImageItem(1));
  EXPECT_EQ(C->FindItem("/other/b.jpg", mtFixed, false, true, 0, ""), nullptr);
  // The card item sits in a sub-collection on a swappable medium. It is found only with the third
  // argument true and the matching serial 42, and the medium name matches regardless of case.
  EXPECT_EQ(C->FindItem("/media/card/dcim/x.jpg", mtSwapable, false, true, 42, "card"), nullptr);
  EXPECT_EQ(C->FindItem("/media/card/dcim/x.jpg", mtSwapable, true, true, 42, "card"), OnCard);
  EXPECT_EQ(C->FindItem("/media/card/dcim/x.jpg", mtSwapable, true, true, 41, "card"), nullptr);
}

// AddFile returns an item even for a missing file, which then has an empty FileName but still
// counts among Images.
TEST_F(ImageModelTest, AddFileAlwaysAddsAnItem) {
  const std::string File = Path("pic.png");
  test::WriteGradientFile(File, "*.png", 4, 3);
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* C = Colls.AddCollection();
  TImageItem* Good = C->AddFile(File, false);
  EXPECT_EQ(Good->FileName(), File);
  EXPECT_EQ(Good->FileSize(), fs::file_size(File));
  TImageItem* Missing = C->AddFile(Path("missing.png"), false);
  EXPECT_EQ(Missing->FileName(), "");
  EXPECT_EQ(C->Images(), 2);
  // Adding a file does not decode it: LoadedCount rises only after LoadImage.
  EXPECT_EQ(C->Items()->LoadedCount(), 0);
  Good->LoadImage();
  EXPECT_EQ(C->Items()->LoadedCount(), 1);
}

// RefreshThumbnails(false, …) drops C's item whose file is gone but leaves Sub untouched, and the
// callback is called only for the surviving item. With true, sub-collections are refreshed too,
// and a null callback is accepted.
TEST_F(ImageModelTest, RefreshDropsItemsWhoseFilesAreGone) {
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* C = Colls.AddCollection();
  const std::string Kept = Path("kept.png");
  test::WriteGradientFile(Kept, "*.png", 2, 2);
  C->Items()->AddItem()->SetFileName(Path("gone1.png"));
  C->Items()->AddItem()->SetFileName(Kept);
  TImageCollection* Sub = C->SubFolders()->AddCollection();
  Sub->Items()->AddItem()->SetFileName(Path("gone2.png"));
  std::vector<std::string> Reported;
  C->RefreshThumbnails(false, [&](TImageItem* I) { Reported.push_back(I->FileName()); });
  EXPECT_EQ(C->Images(), 1);
  EXPECT_EQ(Sub->Images(), 1);
  EXPECT_EQ(Reported, std::vector<std::string>{Kept});
  C->RefreshThumbnails(true, nullptr);
  EXPECT_EQ(Sub->Images(), 0);
}

TEST_F(ImageModelTest, RemoveItemOnlyForItsOwnItems) {
  const std::string File = Path("del.png");
  test::WriteGradientFile(File, "*.png", 2, 2);
  test::WriteBytes(Path("del.THM"), "thumb");
  test::WriteBytes(Path("del.wav"), "voice");
  TImageCollections Colls(nullptr, "Colls");
  TImageCollection* A = Colls.AddCollection();
  TImageCollection* B = Colls.AddCollection();
  TImageItem* Item = A->Items()->AddItem();
  Item->SetFileName(File);
  B->RemoveItem(Item, true);
  EXPECT_EQ(A->Images(), 1);
  EXPECT_TRUE(fs::exists(File));
  A->RemoveItem(Item, true);
  EXPECT_EQ(A->Images(), 0);
  EXPECT_FALSE(fs::exists(File));
  EXPECT_FALSE(fs::exists(Path("del.THM")));
  EXPECT_FALSE(fs::exists(Path("del.wav")));
}

// A gallery with collections, sub-collections and items with thumbnails.
void FillModel(TImageModel& M) {
  // The names hold non-ASCII letters, and each thumbnail's bytes differ per item, so a swap
  // between items on reload shows up.
  TImageGallery* G = M.Galleries()->GetGallery(0);
  G->SetGalleryName("Familie Ørsted");
  G->SetLastOpenState(false);
  TImageCollection* C = G->Collections()->AddCollection();
  C->SetCollectionName("Sommer 2005");
  C->CollectionDescription()->SetLines({"Strand", "Berge"});
  C->SetCollectionSource("/home/u/Bilder/Sommer 2005");
  C->SetViewStyle(vsReport);
  C->SetLastSort(csPhotoDate);
  for (int I = 0; I < 3; ++I) {
    TImageItem* Item = C->Items()->AddItem();
    Item->SetFileName("/home/u/Bilder/Sommer 2005/img " + std::to_string(I) + ".jpg");
    // Photo dates 38547.5, 38548.5 and 38549.5, one per item; ExpectFilled reads them back through
    // CleanExifPhotoDate.
    Item->SetPhotoDate(38547.5 + I);
    Item->SetHotItem(I == 1);
    const std::string Thumb = "\xFF\xD8\xFF thumb " + std::to_string(I);
    Item->ThumbStream().WriteBuffer(Thumb.data(), static_cast<int64_t>(Thumb.size()));
  }
  TImageCollection* Sub = C->SubFolders()->AddCollection();
  Sub->SetCollectionName("Tag 1");
  Sub->Items()->AddItem()->SetFileName("/x/y.png");
  // A second gallery with one empty collection checks that galleries after the first and
  // collections without items survive a round trip.
  TImageGallery* G2 = M.Galleries()->AddGallery();
  G2->SetGalleryName("Arbeit");
  G2->Collections()->AddCollection()->SetCollectionName("Leer");
  M.Options()->SetThumbSize(160);
  M.SetLastUsedTargetDir("/srv/www");
  // AddObject returns the base type, so the cast is needed to set the template's name.
  M.HTMLTemplates()->AddObject();
  static_cast<THTMLTemplate*>(M.HTMLTemplates()->GetItem(0))->SetTemplateName("Blue");
}

void ExpectFilled(TImageModel& M) {
  ASSERT_EQ(M.Galleries()->Count(), 2);
  TImageGallery* G = M.Galleries()->GetGallery(0);
  EXPECT_EQ(G->GalleryName(), "Familie Ørsted");
  EXPECT_FALSE(G->LastOpenState());
  ASSERT_EQ(G->Collections()->Count(), 1);
  TImageCollection* C = G->Collections()->GetCollection(0);
  EXPECT_EQ(C->CollectionName(), "Sommer 2005");
  EXPECT_EQ(C->CollectionDescription()->Lines(), (std::vector<std::string>{"Strand", "Berge"}));
  EXPECT_EQ(C->ViewStyle(), vsReport);
  EXPECT_EQ(C->LastSort(), csPhotoDate);
  ASSERT_EQ(C->Images(), 3);
  // 4 = the 3 items of C plus the single item of its sub-collection "Tag 1".
  EXPECT_EQ(C->TotalImages(), 4);
  for (int I = 0; I < 3; ++I) {
    TImageItem* Item = C->Items()->GetImageItem(I);
    EXPECT_EQ(Item->FileName(), "/home/u/Bilder/Sommer 2005/img " + std::to_string(I) + ".jpg");
    EXPECT_DOUBLE_EQ(Item->CleanExifPhotoDate(), 38547.5 + I);
    EXPECT_EQ(Item->HotItem(), I == 1);
    const std::string Thumb = "\xFF\xD8\xFF thumb " + std::to_string(I);
    EXPECT_EQ(std::string(Item->ThumbStream().Data().begin(), Item->ThumbStream().Data().end()),
              Thumb);
    // The back-links to the owning model are rebuilt on load, so items of the loaded model point
    // at that model and not at the one that was saved.
    EXPECT_EQ(Item->GetImageModel(), &M);
  }
  EXPECT_EQ(C->SubFolders()->GetCollection(0)->CollectionName(), "Tag 1");
  EXPECT_EQ(C->SubFolders()->GetCollection(0)->Items()->GetImageItem(0)->GetImageModel(), &M);
  EXPECT_EQ(M.Galleries()->GetGallery(1)->Collections()->GetCollection(0)->CollectionName(),
            "Leer");
  EXPECT_EQ(M.Options()->ThumbSize(), 160);
  EXPECT_EQ(M.LastUsedTargetDir(), "/srv/www");
  ASSERT_EQ(M.HTMLTemplates()->Count(), 1);
  EXPECT_EQ(M.HTMLTemplates()->GetTemplate(0)->TemplateName(), "Blue");
  // The current template keeps its fixed GUID independently of the "Blue" entry added to the
  // HTMLTemplates list.
  EXPECT_EQ(M.HTMLTemplate()->GUID(), "{370BE59A-281B-44CA-B57C-00BCD2B7EFC5}");
}

TEST_F(ImageModelTest, GalleryRoundTripsThroughBothFileForms) {
  TImageModel M;
  FillModel(M);
  for (bool Compressed : {false, true}) {
    // File names with a blank and a non-ASCII letter exercise path handling in both forms.
    const std::string File = Path(Compressed ? "model z.vgm" : "modell ä.vgm");
    M.SaveToFile(File, Compressed);
    TImageModel Back;
    Back.LoadFromFile(File, Compressed);
    ExpectFilled(Back);
    EXPECT_EQ(Back.FileName(), File);
    // A freshly loaded model records its file name and is not marked modified.
    EXPECT_FALSE(Back.Modified());
    // Loading with the other setting finds the form too.
    TImageModel Other;
    Other.LoadFromFile(File, !Compressed);
    ExpectFilled(Other);
  }
}

// The text form carries the thumbnails as ThumbData. Converting the binary form back to text gives
// exactly the same string, so both forms hold the same content and the text output is
// deterministic.
TEST_F(ImageModelTest, GalleryRoundTripsThroughBothStoredForms) {
  TImageModel M;
  FillModel(M);
  std::string Text;
  M.SaveToText(Text);
  EXPECT_NE(Text.find("ThumbData"), std::string::npos);
  TImageModel FromText;
  FromText.LoadFromText(Text);
  ExpectFilled(FromText);
  TImageModel FromBinary;
  const std::vector<uint8_t> Binary = M.ToBinary();
  FromBinary.ReadStoredForm(Binary);
  ExpectFilled(FromBinary);
  // Both forms describe the same model.
  std::string Again;
  FromBinary.SaveToText(Again);
  EXPECT_EQ(Again, Text);
}

// Saving leaves the photo date at -1.0, meaning the file's EXIF date is never read while writing.
// ImageAssigning is false again after the save.
TEST_F(ImageModelTest, SavingDoesNotLookUpPhotoDates) {
  const std::string File = Path("photo.png");
  test::WriteGradientFile(File, "*.png", 2, 2);
  TImageModel M;
  TImageItem* Item =
      M.Galleries()->GetGallery(0)->Collections()->AddCollection()->Items()->AddItem();
  Item->SetFileName(File);
  M.SaveToFile(Path("m.vgm"), true);
  EXPECT_EQ(Item->CleanExifPhotoDate(), -1.0);
  EXPECT_FALSE(ImageAssigning());
}

// In the older layout, collections live in the model-level list. Loading moves them, in order,
// into the first gallery's list, empties the model list, and relinks their items to the loading
// model.
TEST_F(ImageModelTest, OlderFileMovesModelCollectionsIntoTheFirstGallery) {
  TImageModel Old;
  Old.Galleries()->Clear();
  Old.Galleries()->AfterConstruction();
  for (const char* Name : {"Erste", "Zweite"}) {
    TImageCollection* C = Old.Collections()->AddCollection();
    C->SetCollectionName(Name);
    C->Items()->AddItem()->SetFileName(std::string("/p/") + Name + ".jpg");
  }
  const std::string File = Path("old.vgm");
  Old.SaveToFile(File, false);
  TImageModel M;
  M.LoadFromFile(File, false);
  EXPECT_EQ(M.Collections()->Count(), 0);
  TImageCollections* First = M.Galleries()->GetGallery(0)->Collections();
  ASSERT_EQ(First->Count(), 2);
  EXPECT_EQ(First->GetCollection(0)->CollectionName(), "Erste");
  EXPECT_EQ(First->GetCollection(1)->CollectionName(), "Zweite");
  EXPECT_EQ(First->GetCollection(1)->Items()->GetImageItem(0)->FileName(), "/p/Zweite.jpg");
  EXPECT_EQ(First->GetCollection(1)->Items()->GetImageItem(0)->GetImageModel(), &M);
}

// A load that fails throws and leaves the model's previous content intact: first for bytes that
// are not a model, then for a path that is a directory.
TEST_F(ImageModelTest, UnreadableFileLeavesTheModelAsItWas) {
  TImageModel M;
  FillModel(M);
  const std::string File = Path("broken.vgm");
  test::WriteBytes(File, "TPF0 this is not a model file at all");
  EXPECT_THROW(M.LoadFromFile(File, false), Exception);
  ExpectFilled(M);
  // A file that is a directory cannot be read either.
  fs::create_directories(Path("folder.vgm"));
  EXPECT_ANY_THROW(M.LoadFromFile(Path("folder.vgm"), true));
  ExpectFilled(M);
}

// EnsureClassProps must run before FindPropDef can return property definitions with their captions
// and visibility.
TEST_F(ImageModelTest, PropertyHooks) {
  TImageModel M;
  M.EnsureClassProps();
  TImageCollection* C = M.Galleries()->GetGallery(0)->Collections()->AddCollection();
  TOMProp* Name = C->FindPropDef("CollectionName");
  ASSERT_NE(Name, nullptr);
  EXPECT_EQ(Name->Caption, "Collection Name");
  EXPECT_TRUE(Name->InCaption);
  EXPECT_EQ(C->FindPropDef("Items")->Caption, "Images");
  EXPECT_FALSE(C->FindPropDef("Items")->Visible);
  EXPECT_EQ(C->FindPropDef("_Sort")->Caption, "&Sort by Name");
  EXPECT_FALSE(C->FindPropDef("FromCatalog")->Visible);
  // CollectionName is marked InCaption, and GetCaption then returns the name that was set.
  C->SetCollectionName("Holiday");
  EXPECT_EQ(C->GetCaption(), "Holiday");
}

// Reads the process state that SetUp's InitializeImageModel fills. The five IPTC mappings come in
// a fixed order, with UDF2 mapped twice. Supported extensions are upper case with a dot, and the
// profile paths lie under ColorProfileFolder.
TEST_F(ImageModelTest, StartUpFillsTheProcessState) {
  ASSERT_NE(BuiltInUser(), nullptr);
  EXPECT_EQ(BuiltInUser()->GUID(), "{6C0D41E8-8F0C-489A-8904-2741F1FB70BE}");
  EXPECT_EQ(BuiltInUser()->UserName(), "Admin");
  EXPECT_EQ(BuiltInUser()->FullUserName(), "Administrator");
  TImageIPTCMappings& Map = ImageIPTCMappings();
  ASSERT_EQ(Map.Count(), 5);
  const std::vector<std::pair<std::string, std::string>> Expected = {
      {"ImageName", "ObjectName"},
      {"ImageDescription", "ImageCaption"},
      {"UDF1", "Copyright"},
      {"UDF2", "ByLine"},
      {"UDF2", "ImageCredit"}};
  for (int I = 0; I < 5; ++I) {
    EXPECT_EQ(Map.GetMapping(I)->ImageField(), Expected[static_cast<size_t>(I)].first);
    EXPECT_EQ(Map.GetMapping(I)->IPTCField(), Expected[static_cast<size_t>(I)].second);
  }
  const std::vector<std::string> Supported = SupportedImageExtensions();
  for (const char* Ext : {".JPG", ".JPEG", ".PNG", ".TIF", ".BMP", ".PCX", ".TGA", ".PPM"})
    EXPECT_NE(std::find(Supported.begin(), Supported.end(), Ext), Supported.end()) << Ext;
  EXPECT_EQ(CannotSaveExtensions().size(), 21u);
  EXPECT_EQ(SRGBProfilePath(), ColorProfileFolder() + "sRGB Color Space Profile.icm");
  EXPECT_EQ(AdobeProfilePath(), ColorProfileFolder() + "adod6522.icm");
}

// ReadCrwPreview scans the stream for an embedded JPEG. The marker bytes at offset 4 start a block
// that does not decode, so they are skipped. The real JPEG then starts at At = 13 and ends at 13 +
// its size, and the trailing "tail" bytes are ignored.
TEST(CrwPreviewTest, FindsTheFirstJpegThatDecodes) {
  test::EnsureFormats();
  // A small JPEG, embedded after a false start and some filler.
  TMemoryStream Jpeg;
  {
    std::unique_ptr<TDibGraphic> G = CreateDibGraphic("*.jpg");
    test::FillGradient(*G, 12, 9);
    G->SaveToStream(Jpeg);
  }
  std::vector<uint8_t> File = {'H',  'E',  'A',  'P',  0xFF, 0xD8, 0xFF,
                               0x00, 0x01, 0xFF, 0xD9, 'x',  'y'};
  const int64_t At = static_cast<int64_t>(File.size());
  File.insert(File.end(), Jpeg.Data().begin(), Jpeg.Data().end());
  File.insert(File.end(), {'t', 'a', 'i', 'l'});
  TMemoryStream Stream(File);
  int64_t Start = 0, End = 0;
  TDibGraphic Preview;
  ASSERT_TRUE(ReadCrwPreview(Stream, Start, End, Preview));
  EXPECT_EQ(Start, At);
  EXPECT_EQ(End, At + Jpeg.Size());
  EXPECT_EQ(Preview.Width(), 12);
  EXPECT_EQ(Preview.Height(), 9);
  // Nothing that decodes: false, Start at the end.
  TMemoryStream Junk(std::vector<uint8_t>{1, 2, 0xFF, 0xD8, 0xFF, 3, 4});
  // When no candidate decodes, the call returns false with Start moved to or past the end, and an
  // empty stream also returns false.
  EXPECT_FALSE(ReadCrwPreview(Junk, Start, End, Preview));
  EXPECT_GE(Start, Junk.Size());
  TMemoryStream Empty;
  EXPECT_FALSE(ReadCrwPreview(Empty, Start, End, Preview));
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

// Not a fixture test: the settings store is opened first and the wrong-kind values are written
// before InitializeImageModel, so start-up reads them. The database name includes the process id
// so that parallel runs do not share it.
TEST(ImageModelSettingsTest, SettingsOfTheWrongKindReadAsTheirDefaults) {
  const std::string File =
      (fs::temp_directory_path() / ("vev-item-settings-" + std::to_string(::getpid()) + ".sqlite"))
          .string();
  fs::remove(File);
  InitializeSettingsStore(File);
  WriteSetting("ICM", "sRGBFileName", int32_t{5});
  WriteSetting("ICM", "AdobeFileName", std::string("/profiles/wide gamut.icc"));
  WriteSetting("", "ReadResolution", std::string("one"));
  WriteSetting("Raw", "AutoRotateOnOpen", std::string("maybe"));
  InitializeImageModel();
  // An integer stored where a path is expected falls back to the default sRGB path, while a string
  // in the right key is taken as is. The text "one" for ReadResolution reads as 0.
  EXPECT_EQ(SRGBProfilePath(), ColorProfileFolder() + "sRGB Color Space Profile.icm");
  EXPECT_EQ(AdobeProfilePath(), "/profiles/wide gamut.icc");
  EXPECT_EQ(ReadResolutionSetting(), 0);
  test::EnsureFormats();
  const std::string Jpeg = test::ItemScratchDir() + "/r.jpg";
  test::WriteGradientFile(Jpeg, "*.jpg", 3, 3);
  TImageItem Item;
  Item.SetFileName(Jpeg);
  Item.LoadImage();
  EXPECT_EQ(Item.Graphic()->Width(), 3);
  // The .nef file is never written, so loading it gives the 100 by 100 placeholder even though
  // AutoRotateOnOpen holds an unusable value.
  TImageItem Raw;
  Raw.SetFileName(test::ItemScratchDir() + "/r.nef");
  Raw.LoadImage();
  EXPECT_TRUE(test::IsPlaceholder(*Raw.Graphic()));
  // Both finalizers run and the database is removed, so later tests start without these settings.
  FinalizeImageModel();
  FinalizeSettingsStore();
  fs::remove(File);
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

// Icons are registered by the image model's start-up and become supported
// image files; the STN placeholder, the documents and the camera kinds only
// beside the camera-RAW converter, and none replaces a class that already
// has the extension.
TEST_F(ImageModelTest, StartUpRegistersIconsAndTheConvertersKindsOnlyWithTheRawConverter) {
  // Start-up alone registers ICO and the metafile kinds but none of the kinds that need the RAW
  // converter.
  ASSERT_NE(GetDibGraphicClass("*.ICO"), nullptr);
  EXPECT_EQ(GetDibGraphicClass("*.ICO")->Name, "TIconGraphic");
  EXPECT_TRUE(IsSupportedImageFile("c.ico"));
  for (const char* Metafile : {"*.WMF", "*.EMF"}) {
    ASSERT_NE(GetDibGraphicClass(Metafile), nullptr) << Metafile;
    EXPECT_EQ(GetDibGraphicClass(Metafile)->Name, "TMetaFileGraphic");
  }
  EXPECT_EQ(GetDibGraphicClass("*.STN"), nullptr);
  EXPECT_FALSE(IsSupportedImageFile("c.stn"));
  // Without the converter no camera kind, DNG or Photoshop file either.
  for (const char* Ext : {"*.NEF", "*.CRW", "*.DNG", "*.PSD", "*.PSPIMAGE"})
    EXPECT_EQ(GetDibGraphicClass(Ext), nullptr) << Ext;
  // Registering again with the converter adds STN, the camera kinds, DNG and PSD. ICO still
  // appears exactly once in the registry (Icons == 1), so a second registration does not duplicate
  // an extension.
  RegisterImageModelGraphics(true);
  ASSERT_NE(GetDibGraphicClass("*.STN"), nullptr);
  EXPECT_EQ(GetDibGraphicClass("*.STN")->Name, "TStnGraphic");
  ASSERT_NE(GetDibGraphicClass("*.NEF"), nullptr);
  EXPECT_EQ(GetDibGraphicClass("*.NEF")->Name, "TRawGraphic");
  EXPECT_EQ(GetDibGraphicClass("*.DNG")->Name, "TTiffGraphic");
  EXPECT_EQ(GetDibGraphicClass("*.PSD")->Name, "TEnPsdGraphic");
  size_t Icons = 0;
  for (const TRegisteredGraphic& R : RegisteredGraphics()) {
    if (R.Extension == "ICO") {
      ++Icons;
      EXPECT_EQ(R.Description, "Windows icon");
    }
    if (R.Extension == "WMF") {
      EXPECT_EQ(R.Description, "Windows meta file");
    }
    if (R.Extension == "EMF") {
      EXPECT_EQ(R.Description, "Enhanced meta file");
    }
    if (R.Extension == "STN") {
      EXPECT_EQ(R.Description, "Fractal File");
    }
  }
  EXPECT_EQ(Icons, 1u);
  // A loaded icon item shows the icon's pixels.
  const std::string Ico = Path("small.ico");
  // A 5 by 3 icon filled with one colour; reading pixel (4, 2), the last one, checks that the item
  // decoded the whole picture through TIconGraphic.
  TIconGraphic Icon;
  Icon.NewImage(5, 3, ifTrueColor, nullptr, 0, 0);
  Icon.FillWithColor(0x20A040);
  Icon.SaveToFile(Ico);
  TImageItem Item;
  Item.SetFileName(Ico);
  Item.LoadImage();
  EXPECT_EQ(Item.Graphic()->ClassName(), "TIconGraphic");
  EXPECT_EQ(Item.Graphic()->GetPixel(4, 2), 0x20A040u);
}

}  // namespace
}  // namespace vev
