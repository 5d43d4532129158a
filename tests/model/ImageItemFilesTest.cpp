// Copying, renaming and deleting an item's file with its sidecars.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "FileBytes.h"
#include "ImageTestUtil.h"
#include "model/ImageItem.h"
#include "platform/FileOperations.h"

namespace vev {
namespace {

using test::ReadFileBytes;

namespace fs = std::filesystem;

// Lists the plain file names in Folder, sorted by byte value so capitals sort first: "photo.MP3",
// "photo.THM" and "photo.WAV" come before "photo.jpg". Every expected listing below is written in
// that order.
std::vector<std::string> Listing(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename());
  std::sort(Names.begin(), Names.end());
  return Names;
}

using Names = std::vector<std::string>;

// Each test gets a new scratch folder from SetUp, with the image and its three sidecars, and the
// item pointing at the image.
class ImageItemFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = test::ItemScratchDir();
    // An image with all three sidecars, each file's bytes its own name.
    for (const char* N : {"photo.jpg", "photo.THM", "photo.WAV", "photo.MP3"}) Write(N);
    Item.SetFileName(P("photo.jpg"));
  }
  // Clears any hook installed through FailStep, so one test's failing file step cannot throw
  // inside a later test.
  void TearDown() override { SetFileStepHook(nullptr); }
  std::string P(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  // An empty Bytes argument writes the file's own name instead, so this helper never creates an
  // empty file. ExpectUntouched relies on that name-as-content rule.
  void Write(const std::string& Name, const std::string& Bytes = "") {
    test::WriteBytes(P(Name), Bytes.empty() ? Name : Bytes);
  }
  // Fails the N-th file step with kind Kind.
  void FailStep(TFileStepKind Kind, int N) {
    // The counter lives in a shared_ptr so every copy the hook setter may make of the lambda
    // counts into the same integer. For example, FailStep(fsMove, 3) lets two moves pass and
    // throws on the third. Steps of other kinds are not counted.
    auto Count = std::make_shared<int>(0);
    SetFileStepHook([Kind, N, Count](TFileStepKind K, const std::string& S, const std::string&) {
      // The message carries the step's source path S, which is how FileProblem can name the file
      // whose step failed.
      if (K == Kind && ++*Count == N) throw EFileOperationError("cannot move " + S);
    });
  }
  // Checks the exact setup state: the same four names, and each file still holding its own name as
  // bytes. A rollback that restored the names but swapped contents would fail here.
  void ExpectUntouched() {
    EXPECT_EQ(Listing(Dir), (Names{"photo.MP3", "photo.THM", "photo.WAV", "photo.jpg"}));
    for (const char* N : {"photo.jpg", "photo.THM", "photo.WAV", "photo.MP3"})
      EXPECT_EQ(ReadFileBytes(P(N)), N);
  }
  std::string Dir;
  TImageItem Item;
};

TEST_F(ImageItemFilesTest, RenameMovesTheSidecarsWithTheImage) {
  // The sidecars take the new stem and keep their extensions. Because beach.WAV holds "photo.WAV",
  // the content travelled with the rename rather than being written anew.
  ASSERT_TRUE(Item.RenameWithSidecars(P("beach.jpg"))) << Item.FileProblem();
  EXPECT_EQ(Listing(Dir), (Names{"beach.MP3", "beach.THM", "beach.WAV", "beach.jpg"}));
  EXPECT_EQ(ReadFileBytes(P("beach.WAV")), "photo.WAV");
  EXPECT_EQ(Item.FileName(), P("photo.jpg"));  // the caller sets the new name
}

TEST_F(ImageItemFilesTest, RenameIntoAnotherFolderMovesEverything) {
  // The target folder has to exist first. Afterwards the source folder holds only that subfolder.
  fs::create_directories(P("sub"));
  ASSERT_TRUE(Item.RenameWithSidecars(P("sub/photo.jpg"))) << Item.FileProblem();
  EXPECT_EQ(Listing(P("sub")), (Names{"photo.MP3", "photo.THM", "photo.WAV", "photo.jpg"}));
  EXPECT_EQ(Listing(Dir), (Names{"sub"}));
}

TEST_F(ImageItemFilesTest, ASidecarMoveThatFailsUndoesTheWholeRename) {
  // Image, ".THM", ".WAV": the second of the three sidecar moves fails.
  FailStep(TFileStepKind::fsMove, 3);
  // The rename must report failure and put back the image and the first sidecar that had already
  // moved. FileProblem names the sidecar whose move threw.
  EXPECT_FALSE(Item.RenameWithSidecars(P("beach.jpg")));
  EXPECT_NE(Item.FileProblem().find("photo.WAV"), std::string::npos) << Item.FileProblem();
  ExpectUntouched();
}

