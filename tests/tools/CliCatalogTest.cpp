// vev-cli catalog on a SQLite file: files recorded with the IPTC values
// exiftool wrote into them, found again by name, and shown as JSON.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CommandOutput.h"
#include "FileBytes.h"
#include "MiniJson.h"
#include "PeerRequirement.h"

namespace vev {
namespace {

namespace fs = std::filesystem;

// Probes both peer tools only once per process, because the static local is set on the first call
// and later tests reuse it. The && skips the ImageMagick probe when exiftool is missing.
bool HavePeers() {
  static const bool Have = std::system("exiftool -ver >/dev/null 2>&1") == 0 &&
                           std::system("convert -version >/dev/null 2>&1") == 0;
  return Have;
}

// Each test gets its own temporary folder, made in SetUp and removed with all its contents in
// TearDown. The catalogue path inside that folder exists as a file only once a vev-cli command
// creates it.
class CliCatalog : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the trailing XXXXXX in place and creates the directory, so the pattern
    // must be a writable array. The test stops if mkdtemp returns null.
    char Pattern[] = "/tmp/vev-cli-catalog-XXXXXX";
    ASSERT_NE(::mkdtemp(Pattern), nullptr);
    FFolder = Pattern;
    FCatalog = (FFolder / "catalog.sqlite").string();
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code Ec;
    fs::remove_all(FFolder, Ec);
  }
  // Runs vev-cli with Args; Output receives its standard output.
  int Run(const std::vector<std::string>& Args, std::string* Output = nullptr,
          std::vector<std::string> Environment = {}) {
    // The child's standard output goes to this file and is read back afterwards. Each call
    // overwrites the previous contents.
    const std::string OutFile = (FFolder / "out.txt").string();
    // Appended after the caller's entries, so every run, including those given VEV_CATALOG, uses a
    // settings file inside the test folder.
    Environment.push_back("VEV_SETTINGS_FILE=" + (FFolder / "settings.sqlite").string());
    const int Code =
        test::RunChild(std::string(VEV_BIN_DIR) + "/vev-cli", Args, {Environment, OutFile});
    if (Output) *Output = test::ReadFileBytes(OutFile);
    return Code;
  }
  // A small JPEG with IPTC values, written by ImageMagick and exiftool.
  std::string MakePhoto(const fs::path& Path) {
    fs::create_directories(Path.parent_path());
    const std::string Quoted = "'" + Path.string() + "'";
    int Status = 0;
    test::CommandOutput("convert -size 8x8 xc:red " + Quoted, &Status);
    EXPECT_EQ(Status, 0);
    // ObjectName holds a double quote, a semicolon and an apostrophe. The apostrophe is spelled
    // '\'' so the shell closes and reopens the quoting. City holds a non-ASCII letter written as
    // UTF-8.
    test::CommandOutput(
        "exiftool -q -overwrite_original -charset iptc=UTF8"
        " -codedcharacterset=UTF8 '-IPTC:ObjectName=He said \"hi\"; it'\\''s fine'"
        " '-IPTC:City=Zürich' " +
            Quoted,
        &Status);
    EXPECT_EQ(Status, 0);
    return Path.string();
  }

  fs::path FFolder;
  std::string FCatalog;
};

