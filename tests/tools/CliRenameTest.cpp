// vev-cli rename: files renamed by a pattern of image tags with their
// sidecars, dry runs, clashes refused before anything moves, and the EXIF
// and IPTC values of a real photo as exiftool reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "effects/ProgramStartup.h"
#include "tools/Cli.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// kPhoto carries EXIF and IPTC tags; kPlain has no EXIF, which the %NotEXIFExists check relies on.
const fs::path kPhoto = fs::path(VEV_TEST_DATA) / "metadata" / "item" / "camera-ii.jpg";
const fs::path kPlain = fs::path(VEV_TEST_DATA) / "metadata" / "item" / "plain.jpg";

class CliRename : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  // Clears leftovers from an earlier run that had the same process id.
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-rename-test-" + std::to_string(::getpid()));
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }
  void Write(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(File(Name), std::ios::binary) << Bytes;
  }
  void Copy(const fs::path& From, const std::string& Name) const {
    fs::copy_file(From, File(Name), fs::copy_options::overwrite_existing);
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(File(Name), std::ios::binary);
    // Reads the whole file as bytes.
    return std::string(std::istreambuf_iterator<char>(In), {});
  }
  // The folder's names with their contents.
  std::set<std::pair<std::string, std::string>> Listing() const {
    // Name and content pairs in a set, so the order of directory entries does not matter and
    // swapped contents are caught.
    std::set<std::pair<std::string, std::string>> L;
    for (const auto& E : fs::directory_iterator(Dir))
      L.emplace(E.path().filename().string(), Read(E.path().filename().string()));
    return L;
  }

  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    // Tests pass only the pattern, files and switches; "rename" is added here.
    Args.insert(Args.begin(), "rename");
    return RunCli(Args, Out, Err);
  }

  // A photo with four sidecars and a plain second picture.
  void MakeTree() {
    // The THM, WAV and mp3 files share IMG_1's stem, so they go with it. The THM is a copy of the
    // photo and so carries its tags. other.jpg shares no stem and has no sidecars.
    Copy(kPhoto, "IMG_1.JPG");
    Copy(kPhoto, "IMG_1.THM");
    Write("IMG_1.WAV", "voice");
    Write("IMG_1.mp3", "music");
    Copy(kPlain, "other.jpg");
  }

  fs::path Dir;
  std::ostringstream Out, Err;
};

TEST_F(CliRename, DryRunPrintsEveryMoveAndChangesNothing) {
  MakeTree();
  const auto Before = Listing();
  // The date comes from the photo's EXIF (20210601), and the image number counts the pictures.
  ASSERT_EQ(Run({"%yyyy%mm%dd-%ImageNumber", File("IMG_1.JPG"), File("other.jpg"), "--dry-run"}),
            kExitOk)
      << Err.str();
  const std::string Photo = File("20210601-1");
  std::istringstream Lines(Out.str());
  std::set<std::string> Got;
  // Lines go into a set, because the order of moves is not checked.
  for (std::string L; std::getline(Lines, L);) Got.insert(L);
  const std::set<std::string> Expected = {
      File("IMG_1.JPG") + " -> " + Photo + ".JPG", File("IMG_1.THM") + " -> " + Photo + ".THM",
      File("IMG_1.WAV") + " -> " + Photo + ".WAV", File("IMG_1.mp3") + " -> " + Photo + ".mp3"};
  for (const std::string& L : Expected) EXPECT_TRUE(Got.count(L)) << L << "\n" << Out.str();
  // Four moves for the IMG_1 group and one for other.jpg.
  EXPECT_EQ(Got.size(), 5u) << Out.str();  // and other.jpg's line
  EXPECT_EQ(Listing(), Before);
}

TEST_F(CliRename, RenamesTheFilesWithTheirSidecars) {
  MakeTree();
  // IMG_1.THM is listed and is also a sidecar of IMG_1.JPG. It must move only once and not count
  // as a picture, which is why other.jpg gets number 2 and not 3.
  ASSERT_EQ(Run({"trip-%ImageNumber", File("IMG_1.JPG"), File("IMG_1.THM"), File("other.jpg")}),
            kExitOk)
      << Err.str();
  // The listed sidecar went with its picture; the pattern's missing
  // extension is the file's own; the numbers count the two pictures.
  const std::string Photo = Read("trip-1.JPG");
  // other.jpg keeps its lower-case extension, as trip-2.jpg.
  EXPECT_EQ(Listing(),
            (std::set<std::pair<std::string, std::string>>{{"trip-1.JPG", Photo},
                                                           {"trip-1.THM", Photo},
                                                           {"trip-1.WAV", "voice"},
                                                           {"trip-1.mp3", "music"},
                                                           {"trip-2.jpg", Read("trip-2.jpg")}}));
  std::ifstream Original(kPhoto, std::ios::binary);
  // Renaming must not rewrite the photo's bytes.
  EXPECT_EQ(Photo, std::string(std::istreambuf_iterator<char>(Original), {}));
}

