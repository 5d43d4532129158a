#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "CatalogTestUtil.h"
#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"
#include "platform/SettingsStore.h"
#include "services/catalog/CatalogItems.h"
#include "services/catalog/CatalogSettings.h"
#include "services/catalog/RatingObject.h"

namespace vev {
namespace {

TEST(CatalogItemProps, EveryAddedNodeTakesTheListsType) {
  TCatalogItemProps Places(nullptr, citPlaces, "Places");
  TCatalogItemProp* City = Places.AddProp();
  EXPECT_EQ(City->CatalogType(), citPlaces);
  EXPECT_EQ(City->SubProps()->CatalogType(), citPlaces);
  TCatalogItemProp* Street = City->SubProps()->AddProp();
  EXPECT_EQ(Street->CatalogType(), citPlaces);
  Places.SetCatalogType(citEvent);
  EXPECT_EQ(City->CatalogType(), citEvent);
  EXPECT_EQ(Street->CatalogType(), citEvent);
}

TEST(CatalogItemProp, StartsAsTheRecordsDefine) {
  TCatalogItemProp Prop;
  EXPECT_EQ(Prop.CatalogType(), citOther);
  EXPECT_EQ(Prop.Index(), -1);
  EXPECT_FALSE(Prop.Quick());
  EXPECT_EQ(Prop.SubProps()->Count(), 0);
  EXPECT_EQ(Prop.SubProps()->Name(), "Sub Items");
  EXPECT_EQ(Prop.Data(), nullptr);
}

TEST(CatalogItem, StoredFormKeepsFieldsThumbnailAndTree) {
  TCatalogItem Item;
  Item.SetFileName("/photos/Zürich.jpg");
  Item.SetFileSize(int64_t{6} * 1024 * 1024 * 1024);
  Item.SetMediumType(mtSwapable);
  Item.SetRating(5);
  Item.SetUDF(3, "third");
  Item.ImageDescription()->SetText("a\nb\n");
  TCatalogItemProp* Keyword = Item.Definition()->AddProp();
  Keyword->SetPropName("sunset");
  Keyword->SubProps()->AddProp()->SetPropName("red");
  const uint8_t Thumb[] = {0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9};
  Item.ThumbStream().WriteBuffer(Thumb, sizeof Thumb);

  const std::vector<uint8_t> Stored = WriteObjectToBinary(Item, "Item");
  const std::string Text = ObjectBinaryToText(Stored);
  EXPECT_NE(Text.find("ThumbStream"), std::string::npos) << Text;
  EXPECT_NE(Text.find("MiniThumbStream"), std::string::npos) << Text;

  TCatalogItem Read;
  Read.ThumbStream().WriteBuffer("stale", 5);
  ReadObjectFromBinary(Stored, Read);
  EXPECT_EQ(Read.FileName(), "/photos/Zürich.jpg");
  EXPECT_EQ(Read.FileSize(), int64_t{6} * 1024 * 1024 * 1024);
  EXPECT_EQ(Read.MediumType(), mtSwapable);
  EXPECT_EQ(Read.Rating(), 5);
  EXPECT_EQ(Read.UDF(3), "third");
  EXPECT_EQ(Read.ImageDescription()->Lines(), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(Read.Definition()->Count(), 1);
  EXPECT_EQ(Read.Definition()->GetProp(0)->PropName(), "sunset");
  ASSERT_EQ(Read.Definition()->GetProp(0)->SubProps()->Count(), 1);
  EXPECT_EQ(Read.Definition()->GetProp(0)->SubProps()->GetProp(0)->PropName(), "red");
  EXPECT_EQ(Read.ThumbStream().Data(), std::vector<uint8_t>(Thumb, Thumb + sizeof Thumb));
}

TEST(RatingObjects, SixRatingsFromNoneToFiveStars) {
  InitializeRatings();
  const auto& Ratings = RatingObjects();
  ASSERT_EQ(Ratings.size(), 6u);
  const char* const Captions[] = {"(none)",      "One Star",   "Two Stars",
                                  "Three Stars", "Four Stars", "Five Stars"};
  for (int V = 0; V < 6; ++V) {
    EXPECT_EQ(Ratings[static_cast<size_t>(V)]->Value(), V);
    EXPECT_EQ(Ratings[static_cast<size_t>(V)]->Caption(), Captions[V]);
    EXPECT_EQ(Ratings[static_cast<size_t>(V)]->PhotoCount(), -1);
  }
  EXPECT_EQ(Ratings[3]->GUID(), "{3}");
  FinalizeRatings();
  EXPECT_TRUE(RatingObjects().empty());
}

class CatalogSettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = test::NewTempFolder();
    InitializeSettingsStore((FFolder / "settings.sqlite").string());
  }
  void TearDown() override {
    FinalizeSettingsStore();
    std::error_code Ec;
    std::filesystem::remove_all(FFolder, Ec);
  }
  std::filesystem::path FFolder;
};

TEST_F(CatalogSettingsStore, TheReferenceIdIsMadeOnceAndNamesTheWorkTables) {
  const TCatalogSettings First = ReadCatalogSettings();
  ASSERT_EQ(First.ReferenceID.size(), 38u);
  EXPECT_EQ(First.ReferenceID.front(), '{');
  EXPECT_EQ(SettingToString(ReadSetting("", "ReferenceID", std::string())), First.ReferenceID);
  EXPECT_EQ(ReadCatalogSettings().ReferenceID, First.ReferenceID);
  EXPECT_EQ(First.InclSearch, "incl_search" + First.ReferenceID);
  EXPECT_EQ(First.ExclSearch, "excl_search" + First.ReferenceID);
  EXPECT_EQ(First.HavingSearch, "having_search" + First.ReferenceID);
  EXPECT_EQ(First.ImpCamera, "imp_camera" + First.ReferenceID);
}

TEST_F(CatalogSettingsStore, ThumbStorageLevelDefaultsToThree) {
  EXPECT_EQ(ReadCatalogSettings().ThumbStorageLevel, 3);
  WriteSetting("Catalog", "CatalogThumbStorageLevel", 1);
  EXPECT_EQ(ReadCatalogSettings().ThumbStorageLevel, 1);
  WriteSetting("Catalog", "CatalogThumbStorageLevel", std::string("lots"));
  EXPECT_EQ(ReadCatalogSettings().ThumbStorageLevel, 3);
}

}  // namespace
}  // namespace vev
