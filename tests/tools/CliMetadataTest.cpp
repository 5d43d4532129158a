// Every command that writes a photo from a photo keeps the source's EXIF and
// IPTC as the window's "Save As…" does (the dark version's for a merge), the
// EXIF picture sizes set to the written picture's. The real vev-cli writes the
// files; exiftool reads them back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "PeerRequirement.h"

namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/corpus/";

bool HaveExiftool() {
  static const bool Have = std::system("exiftool -ver >/dev/null 2>&1") == 0;
  return Have;
}

std::string Quoted(const std::string& Text) {
  return "'" + Text + "'";
}

// What a command prints.
std::string Output(const std::string& Command) {
  return vev::test::CommandOutput(Command);
}

int Status(const std::string& Command) {
  const int S = std::system(Command.c_str());
  return WIFEXITED(S) ? WEXITSTATUS(S) : -1;
}

// The tags compared, as exiftool reads them ("-" where a tag is missing).
struct TTagsRead {
  std::string Make, Model, DateTimeOriginal, Keywords, Caption;
  std::string ExifWidth, ExifHeight, PictureSize;
};

// The tags of several files in one run of exiftool (it starts slowly); each
// file's lines follow a "======== FILE" line.
std::map<std::string, TTagsRead> ReadTags(const std::vector<std::string>& Files) {
  std::string Command =
      "exiftool -f -n -s3 -EXIF:Make -EXIF:Model -EXIF:DateTimeOriginal -IPTC:Keywords "
      "-IPTC:Caption-Abstract -EXIF:ExifImageWidth -EXIF:ExifImageHeight -Composite:ImageSize";
  for (const std::string& F : Files) Command += " " + Quoted(F);
  std::istringstream Lines(Output(Command + " 2>/dev/null"));
  std::map<std::string, TTagsRead> All;
  for (std::string Line; std::getline(Lines, Line);) {
    if (Line.rfind("======== ", 0) != 0) continue;
    TTagsRead& T = All[Line.substr(9)];
    for (std::string* Field : {&T.Make, &T.Model, &T.DateTimeOriginal, &T.Keywords, &T.Caption,
                               &T.ExifWidth, &T.ExifHeight, &T.PictureSize})
      std::getline(Lines, *Field);
  }
  return All;
}

class CliMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-cli-metadata-test-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

  fs::path Dir;
};

struct TCase {
  std::string Command;
  std::vector<std::string> Inputs;  // the first is the metadata source
  std::string Output;
  bool CarriesMetadata;  // false: a format without metadata, written plainly
};

}  // namespace

TEST_F(CliMetadata, EveryCommandKeepsTheSourcesExifAndIptc) {
  VEV_REQUIRE_PEER(HaveExiftool(), "exiftool");
  // A camera TIFF whose EXIF sizes (4000 x 3000) are not its picture's (16 x 16),
  // as canon_eos5d_ii.jpg's (5616 x 3744) are not.
  const std::string StaleTiff = File("stale-sizes.tif");
  ASSERT_EQ(Status("exiftool -q -ExifImageWidth=4000 -ExifImageHeight=3000 -o " +
                   Quoted(StaleTiff) + " " + Quoted(kCorpus + "olympus_em5_mm.tif")),
            0);
  const std::string Canon = kCorpus + "canon_eos5d_ii.jpg", Nikon = kCorpus + "nikon_d700_mm.jpg";
  const TCase Cases[] = {
      {"merge", {Canon, Nikon}, "merge.jpg", true},
      {"merge", {Nikon, Canon}, "merge.tif", true},
      {"merge", {StaleTiff, Canon}, "merge-from-tiff.jpg", true},
      {"single", {Canon}, "single.jpg", true},
      {"single", {StaleTiff}, "single.tif", true},
      {"darken", {StaleTiff}, "darken.jpg", true},
      {"darken", {Canon}, "darken.tif", true},
      {"lighten", {Nikon}, "lighten.jpg", true},
      {"lighten", {Canon}, "lighten.ppm", false},
      {"convert", {Canon}, "convert.tif", true},
      {"convert", {StaleTiff}, "convert.jpg", true},
      {"convert", {kCorpus + "iptc_only.jpg"}, "convert-iptc.jpg", true},
      {"convert", {Nikon}, "convert.bmp", false},
  };
  const std::string Program = std::string(VEV_BIN_DIR) + "/vev-cli";
  std::vector<std::string> Files;
  for (const TCase& C : Cases) {
    std::string Line = Program + " " + C.Command;
    for (const std::string& In : C.Inputs) Line += " " + Quoted(In);
    Line += (C.Command == "convert" ? " " : " -o ") + Quoted(File(C.Output));
    ASSERT_EQ(Status(Line), 0) << Line;
    Files.insert(Files.end(), {C.Inputs[0], File(C.Output)});
  }
  std::map<std::string, TTagsRead> Tags = ReadTags(Files);
  for (const TCase& C : Cases) {
    const std::string What =
        C.Command + " " + fs::path(C.Inputs[0]).filename().string() + " -> " + C.Output;
    ASSERT_TRUE(Tags.count(C.Inputs[0]) && Tags.count(File(C.Output))) << What << ": not read";
    const TTagsRead &Source = Tags[C.Inputs[0]], &Written = Tags[File(C.Output)];
    // The picture keeps the source's size; the EXIF sizes are the picture's.
    EXPECT_EQ(Written.PictureSize, Source.PictureSize) << What;
    if (!C.CarriesMetadata) {
      EXPECT_EQ(Written.Make, "-") << What;
      continue;
    }
    EXPECT_TRUE(Source.Make != "-" || Source.Keywords != "-") << What << ": nothing to keep";
    EXPECT_EQ(Written.Make, Source.Make) << What;
    EXPECT_EQ(Written.Model, Source.Model) << What;
    EXPECT_EQ(Written.DateTimeOriginal, Source.DateTimeOriginal) << What;
    EXPECT_EQ(Written.Keywords, Source.Keywords) << What;
    EXPECT_EQ(Written.Caption, Source.Caption) << What;
    if (Source.ExifWidth != "-") {
      EXPECT_EQ(Written.ExifWidth + " " + Written.ExifHeight, Written.PictureSize) << What;
    }
  }
}