TEST_F(CliRename, ClashesAreRefusedBeforeAnythingMoves) {
  struct TCase {
    const char* Pattern;
    std::vector<std::string> Extra;  // files made before the run
    const char* Named;               // the name the message must hold
  } Cases[] = {
      {"taken", {"taken.jpg"}, "taken.jpg"},
      {"same", {}, "same"},  // both pictures would be same.JPG / same.jpg's sidecars
      {"%FileName-x", {"other-x.WAV"}, "other-x.WAV"},  // a stray sidecar beside the new name
  };
  for (const TCase& C : Cases) {
    // Each case starts from a fresh tree.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    MakeTree();
    // Files that must survive the refused run untouched.
    for (const std::string& E : C.Extra) Write(E, "keep me");
    const auto Before = Listing();
    EXPECT_EQ(Run({C.Pattern, File("IMG_1.JPG"), File("other.jpg")}), kExitFailure) << C.Pattern;
    const std::string Message = Err.str();
    EXPECT_NE(Message.find(C.Named), std::string::npos) << Message;
    // The refusal is one line on standard error.
    EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
    // Nothing moved, including the extra files.
    EXPECT_EQ(Listing(), Before) << C.Pattern;
  }
}

TEST_F(CliRename, NamesStayInTheirFolderAndNeedOne) {
  Copy(kPlain, "a.jpg");
  // The folder part "../../up/" does not take the file out of Dir, and "%FileName-b." gives
  // a-b.jpg.
  ASSERT_EQ(Run({"../../up/%FileName-b.", File("a.jpg")}), kExitOk) << Err.str();
  EXPECT_TRUE(fs::exists(File("a-b.jpg")));
  // A pattern ending in a slash leaves no name, so the run fails.
  EXPECT_EQ(Run({"sub/", File("a-b.jpg")}), kExitFailure);
  EXPECT_NE(Err.str().find("gives no file name"), std::string::npos) << Err.str();
  // The pattern gives the file's own name, so the run succeeds and prints nothing.
  EXPECT_EQ(Run({"%FileName.%FileExtension", File("a-b.jpg")}), kExitOk);
  EXPECT_EQ(Out.str(), "");  // nothing to do
  EXPECT_TRUE(fs::exists(File("a-b.jpg")));
}

TEST_F(CliRename, UsageErrorsAndMissingFiles) {
  Copy(kPlain, "a.jpg");
  // No pattern, a pattern without files, and an unknown switch are each usage errors.
  EXPECT_EQ(Run({}), kExitUsage);
  EXPECT_EQ(Run({"%FileName"}), kExitUsage);
  EXPECT_EQ(Run({"%FileName", File("a.jpg"), "--force"}), kExitUsage);
  EXPECT_NE(Err.str().find("--force"), std::string::npos);
  // One missing file fails the whole run, and the existing a.jpg is not renamed.
  EXPECT_EQ(Run({"x", File("a.jpg"), File("gone.jpg")}), kExitFailure);
  EXPECT_NE(Err.str().find(File("gone.jpg")), std::string::npos);
  EXPECT_TRUE(fs::exists(File("a.jpg")));
  // After "--" a name may start with a dash.
  Copy(kPlain, "-dash.jpg");
  // Without "--", the name "-dash.jpg" would be read as a switch.
  EXPECT_EQ(Run({"--", "nodash", File("-dash.jpg")}), kExitOk) << Err.str();
  EXPECT_TRUE(fs::exists(File("nodash.jpg")));
}

bool HaveExiftool() {
  // "exiftool -ver" prints a version; empty output is taken to mean exiftool is not there.
  return test::CommandLine("exiftool -ver 2>/dev/null").size() > 0;
}

TEST_F(CliRename, ExifAndIptcValuesAgreeWithExiftool) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  Copy(kPhoto, "p.jpg");
  const std::string Quoted = "'" + File("p.jpg") + "'";
  // -s3 prints only the tag's value.
  const std::string Model = test::CommandLine("exiftool -s3 -Model " + Quoted);
  const std::string City = test::CommandLine("exiftool -s3 -City " + Quoted);
  const std::string ByLine = test::CommandLine("exiftool -s3 -By-line " + Quoted);
  // -d shapes the date like the pattern's %yyyy-%mm-%dd %hh%nn%ss.
  const std::string Taken =
      test::CommandLine("exiftool -s3 -d '%Y-%m-%d %H%M%S' -DateTimeOriginal " + Quoted);
  ASSERT_FALSE(Model.empty() || City.empty() || ByLine.empty() || Taken.empty());
  // %exif:Nothing names a tag the photo lacks, and it becomes "unknown" in the expected name. The
  // file's .jpg is added to the end.
  ASSERT_EQ(Run({"%yyyy-%mm-%dd %hh%nn%ss %exif:Model, %iptc:City by %iptc:ByLine %exif:Nothing",
                 File("p.jpg"), "--dry-run"}),
            kExitOk)
      << Err.str();
  const std::string Expected =
      File("p.jpg") + " -> " +
      File(Taken + " " + Model + ", " + City + " by " + ByLine + " unknown.jpg");
  EXPECT_EQ(Out.str(), Expected + "\n");
  // %EXIFExists keeps its text for this photo, %NotEXIFExists for the plain one.
  Copy(kPlain, "q.jpg");
  ASSERT_EQ(Run({"%EXIFExists[exif]%/EXIFExists%NotEXIFExists[none]%/NotEXIFExists%FileName",
                 File("p.jpg"), File("q.jpg"), "--dry-run"}),
            kExitOk);
  // Each block keeps its text only when its EXIF test holds.
  EXPECT_EQ(Out.str(), File("p.jpg") + " -> " + File("[exif]p.jpg") + "\n" + File("q.jpg") +
                           " -> " + File("[none]q.jpg") + "\n");
}

}  // namespace
