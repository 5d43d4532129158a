#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "CatalogTestUtil.h"
#include "services/catalog/Catalog.h"
#include "services/catalog/CatalogSchema.h"
#include "services/catalog/PostgresCatalogStore.h"
#include "services/catalog/SqliteCatalogStore.h"

namespace vev {
namespace {

using test::CatalogOnEachStore;

const std::string kTricky = "He said \"hi\"; it's 'fine'; DROP TABLE lmImageIPTC; --";

// File names the catalogue must keep exactly.
const std::vector<std::string> kFileNames = {
    "/photos/2026/IMG_0001.JPG",
    "/photos/Zürich — 東京/été 🌅.jpg",
    "/photos/O'Brien; \"quoted\" ?name? $1.jpg",
    "/photos/" + std::string(300, 'a') + ".jpg",
    "/photos/" + std::string(1200, 'b') + "/" + std::string(250, 'c') + ".tif",
};

void FillRecord(TCatalogItem& Item, const std::string& FileName) {
  Item.SetFileName(FileName);
  Item.SetDateTimeStamp(46083.375);
  Item.SetFileSize(int64_t{5} * 1024 * 1024 * 1024 + 7);  // over 4 GiB
  Item.SetFileStamp(46082.5);
  Item.SetRating(4);
  Item.SetMediumType(mtSwapable);
  Item.SetMediumName("CARD 01");
  Item.SetMediumSerial(-123456789);
  Item.SetImageName("Été " + kTricky);
  Item.ImageDescription()->SetText("first line\nsecond; \"line\"\n");
  for (int U = 1; U <= 5; ++U) Item.SetUDF(U, "udf" + std::to_string(U) + " ü");
}

TEST_P(CatalogOnEachStore, RecordsAreFoundByFileAndMedium) {
  auto Catalog = TCatalog::Open(FConnection);
  for (const std::string& Name : kFileNames) {
    SCOPED_TRACE(Name.substr(0, 60));
    TCatalogItem Stored;
    FillRecord(Stored, Name);
    Catalog->SaveItem(Stored);

    TCatalogItem Found;
    const std::string Before = Found.GUID();
    ASSERT_TRUE(Catalog->FindItemByFile(Name, mtSwapable, Found, -123456789, "CARD 01"));
    EXPECT_EQ(Found.GUID(), Stored.GUID());
    EXPECT_EQ(Found.PreviousGUID(), Before);
    EXPECT_EQ(Found.FileName(), Name);
    EXPECT_EQ(Found.DateTimeStamp(), 46083.375);
    EXPECT_EQ(Found.FileSize(), int64_t{5} * 1024 * 1024 * 1024 + 7);
    EXPECT_EQ(Found.FileStamp(), 46082.5);
    EXPECT_EQ(Found.Rating(), 4);
    EXPECT_EQ(Found.MediumType(), mtSwapable);
    EXPECT_EQ(Found.MediumName(), "CARD 01");
    EXPECT_EQ(Found.MediumSerial(), -123456789);
    EXPECT_EQ(Found.ImageName(), "Été " + kTricky);
    EXPECT_EQ(Found.ImageDescription()->Lines(),
              (std::vector<std::string>{"first line", "second; \"line\""}));
    EXPECT_EQ(Found.UDF(5), "udf5 ü");

    // Another medium, or the same name on a fixed drive, is another file.
    TCatalogItem Other;
    EXPECT_FALSE(Catalog->FindItemByFile(Name, mtSwapable, Other, -123456789, "CARD 02"));
    EXPECT_FALSE(Catalog->FindItemByFile(Name, mtSwapable, Other, 1, "CARD 01"));
    EXPECT_FALSE(Catalog->FindItemByFile(Name, mtFixed, Other, -123456789, "CARD 01"));
    EXPECT_FALSE(Catalog->FindItemByFile(Name + "x", mtSwapable, Other, -123456789, "CARD 01"));
  }
}

TEST_P(CatalogOnEachStore, SavingARecordAgainUpdatesIt) {
  auto Catalog = TCatalog::Open(FConnection);
  TCatalogItem Item;
  FillRecord(Item, "/a.jpg");
  Catalog->SaveItem(Item);
  Item.SetRating(1);
  Item.SetImageName("renamed");
  Catalog->SaveItem(Item);
  TCatalogItem Found;
  ASSERT_TRUE(Catalog->LoadCatalogItem("/a.jpg", mtSwapable, false, Found, -123456789, "CARD 01"));
  EXPECT_EQ(Found.Rating(), 1);
  EXPECT_EQ(Found.ImageName(), "renamed");
  EXPECT_EQ(Catalog->Store().Query("SELECT COUNT(*) FROM lmCatalogItem")[0][0], TSqlValue{1});
}

TEST_P(CatalogOnEachStore, DefinitionsGiveTheGuidsOfTheAttachedProperties) {
  auto Catalog = TCatalog::Open(FConnection);
  TCatalogItemProps People(nullptr, citEntity, "People");
  TCatalogItemProp* Anna = People.AddProp();
  Anna->SetPropName("Anna Müller");
  TCatalogItemProp* Child = Anna->SubProps()->AddProp();
  Child->SetPropName("Ben");
  TCatalogItemProps Places(nullptr, citPlaces, "Places");
  TCatalogItemProp* Zurich = Places.AddProp();
  Zurich->SetPropName("Zürich");
  Catalog->SaveProp(*Anna);
  Catalog->SaveProp(*Zurich);

  TCatalogItem Item;
  FillRecord(Item, "/b.jpg");
  Catalog->SaveItem(Item);
  Item.Definition()->AddProp()->SetGUID(Child->GUID());
  Item.Definition()->AddProp()->SetGUID(Zurich->GUID());
  Catalog->SaveDefinitions(Item);

  TCatalogItem Found;
  Found.Definition()->AddProp()->SetPropName("left over");
  ASSERT_TRUE(Catalog->LoadCatalogItem("/b.jpg", mtSwapable, true, Found, -123456789, "CARD 01"));
  std::vector<std::string> Guids;
  for (int I = 0; I < Found.Definition()->Count(); ++I) {
    Guids.push_back(Found.Definition()->GetProp(I)->GUID());
    EXPECT_EQ(Found.Definition()->GetProp(I)->PropName(), "");
  }
  std::vector<std::string> Expected = {Child->GUID(), Zurich->GUID()};
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Guids, Expected);
  // The tree keeps its parent links.
  EXPECT_EQ(Catalog->Store()
                .Query("SELECT ParentGUID FROM lmProp WHERE GUID = ?", {Child->GUID()})
                .at(0)
                .at(0),
            TSqlValue{Anna->GUID()});
}

TEST_P(CatalogOnEachStore, ForeignKeysRefuseDanglingRows) {
  auto Catalog = TCatalog::Open(FConnection);
  TCatalogItem Item;  // never saved
  Item.Definition()->AddProp();
  EXPECT_THROW(Catalog->SaveDefinitions(Item), ECatalogError);
  TIPTCTags Tags;
  auto* Tag = static_cast<TIPTCTag*>(Tags.AddObject());
  Tag->SetIPTCTagName("ObjectName");
  EXPECT_THROW(Catalog->SaveIptcTags(&Item, &Tags), ECatalogError);
  EXPECT_EQ(Catalog->Store().Query("SELECT COUNT(*) FROM lmImageIPTC")[0][0], TSqlValue{0});
}

TIPTCTag* AddTag(TIPTCTags& Tags, const std::string& Name, const std::string& Value,
                 int MaxSize = 64) {
  auto* Tag = static_cast<TIPTCTag*>(Tags.AddObject());
  Tag->SetIPTCTagName(Name);
  Tag->SetIPTCTagValue(Value);
  Tag->SetMaxSize(MaxSize);
  Tag->SetIPTCTagDescription("About " + Name);
  return Tag;
}

// Name -> value of the stored rows.
std::map<std::string, std::string> StoredTags(TCatalog& Catalog, const TCatalogItem& Item) {
  TIPTCTags Tags;
  Catalog.LoadIptcTags(Item, Tags);
  std::map<std::string, std::string> Out;
  for (int I = 0; I < Tags.Count(); ++I)
    Out[Tags.GetTag(I)->IPTCTagName()] = Tags.GetTag(I)->IPTCTagValue();
  return Out;
}

TEST_P(CatalogOnEachStore, IptcTagsAreStoredOncePerNameAndInternalTagsSkipped) {
  auto Catalog = TCatalog::Open(FConnection);
  TCatalogItem Item;
  FillRecord(Item, "/c.jpg");
  Catalog->SaveItem(Item);
  TIPTCTags Tags;
  AddTag(Tags, "SubRef", "internal");
  AddTag(Tags, "ObjectName", kTricky);
  AddTag(Tags, "lmiwav", "voice.wav");
  AddTag(Tags, "LMITHUMB", "thumb");
  AddTag(Tags, "City", "Zürich 東京 🌅", 32);
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));
  EXPECT_EQ(StoredTags(*Catalog, Item), (std::map<std::string, std::string>{
                                            {"City", "Zürich 東京 🌅"}, {"ObjectName", kTricky}}));

  Tags.GetTag(1)->SetIPTCTagValue("second");
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));
  EXPECT_EQ(StoredTags(*Catalog, Item), (std::map<std::string, std::string>{
                                            {"City", "Zürich 東京 🌅"}, {"ObjectName", "second"}}));
  const auto Rows = Catalog->Store().Query(
      "SELECT IPTC_MaxSize, IPTC_Description FROM lmImageIPTC WHERE IPTC_TagName = ?", {"City"});
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0][0], TSqlValue{32});
  EXPECT_EQ(Rows[0][1], TSqlValue{"About City"});
  EXPECT_EQ(Catalog->Store().Query("SELECT COUNT(*) FROM lmImageIPTC")[0][0], TSqlValue{2});

  EXPECT_FALSE(Catalog->SaveIptcTags(nullptr, &Tags));
  EXPECT_FALSE(Catalog->SaveIptcTags(&Item, nullptr));
}