TEST_F(CliCatalog, AddFindAndShowAFile) {
  VEV_REQUIRE_PEER(HavePeers(), "exiftool and ImageMagick");
  // A UTF-8 name in a path longer than 255 bytes.
  const fs::path Deep = FFolder / std::string(120, 'd') / std::string(120, 'e') / "Été 東京.jpg";
  const std::string Photo = MakePhoto(Deep);
  ASSERT_GT(Photo.size(), 255u);
  // The expected values are read back through exiftool rather than written as literals, so the
  // comparisons follow what the peer actually stored.
  const std::string City =
      test::CommandLine("exiftool -s3 -IPTC:City '" + Photo + "'");  // as the peer reads it
  const std::string Name = test::CommandLine("exiftool -s3 -IPTC:ObjectName '" + Photo + "'");
  ASSERT_EQ(City, "Zürich");

  std::string Out;
  ASSERT_EQ(Run({"catalog", "add", Photo, "--catalog", FCatalog}, &Out), 0);
  // rfind at position 0 matches only at the start, so this checks the prefix without searching the
  // rest of the output.
  ASSERT_EQ(Out.rfind("added {", 0), 0u) << Out;
  // Skips the six characters of "added " and takes 38 characters: a braced GUID made of 32 hex
  // digits, 4 dashes and 2 braces.
  const std::string Guid = Out.substr(6, 38);
  EXPECT_EQ(Out, "added " + Guid + " " + Photo + "\n");

  // This run uses the --catalog=PATH spelling, and the next one puts the option before the file,
  // so both spellings and both positions are covered.
  ASSERT_EQ(Run({"catalog", "find", Photo, "--catalog=" + FCatalog}, &Out), 0);
  EXPECT_EQ(Out, Guid + "\n");

  ASSERT_EQ(Run({"catalog", "show", "--catalog", FCatalog, Photo}, &Out), 0);
  const minijson::Value Shown = minijson::Parse(Out);
  EXPECT_EQ(Shown["GUID"].Text, Guid);
  EXPECT_EQ(Shown["FileName"].Text, Photo);
  // The JSON number is a double, so the byte count is cast before comparing.
  EXPECT_EQ(Shown["FileSize"].Num, static_cast<double>(fs::file_size(Photo)));
  EXPECT_EQ(Shown["MediumType"].Text, "mtFixed");
  EXPECT_EQ(Shown["ImageName"].Text, "Été 東京.jpg");
  EXPECT_EQ(Shown["IPTC"]["City"].Text, City);
  EXPECT_EQ(Shown["IPTC"]["ObjectName"].Text, Name);
  EXPECT_EQ(Shown["IPTC"].Members.size(), 2u);

  // Adding again updates the same record; a changed value replaces the old one.
  test::CommandOutput("exiftool -q -overwrite_original -charset iptc=UTF8 '-IPTC:City=Bern' '" +
                      Photo + "'");
  // A second add of a path that is already recorded prints "updated" with the GUID from the first
  // add.
  ASSERT_EQ(Run({"catalog", "add", Photo, "--catalog", FCatalog}, &Out), 0);
  EXPECT_EQ(Out, "updated " + Guid + " " + Photo + "\n");
  ASSERT_EQ(Run({"catalog", "show", Photo, "--catalog", FCatalog}, &Out), 0);
  EXPECT_EQ(minijson::Parse(Out)["IPTC"]["City"].Text, "Bern");
}

TEST_F(CliCatalog, TheCatalogComesFromTheEnvironmentWithoutTheOption) {
  VEV_REQUIRE_PEER(HavePeers(), "exiftool and ImageMagick");
  const std::string Photo = MakePhoto(FFolder / "a.jpg");
  const std::string Env = "VEV_CATALOG=" + (FFolder / "from-env.sqlite").string();
  // Only the environment names the catalogue here; no --catalog option is given.
  ASSERT_EQ(Run({"catalog", "add", Photo}, nullptr, {Env}), 0);
  EXPECT_TRUE(fs::exists(FFolder / "from-env.sqlite"));
  EXPECT_EQ(Run({"catalog", "find", Photo}, nullptr, {Env}), 0);
  // Another catalogue does not know the file.
  EXPECT_EQ(Run({"catalog", "find", Photo, "--catalog", FCatalog}, nullptr, {Env}), 1);
  // Looking up does not make a catalogue.
  EXPECT_FALSE(fs::exists(FCatalog));
}