TEST_F(ImageItemFilesTest, ASidecarCopyThatFailsLeavesTheDestinationAsItWas) {
  // The image and the THM sidecar already exist at the destination. When the third copy step
  // throws, both overwritten files must come back with their old bytes, and no beach.WAV or
  // beach.MP3 may be left behind.
  Write("beach.jpg", "old beach");
  Write("beach.THM", "old beach thumbnail");
  FailStep(TFileStepKind::fsCopy, 3);
  EXPECT_FALSE(Item.CopyWithSidecars(P("beach.jpg"), true));
  EXPECT_EQ(ReadFileBytes(P("beach.jpg")), "old beach");
  EXPECT_EQ(ReadFileBytes(P("beach.THM")), "old beach thumbnail");
  EXPECT_EQ(Listing(Dir),
            (Names{"beach.THM", "beach.jpg", "photo.MP3", "photo.THM", "photo.WAV", "photo.jpg"}));
}

TEST_F(ImageItemFilesTest, RenameOntoAnotherFileRefusesAndNamesIt) {
  struct TCase {
    const char* Existing;
  };
  // Each case plants one file in the way. The lower-case "beach.thm" blocks the rename too,
  // although the sidecar would be named "beach.THM". Each pass removes its blocker, so the next
  // case starts from the setup state.
  for (const TCase& C : {TCase{"beach.jpg"}, TCase{"beach.WAV"}, TCase{"beach.thm"}}) {
    SCOPED_TRACE(C.Existing);
    Write(C.Existing, "other");
    EXPECT_FALSE(Item.RenameWithSidecars(P("beach.jpg")));
    // The refusal text must contain the full path of the file in the way.
    EXPECT_NE(Item.FileProblem().find(P(C.Existing)), std::string::npos) << Item.FileProblem();
    EXPECT_EQ(ReadFileBytes(P(C.Existing)), "other");
    fs::remove(P(C.Existing));
    ExpectUntouched();
  }
}

TEST_F(ImageItemFilesTest, RenameToItsOwnNameChangesNothing) {
  EXPECT_TRUE(Item.RenameWithSidecars(P("photo.jpg")));
  // A path with "/./" names the same file, so it counts as the item's own name and succeeds
  // without moving anything.
  EXPECT_TRUE(Item.RenameWithSidecars(Dir + "/./photo.jpg"));
  ExpectUntouched();
}

TEST_F(ImageItemFilesTest, ACaseOnlyRenameKeepsTheSidecarsWithTheImage) {
  // Only the extension's case: the sidecars already carry the new name.
  ASSERT_TRUE(Item.RenameWithSidecars(P("photo.JPG"))) << Item.FileProblem();
  // Only the image's name changes case, since the sidecars' stems already match the new name.
  EXPECT_EQ(Listing(Dir), (Names{"photo.JPG", "photo.MP3", "photo.THM", "photo.WAV"}));
  // Needed because RenameWithSidecars leaves the item's own file name unchanged.
  Item.SetFileName(P("photo.JPG"));
  // The name's case: the sidecars follow and keep their bytes.
  ASSERT_TRUE(Item.RenameWithSidecars(P("Photo.JPG"))) << Item.FileProblem();
  // The sidecars follow the stem's change of case. Photo.THM keeping "photo.THM" as its bytes
  // shows it was moved, not replaced.
  EXPECT_EQ(Listing(Dir), (Names{"Photo.JPG", "Photo.MP3", "Photo.THM", "Photo.WAV"}));
  EXPECT_EQ(ReadFileBytes(P("Photo.THM")), "photo.THM");
}

TEST_F(ImageItemFilesTest, RenameOfAMissingFileFails) {
  Item.SetFileName(P("gone.jpg"));
  // A missing source fails and must not create the destination.
  EXPECT_FALSE(Item.RenameWithSidecars(P("beach.jpg")));
  EXPECT_FALSE(PathExists(P("beach.jpg")));
}

