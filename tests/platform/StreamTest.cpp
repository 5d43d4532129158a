/*
 * Tests the stream classes and the safe-file writer. Memory and file streams share reading,
 * writing, seeking and sizing: Read returns what it can, while ReadBuffer throws EReadError on a
 * short read. File streams report open and create failures with the file's name. WriteFileSafely
 * hands a writer callback a stream on a temporary, and the result replaces the target only when
 * the callback returns. An existing file's permissions are kept and stale temporaries in the same
 * folder are removed. These tests run with unnamed and named temporaries under several umasks,
 * each in its own TempDir.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/SafeFile.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // The folder name joins the process id with a counter, so each TempDir of a run gets its own
    // folder.
    Path = fs::temp_directory_path() /
           ("vev-test-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++));
    fs::create_directories(Path);
  }
  ~TempDir() { fs::remove_all(Path); }
  std::string File(const std::string& Name) const { return (Path / Name).string(); }
  // Counts every entry in the folder, which is how the tests show that no temporary is left
  // behind.
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Path), {}));
  }
  fs::path Path;
  static inline int Counter = 0;
};

// Reads the whole file through TMemoryStream::LoadFromFile and returns its bytes as a string.
std::string ReadAll(const std::string& Name) {
  TMemoryStream S;
  S.LoadFromFile(Name);
  return std::string(S.Data().begin(), S.Data().end());
}

}  // namespace

TEST(MemoryStream, ReadWriteSeekAndShortReads) {
  TMemoryStream S;
  // Each write goes in at the position and moves it past the data, so 4 bytes plus 3 bytes gives
  // both size and position 7.
  S.WriteValue<uint32_t>(0x01020304);
  S.WriteBuffer("abc", 3);
  EXPECT_EQ(S.Size(), 7);
  EXPECT_EQ(S.Position(), 7);
  S.SetPosition(0);
  EXPECT_EQ(S.ReadValue<uint32_t>(), 0x01020304u);
  char Buf[8] = {};
  EXPECT_EQ(S.Read(Buf, 8), 3);  // Read moves what it can
  EXPECT_STREQ(Buf, "abc");
  EXPECT_EQ(S.Read(Buf, 8), 0);
  S.SetPosition(5);
  try {
    S.ReadBuffer(Buf, 3);  // ReadBuffer wants all of it
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_STREQ(E.what(), "Stream read error");
  }
  EXPECT_THROW(S.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  // On 7 bytes, soEnd with -2 lands at 5, and soCurrent with +1 then lands at 6.
  EXPECT_EQ(S.Seek(-2, TSeekOrigin::soEnd), 5);
  EXPECT_EQ(S.Seek(1, TSeekOrigin::soCurrent), 6);
  // Writing past the end fills the gap with zeros.
  S.SetPosition(10);
  // Writing one byte at position 10 of a 7-byte stream grows it to 11 bytes and zero-fills bytes 7
  // to 9.
  S.WriteValue<uint8_t>(9);
  EXPECT_EQ(S.Size(), 11);
  EXPECT_EQ(S.Memory()[8], 0);
  S.SetSize(2);
  // Shrinking the size to 2 also pulls the position back to the new end.
  EXPECT_EQ(S.Position(), 2);
  // A negative count is a read error, not an empty read.
  EXPECT_THROW(S.ReadBuffer(Buf, -1), EReadError);
}

TEST(MemoryStream, CopyFrom) {
  TMemoryStream A(std::vector<uint8_t>{1, 2, 3, 4, 5});
  TMemoryStream B;
  A.SetPosition(3);
  // Count 0 copies the whole source from its start, ignoring the source position of 3.
  EXPECT_EQ(B.CopyFrom(A, 0), 5);  // 0: all of it, from the start
  EXPECT_EQ(B.Data(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  A.SetPosition(1);
  TMemoryStream C;
  // A positive count copies from the source's current position, so position 1 with count 2 gives
  // bytes 2 and 3; asking for more than remains throws.
  C.CopyFrom(A, 2);
  EXPECT_EQ(C.Data(), (std::vector<uint8_t>{2, 3}));
  EXPECT_THROW(C.CopyFrom(A, 10), EReadError);
}

TEST(FileStream, CreateWriteReopenRead) {
  TempDir Dir;
  // The name has spaces and non-ASCII letters.
  const std::string Name = Dir.File("a file with spaces ü.bin");
  {
    TFileStream F(Name, TFileStream::fmCreate);
    F.WriteBuffer("hello", 5);
    EXPECT_EQ(F.Size(), 5);
    F.Flush();
  }
  {
    // Reopening for reading and writing appends one byte, reads 3 bytes from position 1, then
    // truncates to 2 bytes, which is why the later read finds "he".
    TFileStream F(Name, TFileStream::fmOpenReadWrite);
    F.Seek(0, TSeekOrigin::soEnd);
    F.WriteBuffer("!", 1);
    F.SetPosition(1);
    char Buf[4] = {};
    F.ReadBuffer(Buf, 3);
    EXPECT_STREQ(Buf, "ell");
    F.SetSize(2);
    EXPECT_EQ(F.Size(), 2);
  }
  EXPECT_EQ(ReadAll(Name), "he");
  TFileStream R(Name, TFileStream::fmOpenRead);
  char Buf[4];
  // Only 2 bytes exist, so a 3-byte ReadBuffer throws.
  EXPECT_THROW(R.ReadBuffer(Buf, 3), EReadError);
}

TEST(FileStream, OpenFailuresNameTheFile) {
  TempDir Dir;
  const std::string Missing = Dir.File("missing.bin");
  try {
    TFileStream F(Missing, TFileStream::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    // The EFOpenError message quotes the path and adds the system's error text.
    EXPECT_EQ(std::string(E.what()),
              "Cannot open file \"" + Missing + "\". No such file or directory");
  }
  // A missing folder on create gives EFCreateError rather than EFOpenError.
  EXPECT_THROW(TFileStream(Dir.File("no/such/dir/x"), TFileStream::fmCreate), EFCreateError);
}

TEST(SafeFile, ReplacesTheFileOnlyWhenTheWriterSucceeds) {
  TempDir Dir;
  const std::string Name = Dir.File("picture.bmp");
  WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("first", 5); });
  EXPECT_EQ(ReadAll(Name), "first");
  // The writer's exception passes through WriteFileSafely unchanged.
  EXPECT_THROW(WriteFileSafely(Name,
                               [](TStream& S) {
                                 S.WriteBuffer("partial", 7);
                                 throw EWriteError("disk full");
                               }),
               EWriteError);
  EXPECT_EQ(ReadAll(Name), "first");  // the old content stays
  EXPECT_EQ(Dir.Count(), 1u);         // and no temporary file is left behind
  // A writer may seek back and overwrite; only the final content, "Second!", replaces the file.
  WriteFileSafely(Name, [](TStream& S) {
    S.WriteBuffer("second!", 7);
    S.SetPosition(0);
    S.WriteBuffer("S", 1);
  });
  EXPECT_EQ(ReadAll(Name), "Second!");
  EXPECT_EQ(Dir.Count(), 1u);
}

TEST(SafeFile, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir Dir;
  const std::string Name = Dir.File("p");
  WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("x", 1); });
  // These bits are 0640, so the second save must keep them rather than applying the mode a new
  // file would get.
  fs::permissions(Name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("y", 1); });
  EXPECT_EQ(fs::status(Name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A save into a missing folder fails with EFCreateError.
  EXPECT_THROW(WriteFileSafely(Dir.File("no/such/dir/f"), [](TStream&) {}), EFCreateError);
}

namespace {

std::vector<std::string> EntryNames(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const fs::directory_entry& E : fs::directory_iterator(Folder))
    Names.push_back(E.path().filename().string());
  // Sorted, so comparisons do not depend on the order of directory entries.
  std::sort(Names.begin(), Names.end());
  return Names;
}

bool FolderHasUnnamedFiles(const fs::path& Folder) {
  // Probes whether the folder's file system supports O_TMPFILE by opening an unnamed file there
  // and closing it at once.
  const int Fd = ::open(Folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (Fd < 0) return false;
  ::close(Fd);
  return true;
}

// Sets the umask for one scope.
class TUmask {
 public:
  // umask returns the previous mask, which the destructor restores.
  explicit TUmask(mode_t Mask) : FOld(::umask(Mask)) {}
  ~TUmask() { ::umask(FOld); }

 private:
  mode_t FOld;
};

mode_t ModeOf(const std::string& Name) {
  struct stat St {};
  EXPECT_EQ(::stat(Name.c_str(), &St), 0);
  // Keeps only the permission and special bits, dropping the file type bits.
  return St.st_mode & 07777;
}

struct TTemporaryKindCase {
  const char* Label;
  bool Unnamed;
};

// Every case-driven safe-file test runs once with unnamed and once with named temporaries.
const TTemporaryKindCase kTemporaryKinds[] = {{"unnamed", true}, {"named", false}};

}  // namespace

// With unnamed temporaries, only the target is visible while the writer runs. With named ones, a
// second, hidden entry appears, made of a dot, the target name and a vev-temp- suffix, and
// IsSafeFileTemporaryName must recognise it. A file system without O_TMPFILE makes the unnamed
// case fail.
TEST(SafeFile, TheTemporaryIsUnnamedWhereTheFileSystemAllowsItElseHiddenAndNamed) {
  for (const TTemporaryKindCase& Kind : kTemporaryKinds) {
    SCOPED_TRACE(Kind.Label);
    TempDir Dir;
    if (Kind.Unnamed && !FolderHasUnnamedFiles(Dir.Path)) {
      ADD_FAILURE() << "the test folder's file system has no unnamed files (O_TMPFILE)";
      continue;
    }
    const TSafeWriteOptions Options{Kind.Unnamed};
    const std::string Name = Dir.File("picture.bmp");
    WriteFileSafely(
        Name, [](TStream& S) { S.WriteBuffer("old", 3); }, Options);
    std::vector<std::string> WhileWriting;
    WriteFileSafely(
        Name,
        [&](TStream& S) {
          S.WriteBuffer("new content", 11);
          WhileWriting = EntryNames(Dir.Path);
        },
        Options);
    EXPECT_EQ(ReadAll(Name), "new content");
    EXPECT_EQ(EntryNames(Dir.Path), std::vector<std::string>{"picture.bmp"});
    if (Kind.Unnamed) {
      EXPECT_EQ(WhileWriting, std::vector<std::string>{"picture.bmp"});
    } else {
      ASSERT_EQ(WhileWriting.size(), 2u);
      // rfind from position 0 tests the prefix. The temporary sorts before picture.bmp because a
      // dot orders before a letter.
      EXPECT_EQ(WhileWriting[0].rfind(".picture.bmp.vev-temp-", 0), 0u) << WhileWriting[0];
      EXPECT_TRUE(IsSafeFileTemporaryName(WhileWriting[0]));
    }
    // A failing writer leaves the old content and nothing else.
    EXPECT_THROW(WriteFileSafely(
                     Name,
                     [](TStream& S) {
                       S.WriteBuffer("partial", 7);
                       throw EWriteError("disk full");
                     },
                     Options),
                 EWriteError);
    EXPECT_EQ(ReadAll(Name), "new content");
    EXPECT_EQ(EntryNames(Dir.Path), std::vector<std::string>{"picture.bmp"});
    EXPECT_THROW(WriteFileSafely(
                     Dir.File("no/such/dir/f"), [](TStream&) {}, Options),
                 EFCreateError);
  }
}

TEST(SafeFile, ANewFileGetsTheUsualModeAReplacedOneKeepsItsOwn) {
  for (const TTemporaryKindCase& Kind : kTemporaryKinds) {
    for (const mode_t Mask : {mode_t(022), mode_t(027), mode_t(077)}) {
      SCOPED_TRACE(std::string(Kind.Label) + " umask " + std::to_string(Mask));
      TempDir Dir;
      TUmask Umask(Mask);
      const std::string Name = Dir.File("p.png");
      WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("x", 1); }, {Kind.Unnamed});
      // A new file gets 0666 minus the umask, so 027 gives 0640.
      EXPECT_EQ(ModeOf(Name), 0666 & ~Mask);
      ASSERT_EQ(::chmod(Name.c_str(), 0604), 0);
      WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("y", 1); }, {Kind.Unnamed});
      // A replaced file keeps its own mode, here 0604, whatever the umask.
      EXPECT_EQ(ModeOf(Name), 0604u);
      EXPECT_EQ(ReadAll(Name), "y");
    }
  }
}

// A temporary name is a leading dot, a non-empty target name, ".vev-temp-" and exactly six letters
// or digits.
TEST(SafeFile, NamesOfTheTemporaryPattern) {
  const struct {
    const char* Name;
    bool Temporary;
  } Cases[] = {
      {".a.jpg.vev-temp-AbC123", true},
      {".x.vev-temp-000000", true},
      {".a.jpg.vev-temp-AbC12", false},    // suffix too short
      {".a.jpg.vev-temp-AbC1234", false},  // too long
      {".a.jpg.vev-temp-AbC-12", false},   // not a letter or digit
      {"a.jpg.vev-temp-AbC123", false},    // not hidden
      {".vev-temp-AbC123", false},         // no target name
      {".a.jpg.vev-tmp-AbC123", false},
      {"a.jpg.AbC123", false},  // what mkstemp beside the target would give
      {"", false},
  };
  for (const auto& C : Cases) EXPECT_EQ(IsSafeFileTemporaryName(C.Name), C.Temporary) << C.Name;
}

// A save removes only regular files in its own folder that match the temporary pattern and are old
// enough: 61 minutes old is removed, 59 minutes is kept. A directory, names not matching the
// pattern, and a matching file in another folder all stay.
TEST(SafeFile, ASaveRemovesStaleTemporariesOfItsPatternInItsFolderOnly) {
  TempDir Dir;
  const auto Now = fs::file_time_type::clock::now();
  const struct {
    std::string Name;
    std::chrono::minutes Age;
    bool Directory;
    bool Removed;
  } Entries[] = {
      {".a.jpg.vev-temp-AbC123", std::chrono::minutes(61), false, true},
      {".other.tif.vev-temp-zzzzzz", std::chrono::hours(48), false, true},
      {".b.jpg.vev-temp-XyZ789", std::chrono::minutes(59), false, false},  // may still be written
      {"a.jpg.vev-temp-AbC123", std::chrono::hours(2), false, false},
      {"a.jpg.AbC123", std::chrono::hours(2), false, false},
      {"holiday.jpg", std::chrono::hours(2), false, false},
      {".d.vev-temp-AbC123", std::chrono::hours(2), true, false},
  };
  for (const auto& E : Entries) {
    const fs::path P = Dir.Path / E.Name;
    if (E.Directory)
      fs::create_directory(P);
    else
      std::ofstream(P) << "x";
    // Ages are set through the modification time, counted back from the one Now taken above.
    fs::last_write_time(P, Now - E.Age);
  }
  TempDir Elsewhere;
  const fs::path Far = Elsewhere.Path / ".far.png.vev-temp-AbC123";
  std::ofstream(Far) << "x";
  fs::last_write_time(Far, Now - std::chrono::hours(2));

  WriteFileSafely(Dir.File("new.png"), [](TStream& S) { S.WriteBuffer("png", 3); });
  for (const auto& E : Entries) EXPECT_EQ(fs::exists(Dir.Path / E.Name), !E.Removed) << E.Name;
  EXPECT_TRUE(fs::exists(Far));
  EXPECT_EQ(ReadAll(Dir.File("new.png")), "png");
}

TEST(Format, PrintfStyle) {
  EXPECT_EQ(Format("Frame %d does not exist", 3), "Frame 3 does not exist");
  EXPECT_EQ(Format("%s-%s", "a", "b"), "a-b");
  EXPECT_EQ(Format("%s", ""), "");
  // Output of 5000 characters comes back whole.
  EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
}