TEST_P(CatalogOnEachStore, ACrashWhileSavingIptcTagsKeepsThePreviousValues) {
  TCatalogItem Item;
  FillRecord(Item, "/d.jpg");
  TIPTCTags Tags;
  AddTag(Tags, "ObjectName", "old name");
  AddTag(Tags, "City", "old city");
  AddTag(Tags, "Country", "old country");
  {
    auto Catalog = TCatalog::Open(FConnection);
    Catalog->SaveItem(Item);
    ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));
  }
  for (int I = 0; I < Tags.Count(); ++I) Tags.GetTag(I)->SetIPTCTagValue("new");
  AddTag(Tags, "Headline", "new");
  const pid_t Child = ::fork();
  if (Child == 0) {
    // The child dies after writing two of the four rows.
    auto Catalog = TCatalog::Open(FConnection);
    Catalog->OnIptcRowWritten = [](int Rows) {
      if (Rows == 2) ::kill(::getpid(), SIGKILL);
    };
    Catalog->SaveIptcTags(&Item, &Tags);
    ::_exit(0);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  ASSERT_TRUE(WIFSIGNALED(Status));
  auto Catalog = TCatalog::Open(FConnection);
  EXPECT_EQ(StoredTags(*Catalog, Item),
            (std::map<std::string, std::string>{
                {"City", "old city"}, {"Country", "old country"}, {"ObjectName", "old name"}}));
  // And the catalogue takes the next save.
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));
  EXPECT_EQ(StoredTags(*Catalog, Item).at("Headline"), "new");
}

