/*
 * Tests TFileTransaction, whose Copy, Move and Delete steps take effect on disk at once. Commit
 * makes them final, while destroying the transaction without Commit undoes them in reverse. The
 * fixture gives each test its own temporary folder and clears the step hook afterwards. Through
 * that hook a test can make any step throw, to check that the steps before it are rolled back.
 * Helpers write files, list a folder in sorted order, and try to make a folder read-only even for
 * root.
 */
#include "platform/FileOperations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileBytes.h"

namespace vev {
namespace {

using test::ReadFileBytes;

namespace fs = std::filesystem;

void WriteAll(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Names in Folder, hidden ones included.
std::vector<std::string> Listing(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Folder)) Names.push_back(E.path().filename());
  std::sort(Names.begin(), Names.end());
  return Names;
}

// Makes Folder unwritable, for root too (the immutable flag); false when
// the machine allows neither.
bool MakeReadOnly(const std::string& Folder) {
  ::chmod(Folder.c_str(), 0555);
  // For an ordinary user the mode alone is enough. Root ignores mode bits, so the immutable flag
  // is tried next.
  if (::access(Folder.c_str(), W_OK) != 0) return true;
  if (std::system(("chattr +i '" + Folder + "' 2>/dev/null").c_str()) != 0) return false;
  std::ofstream Probe(Folder + "/probe");
  // The probe write succeeding means the folder is still writable, so the function reports
  // failure.
  return !Probe;
}

void MakeWritable(const std::string& Folder) {
  // chattr fails when the flag was never set; that is harmless because the chmod below is enough.
  if (std::system(("chattr -i '" + Folder + "' 2>/dev/null").c_str()) != 0) {
    // Not immutable: the mode alone.
  }
  ::chmod(Folder.c_str(), 0755);
}

class FileOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name is part of the folder name so that no two tests share a folder, even within
    // one process.
    Dir = fs::temp_directory_path() /
          ("vev-fileops-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override {
    // Clearing the hook stops an injected failure from reaching later tests.
    SetFileStepHook(nullptr);
    fs::remove_all(Dir);
  }
  std::string P(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  std::string Dir;
};

TEST_F(FileOperationsTest, CopyKeepsBytesModeAndTimeAndLeavesNoTemporary) {
  // 300000 bytes of a changing pattern (I*7 modulo 256) make it likely that a short or misordered
  // copy shows up.
  std::string Bytes(300000, '\0');
  for (size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<char>(I * 7);
  WriteAll(P("a.jpg"), Bytes);
  ::chmod(P("a.jpg").c_str(), 0640);
  // The access time and modification time differ, so the check below shows that the modification
  // time was carried over and not the access time.
  const struct timespec Times[2] = {{1000000000, 0}, {1200000000, 0}};
  ::utimensat(AT_FDCWD, P("a.jpg").c_str(), Times, 0);
  TFileTransaction T;
  T.Copy(P("a.jpg"), P("b.jpg"), false);
  T.Commit();
  EXPECT_EQ(ReadFileBytes(P("b.jpg")), Bytes);
  struct stat St {};
  ASSERT_EQ(::stat(P("b.jpg").c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
  EXPECT_EQ(St.st_mtim.tv_sec, 1200000000);
  // The listing shows that no temporary or set-aside file is left after Commit.
  EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_F(FileOperationsTest, CopyRefusesAnExistingTargetUnlessReplacing) {
  WriteAll(P("a"), "new");
  WriteAll(P("b"), "old");
  {
    TFileTransaction T;
    try {
      T.Copy(P("a"), P("b"), false);
      FAIL() << "copied over an existing file";
    } catch (const EFileOperationError& E) {
      EXPECT_NE(std::string(E.what()).find(P("b")), std::string::npos) << E.what();
    }
  }
  EXPECT_EQ(ReadFileBytes(P("b")), "old");
  {
    TFileTransaction T;
    T.Copy(P("a"), P("b"), true);
    // When replacing, the new contents appear before Commit, while the old target is kept aside
    // for rollback.
    EXPECT_EQ(ReadFileBytes(P("b")), "new");
    // Not committed: the old target comes back.
  }
  EXPECT_EQ(ReadFileBytes(P("b")), "old");
  EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"a", "b"}));
  TFileTransaction T;
  T.Copy(P("a"), P("b"), true);
  T.Commit();
  EXPECT_EQ(ReadFileBytes(P("b")), "new");
  EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"a", "b"}));
}