// One refused command line: What becomes the test name, Args are expanded per run, and Code is the
// exit status expected.
struct TFailureCase {
  const char* What;
  std::vector<std::string> Args;  // "CAT" is the catalogue, "FILE" a file not in it
  int Code;
};

class CliCatalogFailures : public CliCatalog, public ::testing::WithParamInterface<TFailureCase> {};

TEST_P(CliCatalogFailures, ExitCodes) {
  // The one-byte files only need to exist. Adding other.jpg creates the catalogue while none.jpg
  // stays unrecorded.
  std::ofstream(FFolder / "none.jpg") << "x";
  std::ofstream(FFolder / "other.jpg") << "x";
  ASSERT_EQ(Run({"catalog", "add", (FFolder / "other.jpg").string(), "--catalog", FCatalog}), 0);
  std::vector<std::string> Args;
  // Placeholders are replaced here because the folder is known only after SetUp.
  for (const std::string& A : GetParam().Args)
    Args.push_back(A == "CAT" ? FCatalog : A == "FILE" ? (FFolder / "none.jpg").string() : A);
  EXPECT_EQ(Run(Args), GetParam().Code);
}

// The cases expecting 1 are a lookup, a catalogue or a file that fails. The cases expecting 2 are
// malformed command lines. The lambda turns What into each case's test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliCatalogFailures,
    ::testing::Values(
        TFailureCase{"NotRecorded", {"catalog", "find", "FILE", "--catalog", "CAT"}, 1},
        TFailureCase{"NoSuchCatalog", {"catalog", "show", "FILE", "--catalog", "/no/c.sqlite"}, 1},
        TFailureCase{"MissingFile", {"catalog", "add", "/no/such.jpg", "--catalog", "CAT"}, 1},
        TFailureCase{"NoAction", {"catalog"}, 2},
        TFailureCase{"UnknownAction", {"catalog", "drop", "FILE"}, 2},
        TFailureCase{"NoFile", {"catalog", "show", "--catalog", "CAT"}, 2},
        TFailureCase{"TwoFiles", {"catalog", "find", "FILE", "FILE"}, 2},
        TFailureCase{"UnknownOption", {"catalog", "find", "FILE", "--cat", "x"}, 2},
        TFailureCase{"OptionWithoutValue", {"catalog", "find", "FILE", "--catalog"}, 2}),
    [](const auto& Info) { return std::string(Info.param.What); });

TEST_F(CliCatalog, ACatalogOfANewerVersionIsNamedAndLeftAlone) {
  // No peer tools are needed, so this test also runs without exiftool.
  std::ofstream(FFolder / "a.jpg") << "x";
  ASSERT_EQ(Run({"catalog", "add", (FFolder / "a.jpg").string(), "--catalog", FCatalog}), 0);
  // Raise the version straight in the file.
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(FCatalog.c_str(), &Db), SQLITE_OK);
  // Writes a schema version the test expects vev-cli to treat as coming from a newer version.
  EXPECT_EQ(sqlite3_exec(Db, "UPDATE lmSchema SET Version = 7", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(Db);
  // Saved so the refused command can be shown to leave the file byte for byte unchanged.
  const std::string Before = test::ReadFileBytes(FCatalog);
  const std::string ErrFile = (FFolder / "err.txt").string();
  // Runs through /bin/sh so standard error can be redirected to a file, since Run captures only
  // standard output.
  const int Code =
      test::RunChild("/bin/sh", {"-c", "'" + std::string(VEV_BIN_DIR) + "/vev-cli' catalog find '" +
                                           (FFolder / "a.jpg").string() + "' --catalog '" +
                                           FCatalog + "' 2>'" + ErrFile + "'"});
  EXPECT_EQ(Code, 1);
  EXPECT_NE(test::ReadFileBytes(ErrFile).find("made by a newer version"), std::string::npos);
  EXPECT_EQ(test::ReadFileBytes(FCatalog), Before);
}

}  // namespace
}  // namespace vev
