/*
 * Tests how TCatalog::Open treats the catalogue file. It creates a new one; it refuses a missing,
 * damaged, foreign, newer or locked file with a message naming the file; and it opens a read-only
 * file for reading only. Each test gets a fresh temporary folder, and ExpectRefused also checks
 * that a refused open leaves the file's bytes and modification time untouched. Later tests cover
 * how the catalogue's location is chosen from an option and environment variables, and how server
 * connection strings are told apart from file paths.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CatalogTestUtil.h"
#include "FileBytes.h"
#include "services/catalog/Catalog.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

class CatalogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    FFolder = test::NewTempFolder();
    FFile = (FFolder / "catalog.sqlite").string();
  }
  void TearDown() override {
    std::error_code Ec;
    // The error_code overload keeps teardown from throwing when the folder cannot be removed.
    fs::remove_all(FFolder, Ec);
  }
  // A catalogue holding one record of "/x.jpg".
  void MakeCatalog() {
    // The catalogue closes when Catalog leaves scope, so the file is no longer held open once this
    // returns.
    auto Catalog = TCatalog::Open(FFile);
    TCatalogItem Item;
    Item.SetFileName("/x.jpg");
    Catalog->SaveItem(Item);
  }
  // Opening must fail with a message holding Words, leaving the file as it was.
  void ExpectRefused(const std::string& Words) {
    // Contents and timestamp are both compared, because rewriting identical bytes would still
    // change the time.
    const std::string Before = test::ReadFileBytes(FFile);
    const auto Stamp = fs::last_write_time(FFile);
    try {
      TCatalog::Open(FFile);
      ADD_FAILURE() << "opened";
    } catch (const ECatalogError& E) {
      EXPECT_NE(std::string(E.what()).find(Words), std::string::npos) << E.what();
      EXPECT_NE(std::string(E.what()).find(FFile), std::string::npos) << E.what();
    }
    EXPECT_EQ(test::ReadFileBytes(FFile), Before);
    EXPECT_EQ(fs::last_write_time(FFile), Stamp);
  }

  fs::path FFolder;
  std::string FFile;
};

// Open creates the missing parent folders, switches the file to WAL journaling and records schema
// version 2.
TEST_F(CatalogFile, ANewCatalogIsMadeWithItsFoldersInWalMode) {
  FFile = (FFolder / "deep" / "er" / "catalog.sqlite").string();
  MakeCatalog();
  EXPECT_EQ(test::RawSql(FFile, {"PRAGMA journal_mode"}), std::vector<std::string>{"wal"});
  EXPECT_EQ(test::RawSql(FFile, {"SELECT Version FROM lmSchema"}), std::vector<std::string>{"2"});
}

// With the second argument false, Open does not create the file: the message names the path and no
// file is left behind.
TEST_F(CatalogFile, OnlyOpeningForChangesMakesAMissingCatalog) {
  try {
    TCatalog::Open(FFile, false);
    ADD_FAILURE() << "opened";
  } catch (const ECatalogError& E) {
    EXPECT_EQ(std::string(E.what()), "The catalog " + FFile + " does not exist");
  }
  EXPECT_FALSE(std::filesystem::exists(FFile));
}

TEST_F(CatalogFile, AFileThatIsNoDatabaseIsRefused) {
  // Filler bytes and then text make a file that is not a SQLite database at all.
  std::ofstream(FFile) << std::string(4096, 'x') << "not a catalog at all";
  ExpectRefused("is damaged");
}

TEST_F(CatalogFile, ADamagedCatalogIsRefused) {
  MakeCatalog();
  // Keep the header, overwrite the pages after it.
  std::string Bytes = test::ReadFileBytes(FFile);
  // The first 100 bytes are SQLite's file header. Everything after it is overwritten with a
  // varying pattern, so the file still looks like a database but its pages are broken.
  ASSERT_GT(Bytes.size(), 200u);
  for (size_t I = 100; I < Bytes.size(); ++I) Bytes[I] = static_cast<char>(I * 37);
  std::ofstream(FFile, std::ios::binary) << Bytes;
  ExpectRefused("is damaged");
}

TEST_F(CatalogFile, ADatabaseOfAnotherProgramIsRefused) {
  // A valid database without the lmSchema table.
  test::RawSql(FFile, {"CREATE TABLE accounts (id INTEGER)", "INSERT INTO accounts VALUES (1)"});
  ExpectRefused("is not a catalog");
}

TEST_F(CatalogFile, ACatalogOfANewerVersionIsRefused) {
  MakeCatalog();
  // Version 3 is above the 2 that a new catalogue gets.
  test::RawSql(FFile, {"UPDATE lmSchema SET Version = 3"});
  ExpectRefused("newer version");
}

TEST_F(CatalogFile, AReadOnlyCatalogIsReadButNeverWritten) {
  MakeCatalog();
  // Write permission is removed for everyone. Reads succeed, SaveItem and SaveIptcTags throw, and
  // the bytes stay the same.
  ASSERT_EQ(::chmod(FFile.c_str(), 0444), 0);
  const std::string Before = test::ReadFileBytes(FFile);
  {
    auto Catalog = TCatalog::Open(FFile);
    TCatalogItem Item;
    EXPECT_TRUE(Catalog->FindItemByFile("/x.jpg", mtFixed, Item, 0, ""));
    try {
      Catalog->SaveItem(Item);
      ADD_FAILURE() << "saved";
    } catch (const ECatalogError& E) {
      EXPECT_EQ(std::string(E.what()), "The catalog " + FFile + " is read-only");
    }
    TIPTCTags Tags;
    EXPECT_THROW(Catalog->SaveIptcTags(&Item, &Tags), ECatalogError);
  }
  EXPECT_EQ(test::ReadFileBytes(FFile), Before);
}

// A version 1 file would need its schema raised to 2 on open, which a read-only file cannot take,
// so opening fails.
TEST_F(CatalogFile, AReadOnlyCatalogThatNeedsAnUpdateIsRefused) {
  test::RawSql(FFile, {"CREATE TABLE lmSchema (Version INTEGER NOT NULL)",
                       "INSERT INTO lmSchema (Version) VALUES (1)"});
  ASSERT_EQ(::chmod(FFile.c_str(), 0444), 0);
  ExpectRefused("is read-only");
}

// In WAL mode an exclusive transaction on another connection blocks writers but not readers. The
// save fails with a lock message and lookups still work; once the other connection rolls back, the
// same save goes through and "old" becomes "new".
TEST_F(CatalogFile, ACatalogLockedByAnotherProgramGivesAClearError) {
  MakeCatalog();
  auto Catalog = TCatalog::Open(FFile);
  TCatalogItem Item;
  ASSERT_TRUE(Catalog->FindItemByFile("/x.jpg", mtFixed, Item, 0, ""));
  TIPTCTags Tags;
  auto* Tag = static_cast<TIPTCTag*>(Tags.AddObject());
  Tag->SetIPTCTagName("City");
  Tag->SetIPTCTagValue("old");
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));

  // Another program holds the write lock.
  sqlite3* Other = nullptr;
  ASSERT_EQ(sqlite3_open(FFile.c_str(), &Other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Tag->SetIPTCTagValue("new");
  try {
    Catalog->SaveIptcTags(&Item, &Tags);
    ADD_FAILURE() << "saved";
  } catch (const ECatalogError& E) {
    EXPECT_EQ(std::string(E.what()), "The catalog " + FFile + " is locked by another program");
  }
  // Reading goes on beside the writer.
  EXPECT_TRUE(Catalog->FindItemByFile("/x.jpg", mtFixed, Item, 0, ""));
  sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(Other);

  EXPECT_EQ(test::RawSql(FFile, {"SELECT IPTC_TagValue FROM lmImageIPTC"}),
            std::vector<std::string>{"old"});
  ASSERT_TRUE(Catalog->SaveIptcTags(&Item, &Tags));
  EXPECT_EQ(test::RawSql(FFile, {"SELECT IPTC_TagValue FROM lmImageIPTC"}),
            std::vector<std::string>{"new"});
}

// A version 1 file stays in the default rollback journal mode, where an exclusive lock blocks
// readers too. The update on open therefore cannot proceed: the error names the lock and the
// version stays 1.
TEST_F(CatalogFile, AnOldCatalogLockedDuringItsUpdateIsLeftAsItWas) {
  // A first-version file in the classic journal mode, locked by a reader.
  test::RawSql(FFile, {"CREATE TABLE lmSchema (Version INTEGER NOT NULL)",
                       "INSERT INTO lmSchema (Version) VALUES (1)"});
  sqlite3* Other = nullptr;
  ASSERT_EQ(sqlite3_open(FFile.c_str(), &Other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ExpectRefused("is locked by another program");
  sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(Other);
  EXPECT_EQ(test::RawSql(FFile, {"SELECT Version FROM lmSchema"}), std::vector<std::string>{"1"});
}

struct TLocationCase {
  const char* What;
  std::string Option, Catalog, DataHome, Home;
  std::string Expected;
};

class CatalogLocationTable : public ::testing::TestWithParam<TLocationCase> {};

// The option comes first, then VEV_CATALOG, then $XDG_DATA_HOME/vev/catalog.sqlite, then
// $HOME/.local/share/vev/catalog.sqlite, and otherwise an empty string. An empty field unsets its
// variable; HOME is restored afterwards and the other two are left unset.
TEST_P(CatalogLocationTable, PicksTheFirstGiven) {
  const TLocationCase& C = GetParam();
  const auto Set = [](const char* Name, const std::string& Value) {
    if (Value.empty())
      unsetenv(Name);
    else
      setenv(Name, Value.c_str(), 1);
  };
  const char* OldHome = std::getenv("HOME");
  const std::string SavedHome = OldHome ? OldHome : "";
  Set("VEV_CATALOG", C.Catalog);
  Set("XDG_DATA_HOME", C.DataHome);
  Set("HOME", C.Home);
  EXPECT_EQ(CatalogLocation(C.Option), C.Expected);
  unsetenv("VEV_CATALOG");
  unsetenv("XDG_DATA_HOME");
  Set("HOME", SavedHome);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogLocationTable,
    ::testing::Values(
        TLocationCase{"option", "/opt/c.sqlite", "/env.sqlite", "/data", "/home/u",
                      "/opt/c.sqlite"},
        TLocationCase{"url_option", "postgresql://h/db", "", "", "/home/u", "postgresql://h/db"},
        TLocationCase{"environment", "", "/env.sqlite", "/data", "/home/u", "/env.sqlite"},
        TLocationCase{"data_home", "", "", "/data", "/home/u", "/data/vev/catalog.sqlite"},
        TLocationCase{"home", "", "", "", "/home/u", "/home/u/.local/share/vev/catalog.sqlite"},
        TLocationCase{"nothing", "", "", "", "", ""}),
    [](const auto& Info) { return std::string(Info.param.What); });

TEST(CatalogConnection, ServersAreToldFromFiles) {
  EXPECT_TRUE(IsServerConnection("postgresql://studio/catalog"));
  EXPECT_TRUE(IsServerConnection("postgres://studio/catalog"));
  EXPECT_TRUE(IsServerConnection("host=studio dbname=catalog"));
  EXPECT_FALSE(IsServerConnection("/home/u/postgresql://odd.sqlite"));
  EXPECT_FALSE(IsServerConnection("catalog.sqlite"));
  EXPECT_THROW(TCatalog::Open(""), ECatalogError);
}

}  // namespace
}  // namespace vev