TEST_F(ImageItemFilesTest, CopyReplacesOnlyWhenSilent) {
  Write("beach.jpg", "old beach");
  Write("beach.MP3", "old note of another photo");
  // With the silent flag false, an existing destination is refused and the problem text mentions
  // it. The old file keeps its bytes.
  EXPECT_FALSE(Item.CopyWithSidecars(P("beach.jpg"), false));
  EXPECT_NE(Item.FileProblem().find("beach"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(P("beach.jpg")), "old beach");
  // Without a source MP3, the destination's beach.MP3 has no counterpart, which sets up the case
  // below.
  fs::remove(P("photo.MP3"));
  ASSERT_TRUE(Item.CopyWithSidecars(P("beach.jpg"), true)) << Item.FileProblem();
  // The destination's old sidecar without a counterpart goes.
  EXPECT_EQ(Listing(Dir),
            (Names{"beach.THM", "beach.WAV", "beach.jpg", "photo.THM", "photo.WAV", "photo.jpg"}));
  // The silent copy has overwritten the destination image and sidecars with the source's bytes.
  EXPECT_EQ(ReadFileBytes(P("beach.jpg")), "photo.jpg");
  EXPECT_EQ(ReadFileBytes(P("beach.THM")), "photo.THM");
}

TEST_F(ImageItemFilesTest, SilentCopyCreatesMissingFolders) {
  ASSERT_TRUE(Item.CopyWithSidecars(P("a/b/beach.jpg"), true)) << Item.FileProblem();
  EXPECT_EQ(Listing(P("a/b")), (Names{"beach.MP3", "beach.THM", "beach.WAV", "beach.jpg"}));
  // Without the silent flag, a missing folder is not created and the copy fails.
  EXPECT_FALSE(Item.CopyWithSidecars(P("c/beach.jpg"), false));
  EXPECT_FALSE(PathExists(P("c")));
  // Removes the copies so that ExpectUntouched sees the setup listing.
  fs::remove_all(P("a"));
  ExpectUntouched();
}

TEST_F(ImageItemFilesTest, CopyIntoAReadOnlyFolderFailsWithoutLeftovers) {
  fs::create_directories(P("ro"));
  ::chmod(P("ro").c_str(), 0555);
  // chmod alone does not stop a user who bypasses permissions, such as root. The immutable
  // attribute is tried next, and the test skips when neither makes the folder unwritable.
  bool Immutable = false;
  if (::access(P("ro").c_str(), W_OK) == 0)
    Immutable = std::system(("chattr +i '" + P("ro") + "' 2>/dev/null").c_str()) == 0;
  if (::access(P("ro").c_str(), W_OK) == 0 && !Immutable) GTEST_SKIP() << "no read-only folder";
  // Both results are taken before the folder is made writable again, so cleanup runs before any
  // expectation. FileProblem afterwards reflects the last call, the rename.
  const bool Copied = Item.CopyWithSidecars(P("ro/beach.jpg"), true);
  const bool Renamed = Item.RenameWithSidecars(P("ro/beach.jpg"));
  // Lifting the immutable attribute has to succeed, or the folder could not be removed below.
  if (Immutable && std::system(("chattr -i '" + P("ro") + "'").c_str()) != 0) ADD_FAILURE();
  ::chmod(P("ro").c_str(), 0755);
  EXPECT_FALSE(Copied);
  EXPECT_FALSE(Renamed);
  // FileProblem must name the read-only folder, and nothing may be left inside it.
  EXPECT_NE(Item.FileProblem().find(P("ro")), std::string::npos) << Item.FileProblem();
  EXPECT_TRUE(Listing(P("ro")).empty());
  fs::remove(P("ro"));
  ExpectUntouched();
}

TEST_F(ImageItemFilesTest, CopyFileNeedsADestinationAndAFile) {
  // An empty destination is refused.
  EXPECT_FALSE(Item.CopyFile(""));
  ASSERT_TRUE(Item.CopyFile(P("beach.jpg")));
  EXPECT_EQ(ReadFileBytes(P("beach.WAV")), "photo.WAV");
  EXPECT_FALSE(Item.CopyFile(P("beach.jpg")));  // no question to ask: refused
}

TEST_F(ImageItemFilesTest, DeleteFileTakesTheSidecarsInEitherCase) {
  // Swaps the WAV sidecar for a lower-case ".wav" one, which DeleteFile must find too. The
  // unrelated image in the same folder must survive.
  fs::remove(P("photo.WAV"));
  Write("photo.wav");
  Write("other.jpg");
  Item.DeleteFile();
  EXPECT_EQ(Listing(Dir), (Names{"other.jpg"}));
}

TEST_F(ImageItemFilesTest, ADeleteThatFailsDeletesNothing) {
  // The third delete step throws. DeleteFile passes the failure on as an Exception, and every file
  // deleted before the failure must be back with its bytes.
  FailStep(TFileStepKind::fsDelete, 3);
  EXPECT_THROW(Item.DeleteFile(), Exception);
  ExpectUntouched();
  SetFileStepHook(nullptr);
  // With the hook gone, DeleteWithSidecars(false) removes the image and all three sidecars.
  EXPECT_TRUE(Item.DeleteWithSidecars(false));
  EXPECT_TRUE(Listing(Dir).empty());
}

}  // namespace
}  // namespace vev

namespace vev {
namespace {

TEST_F(ImageItemFilesTest, NothingHappensWhileTheMediumIsAway) {
  // A swappable medium whose name no mounted volume carries. The test skips if the drive query
  // reports it available anyway.
  Item.SetMediumType(mtSwapable);
  Item.SetMediumName("A volume that is not there");
  Item.SetMediumSerial(12345);
  if (Item.IsMediumAvailable()) GTEST_SKIP() << "the drive query found the volume";
  // Every file operation is refused while the medium is away. The rename names the medium in
  // FileProblem, the copy and the delete report false, and DeleteFile throws.
  EXPECT_FALSE(Item.RenameWithSidecars(P("beach.jpg")));
  EXPECT_NE(Item.FileProblem().find("medium"), std::string::npos) << Item.FileProblem();
  EXPECT_FALSE(Item.CopyWithSidecars(P("beach.jpg"), true));
  EXPECT_FALSE(Item.DeleteWithSidecars(false));
  EXPECT_THROW(Item.DeleteFile(), Exception);
  ExpectUntouched();
}

}  // namespace
}  // namespace vev