TEST_F(FileOperationsTest, MoveIsUndoneByRollbackAndFinalAfterCommit) {
  WriteAll(P("a"), "A");
  {
    TFileTransaction T;
    T.Move(P("a"), P("b"), false);
    EXPECT_FALSE(PathExists(P("a")));
    EXPECT_EQ(ReadFileBytes(P("b")), "A");
  }
  EXPECT_EQ(ReadFileBytes(P("a")), "A");
  EXPECT_FALSE(PathExists(P("b")));
  TFileTransaction T;
  T.Move(P("a"), P("b"), false);
  T.Commit();
  EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"b"}));
}

TEST_F(FileOperationsTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource) {
  const std::string Other = "/dev/shm/vev-fileops-" + std::to_string(::getpid());
  fs::create_directories(Other);
  struct stat A {
  }, B{};
  ::stat(Dir.c_str(), &A);
  ::stat(Other.c_str(), &B);
  // The same st_dev means both folders are on one file system, so the cross-file-system path could
  // not be exercised.
  if (A.st_dev == B.st_dev) {
    fs::remove_all(Other);
    GTEST_SKIP() << "no second file system here";
  }
  WriteAll(P("a"), "across");
  {
    TFileTransaction T;
    T.Move(P("a"), Other + "/a", false);
    EXPECT_EQ(ReadFileBytes(Other + "/a"), "across");
  }
  EXPECT_EQ(ReadFileBytes(P("a")), "across");
  EXPECT_FALSE(PathExists(Other + "/a"));
  TFileTransaction T;
  T.Move(P("a"), Other + "/a", false);
  T.Commit();
  EXPECT_TRUE(Listing(Dir).empty());
  EXPECT_EQ(Listing(Other), (std::vector<std::string>{"a"}));
  fs::remove_all(Other);
}

TEST_F(FileOperationsTest, DeleteSetsAsideUntilCommit) {
  WriteAll(P("a"), "A");
  {
    TFileTransaction T;
    T.Delete(P("a"));
    EXPECT_FALSE(PathExists(P("a")));
  }
  EXPECT_EQ(ReadFileBytes(P("a")), "A");
  TFileTransaction T;
  T.Delete(P("a"));
  // Deleting a file that does not exist is accepted as a step and does not throw.
  T.Delete(P("missing"));
  T.Commit();
  EXPECT_TRUE(Listing(Dir).empty());
}

TEST_F(FileOperationsTest, ReadOnlyTargetFolderFailsAndLeavesNothing) {
  fs::create_directories(P("ro"));
  if (!MakeReadOnly(P("ro"))) GTEST_SKIP() << "cannot make a folder read-only here";
  WriteAll(P("a"), "A");
  bool Raised = false;
  try {
    TFileTransaction T;
    T.Copy(P("a"), P("ro/a"), false);
  } catch (const EFileOperationError& E) {
    Raised = true;
    EXPECT_NE(std::string(E.what()).find(P("ro")), std::string::npos) << E.what();
  }
  bool MoveRaised = false;
  try {
    TFileTransaction T;
    T.Move(P("a"), P("ro/a"), false);
  } catch (const EFileOperationError&) {
    MoveRaised = true;
  }
  // Write access is restored before the checks so that TearDown can remove the folder, which an
  // immutable folder would block.
  MakeWritable(P("ro"));
  EXPECT_TRUE(Raised);
  EXPECT_TRUE(MoveRaised);
  EXPECT_TRUE(Listing(P("ro")).empty());
  EXPECT_EQ(ReadFileBytes(P("a")), "A");
}

TEST_F(FileOperationsTest, AFailingStepUndoesTheStepsBeforeIt) {
  WriteAll(P("a"), "A");
  WriteAll(P("b"), "B");
  WriteAll(P("c"), "C");
  int Steps = 0;
  SetFileStepHook([&](TFileStepKind, const std::string&, const std::string&) {
    // The third step is the Delete, so the Move and Copy before it must both be undone, as the
    // listing below checks.
    if (++Steps == 3) throw EFileOperationError("injected");
  });
  try {
    TFileTransaction T;
    T.Move(P("a"), P("a2"), false);
    T.Copy(P("b"), P("b2"), false);
    T.Delete(P("c"));
    FAIL();
  } catch (const EFileOperationError& E) {
    EXPECT_STREQ(E.what(), "injected");
  }
  EXPECT_EQ(Listing(Dir), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace vev