// A catalogue of the first version: the tables as that version made them.
std::unique_ptr<TCatalogStore> RawStore(const std::string& Connection) {
  if (IsServerConnection(Connection)) return std::make_unique<TPostgresCatalogStore>(Connection);
  return std::make_unique<TSqliteCatalogStore>(Connection);
}

TEST_P(CatalogOnEachStore, AFirstVersionCatalogIsBroughtUpToDate) {
  {
    auto Raw = RawStore(FConnection);
    for (const char* Sql :
         {"CREATE TABLE lmSchema (Version INTEGER NOT NULL)",
          "INSERT INTO lmSchema (Version) VALUES (1)",
          "CREATE TABLE lmCatalogItem (GUID VARCHAR(38) PRIMARY KEY, FileName TEXT NOT NULL,"
          " DateTimeStamp DOUBLE PRECISION NOT NULL DEFAULT 0,"
          " MediumType INTEGER NOT NULL DEFAULT 0, MediumName TEXT NOT NULL DEFAULT '',"
          " MediumSerial BIGINT NOT NULL DEFAULT 0, Rating INTEGER NOT NULL DEFAULT 0,"
          " FileSize BIGINT NOT NULL DEFAULT 0, FileStamp DOUBLE PRECISION NOT NULL DEFAULT 0,"
          " ImageName TEXT NOT NULL DEFAULT '', ImageDescription TEXT NOT NULL DEFAULT '',"
          " UDF1 TEXT NOT NULL DEFAULT '', UDF2 TEXT NOT NULL DEFAULT '',"
          " UDF3 TEXT NOT NULL DEFAULT '', UDF4 TEXT NOT NULL DEFAULT '',"
          " UDF5 TEXT NOT NULL DEFAULT '')",
          "CREATE TABLE lmProp (GUID VARCHAR(38) PRIMARY KEY,"
          " ParentGUID VARCHAR(38) REFERENCES lmProp (GUID) ON DELETE CASCADE,"
          " CatalogType INTEGER NOT NULL DEFAULT 0, PropName TEXT NOT NULL DEFAULT '',"
          " PropValue TEXT NOT NULL DEFAULT '')",
          "CREATE TABLE lmCatalogItemDefinition ("
          " GUID VARCHAR(38) NOT NULL REFERENCES lmProp (GUID) ON DELETE CASCADE,"
          " CatalogItemGUID VARCHAR(38) NOT NULL REFERENCES lmCatalogItem (GUID)"
          " ON DELETE CASCADE, PRIMARY KEY (CatalogItemGUID, GUID))",
          "CREATE TABLE lmImageIPTC (GUID VARCHAR(38) PRIMARY KEY,"
          " ImageGUID VARCHAR(38) NOT NULL REFERENCES lmCatalogItem (GUID) ON DELETE CASCADE,"
          " IPTC_TagName TEXT NOT NULL, IPTC_TagValue TEXT NOT NULL DEFAULT '',"
          " IPTC_MaxSize INTEGER NOT NULL DEFAULT 0,"
          " IPTC_Description TEXT NOT NULL DEFAULT '')",
          "INSERT INTO lmCatalogItem (GUID, FileName, MediumName) VALUES ('{A}', '/old.jpg', '')",
          // The first version could hold a tag twice; the lower GUID is kept.
          "INSERT INTO lmImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue)"
          " VALUES ('{1}', '{A}', 'City', 'kept')",
          "INSERT INTO lmImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue)"
          " VALUES ('{2}', '{A}', 'City', 'dropped')"})
      Raw->Query(Sql);
  }
  auto Catalog = TCatalog::Open(FConnection);
  EXPECT_EQ(CatalogSchemaVersion(Catalog->Store()), kCatalogSchemaVersion);
  TCatalogItem Item;
  ASSERT_TRUE(Catalog->FindItemByFile("/old.jpg", mtFixed, Item, 0, ""));
  EXPECT_EQ(Item.GUID(), "{A}");
  EXPECT_EQ(StoredTags(*Catalog, Item), (std::map<std::string, std::string>{{"City", "kept"}}));
  // A second row for a tag is refused now.
  EXPECT_THROW(Catalog->Store().Query(
                   "INSERT INTO lmImageIPTC (GUID, ImageGUID, IPTC_TagName) VALUES (?, ?, ?)",
                   {"{3}", "{A}", "City"}),
               ECatalogError);
}

