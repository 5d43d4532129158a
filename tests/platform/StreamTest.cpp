#include "platform/Stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Exception.h"
#include "platform/SafeFile.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    Path = fs::temp_directory_path() /
           ("vev-test-" + std::to_string(::getpid()) + "-" + std::to_string(Counter++));
    fs::create_directories(Path);
  }
  ~TempDir() { fs::remove_all(Path); }
  std::string File(const std::string& Name) const { return (Path / Name).string(); }
  size_t Count() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(Path), {}));
  }
  fs::path Path;
  static inline int Counter = 0;
};

std::string ReadAll(const std::string& Name) {
  TMemoryStream S;
  S.LoadFromFile(Name);
  return std::string(S.Data().begin(), S.Data().end());
}

}  // namespace

TEST(MemoryStream, ReadWriteSeekAndShortReads) {
  TMemoryStream S;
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
  EXPECT_EQ(S.Seek(-2, TSeekOrigin::soEnd), 5);
  EXPECT_EQ(S.Seek(1, TSeekOrigin::soCurrent), 6);
  // Writing past the end fills the gap with zeros.
  S.SetPosition(10);
  S.WriteValue<uint8_t>(9);
  EXPECT_EQ(S.Size(), 11);
  EXPECT_EQ(S.Memory()[8], 0);
  S.SetSize(2);
  EXPECT_EQ(S.Position(), 2);
  EXPECT_THROW(S.ReadBuffer(Buf, -1), EReadError);
}

TEST(MemoryStream, CopyFrom) {
  TMemoryStream A(std::vector<uint8_t>{1, 2, 3, 4, 5});
  TMemoryStream B;
  A.SetPosition(3);
  EXPECT_EQ(B.CopyFrom(A, 0), 5);  // 0: all of it, from the start
  EXPECT_EQ(B.Data(), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  A.SetPosition(1);
  TMemoryStream C;
  C.CopyFrom(A, 2);
  EXPECT_EQ(C.Data(), (std::vector<uint8_t>{2, 3}));
  EXPECT_THROW(C.CopyFrom(A, 10), EReadError);
}

TEST(FileStream, CreateWriteReopenRead) {
  TempDir Dir;
  const std::string Name = Dir.File("a file with spaces ü.bin");
  {
    TFileStream F(Name, TFileStream::fmCreate);
    F.WriteBuffer("hello", 5);
    EXPECT_EQ(F.Size(), 5);
    F.Flush();
  }
  {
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
  EXPECT_THROW(R.ReadBuffer(Buf, 3), EReadError);
}

TEST(FileStream, OpenFailuresNameTheFile) {
  TempDir Dir;
  const std::string Missing = Dir.File("missing.bin");
  try {
    TFileStream F(Missing, TFileStream::fmOpenRead);
    FAIL();
  } catch (const EFOpenError& E) {
    EXPECT_EQ(std::string(E.what()),
              "Cannot open file \"" + Missing + "\". No such file or directory");
  }
  EXPECT_THROW(TFileStream(Dir.File("no/such/dir/x"), TFileStream::fmCreate), EFCreateError);
}

TEST(SafeFile, ReplacesTheFileOnlyWhenTheWriterSucceeds) {
  TempDir Dir;
  const std::string Name = Dir.File("picture.bmp");
  WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("first", 5); });
  EXPECT_EQ(ReadAll(Name), "first");
  EXPECT_THROW(WriteFileSafely(Name,
                               [](TStream& S) {
                                 S.WriteBuffer("partial", 7);
                                 throw EWriteError("disk full");
                               }),
               EWriteError);
  EXPECT_EQ(ReadAll(Name), "first");  // the old content stays
  EXPECT_EQ(Dir.Count(), 1u);         // and no temporary file is left behind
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
  fs::permissions(Name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  WriteFileSafely(Name, [](TStream& S) { S.WriteBuffer("y", 1); });
  EXPECT_EQ(fs::status(Name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_THROW(WriteFileSafely(Dir.File("no/such/dir/f"), [](TStream&) {}), EFCreateError);
}

TEST(Format, PrintfStyle) {
  EXPECT_EQ(Format("Frame %d does not exist", 3), "Frame 3 does not exist");
  EXPECT_EQ(Format("%s-%s", "a", "b"), "a-b");
  EXPECT_EQ(Format("%s", ""), "");
  EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
}