TEST_P(CatalogOnEachStore, ACatalogOfANewerVersionIsRefused) {
  { TCatalog::Open(FConnection)->Store().Query("UPDATE lmSchema SET Version = 99"); }
  try {
    TCatalog::Open(FConnection);
    FAIL() << "opened";
  } catch (const ECatalogError& E) {
    EXPECT_NE(std::string(E.what()).find("newer version"), std::string::npos) << E.what();
  }
  EXPECT_EQ(RawStore(FConnection)->Query("SELECT Version FROM lmSchema")[0][0], TSqlValue{99});
}

INSTANTIATE_TEST_SUITE_P(Stores, CatalogOnEachStore, ::testing::Values("sqlite", "postgresql"),
                         test::StoreName);

// The shared catalogue when its server goes away and comes back.
class CatalogServer : public CatalogOnEachStore {};

TEST_P(CatalogServer, ALostServerGivesAnErrorAndTheNextCallConnectsAgain) {
  test::TPostgresServer& Server = *test::SharedServer();
  auto Catalog = TCatalog::Open(FConnection);
  TCatalogItem Item;
  FillRecord(Item, "/e.jpg");
  Catalog->SaveItem(Item);
  TIPTCTags Tags;
  AddTag(Tags, "ObjectName", "old");
  AddTag(Tags, "City", "old");
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));

  // Between calls.
  Server.Stop();
  TCatalogItem Found;
  EXPECT_THROW(Catalog->FindItemByFile("/e.jpg", mtSwapable, Found, -123456789, "CARD 01"),
               ECatalogError);
  EXPECT_THROW(Catalog->FindItemByFile("/e.jpg", mtSwapable, Found, -123456789, "CARD 01"),
               ECatalogError);
  ASSERT_TRUE(Server.Start());
  EXPECT_TRUE(Catalog->FindItemByFile("/e.jpg", mtSwapable, Found, -123456789, "CARD 01"));

  // In the middle of a save: the server forgets the half-done transaction.
  for (int I = 0; I < Tags.Count(); ++I) Tags.GetTag(I)->SetIPTCTagValue("new");
  Catalog->OnIptcRowWritten = [&](int) { Server.Stop(); };
  try {
    Catalog->SaveIptcTags(&Item, &Tags);
    ADD_FAILURE() << "saved without a server";
  } catch (const ECatalogError& E) {
    EXPECT_NE(std::string(E.what()).find("was lost"), std::string::npos) << E.what();
    EXPECT_EQ(std::string(E.what()).find("password"), std::string::npos);
  }
  ASSERT_TRUE(Server.Start());
  Catalog->OnIptcRowWritten = nullptr;
  EXPECT_EQ(StoredTags(*Catalog, Item),
            (std::map<std::string, std::string>{{"City", "old"}, {"ObjectName", "old"}}));
}

TEST_P(CatalogServer, AnUnreachableServerIsNamedWithoutItsPassword) {
  test::TPostgresServer& Server = *test::SharedServer();
  const std::string Url =
      "postgresql://vev:secret@127.0.0.1:" + std::to_string(Server.Port()) + "/no_such_database";
  try {
    TCatalog::Open(Url);
    FAIL() << "opened";
  } catch (const ECatalogError& E) {
    const std::string Message = E.what();
    EXPECT_NE(Message.find("Cannot reach the catalog server postgresql://vev@127.0.0.1"),
              std::string::npos)
        << Message;
    EXPECT_EQ(Message.find("secret"), std::string::npos) << Message;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, CatalogServer, ::testing::Values("postgresql"), test::StoreName);

}  // namespace
}  // namespace vev
