// The command line's merge of files a band of rows at a time: the same file
// as merging the whole pictures and saving the result with the dark file's
// metadata, and nothing written at all when an input is damaged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "effects/DynamicRangeFiles.h"
#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"
#include "formats/JpegGraphic.h"
#include "formats/PpmGraphic.h"
#include "model/ImageItem.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"

using namespace vev;
using vev::test::ReadFileBytes;
namespace fs = std::filesystem;

namespace {

// Folder of sample camera JPEGs, including ones with damaged EXIF.
const std::string kCorpus = std::string(VEV_TEST_DATA) + "/metadata/corpus/";

// Compares the command line's band-by-band merge with reading, merging and saving whole pictures,
// byte for byte.
class CliStream : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Units = std::make_unique<TProgramUnits>(); }
  static void TearDownTestSuite() { Units.reset(); }
  static inline std::unique_ptr<TProgramUnits> Units;

  void SetUp() override {
    Dir = fs::temp_directory_path() / ("vev-cli-stream-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  std::string File(const std::string& Name) const { return (Dir / Name).string(); }

  // A JPEG of smooth areas, edges and noise; Seed makes the two versions differ.
  void WriteJpeg(const std::string& Name, int W, int H, unsigned Seed) {
    TJpegGraphic G;
    // Quality 90 is the quality the reference save is given.
    G.SetQuality(90);
    WritePicture(G, Name, W, H, Seed, false);
  }

  // A raw pixmap of 16-bit samples (maximum 65535).
  void WriteDeepPixmap(const std::string& Name, int W, int H, unsigned Seed) {
    // A maximum of 65535 makes every sample two bytes, high byte first.
    std::string Bytes = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n65535\n";
    unsigned R = Seed;
    for (int K = 0; K < W * H * 3; ++K) {
      // A linear congruential step adds noise. V combines a ramp over the sample index K with the
      // noise and keeps the low 16 bits.
      R = R * 1103515245u + 12345u;
      const unsigned V = (K * 97 + (R >> 20)) & 0xFFFF;
      Bytes += static_cast<char>(V >> 8);
      Bytes += static_cast<char>(V & 0xFF);
    }
    std::ofstream(File(Name), std::ios::binary) << Bytes;
  }

  // The same picture in any format; grey keeps one channel's bytes.
  void WritePicture(TDibGraphic& G, const std::string& Name, int W, int H, unsigned Seed,
                    bool Grey) {
    // Grey has one byte per pixel, so X runs over W bytes in grey and 3 x W bytes otherwise.
    G.NewImage(W, H, Grey ? ifGray256 : ifTrueColor, nullptr, 0, 0);
    unsigned R = Seed * 2654435761u + 1;
    for (int Y = 0; Y < H; ++Y) {
      uint8_t* P = G.ScanLine(Y);
      for (int X = 0; X < W * (Grey ? 1 : 3); ++X) {
        R = R * 1103515245u + 12345u;
        // X counts bytes. The ramp is shifted by the seed, and 30 by 20 blocks add 80 in a checker
        // pattern to make edges. With X = 0, Y = 0 and Seed = 1, V = 70 before noise.
        const int V =
            (X * 3 + Y * 5 + static_cast<int>(Seed) * 70) % 256 + ((X / 30 + Y / 20) % 2) * 80;
        // Noise of 0 to 24 is added, and the sum wraps modulo 256.
        P[X] = static_cast<uint8_t>((V + static_cast<int>((R >> 16) % 25)) % 256);
      }
    }
    G.SaveToFile(File(Name));
  }

  int Run(std::vector<std::string> Args) {
    Out.str("");
    Err.str("");
    return RunCli(Args, Out, Err);
  }

  // The whole-image road: both pictures read whole, merged, and saved as the
  // window's "Save As..." saves (the dark file's EXIF and IPTC kept).
  std::string WholeImageRoad(const std::string& DarkFile, const std::string& LightFile,
                             uint8_t Value, uint8_t Method, const std::string& Ext = ".jpg") {
    TImageItem Dark, Light, Result;
    Dark.Graphic()->Assign(Read(DarkFile).get());
    // An empty LightFile means single: both items start from the dark file, the dark one is
    // darkened and the light one is fill-flashed twice before merging.
    Light.Graphic()->Assign(Read(LightFile.empty() ? DarkFile : LightFile).get());
    TEffectProcessor P;
    if (LightFile.empty()) {
      P.DarkenBackground(Dark, 100);
      P.FillFlash(Light, 100);
      P.FillFlash(Light, 100);
    }
    P.DynamicRange(Result, Dark, Light, Value, Method);
    const std::string Target = File("reference" + Ext);
    // The dark file is passed to the save, which takes the metadata from it; Target's extension
    // decides the format of the reference.
    TImageItem::SaveGraphic(*Result.Graphic(), DarkFile, TTiffCompression::tcLZW, false, 0, 90,
                            true, true, Target);
    return ReadFileBytes(Target);
  }

  static std::unique_ptr<TDibGraphic> Read(const std::string& F) {
    auto G = CreateDibGraphic(F);
    G->LoadFromFile(F);
    return G;
  }

  std::set<std::string> Names() const {
    std::set<std::string> S;
    // The folder's file names only, to catch any file that was added or left behind.
    for (const auto& E : fs::directory_iterator(Dir)) S.insert(E.path().filename().string());
    return S;
  }

  fs::path Dir;
  std::ostringstream Out, Err;
};

// The first letter of each method name picks vmLight, vmHeavy or vmNone.
const char* const kMethods[] = {"light", "heavy", "none"};

}  // namespace

TEST_F(CliStream, MergeWritesTheFileOfTheWholeImageRoad) {
  struct TCase {
    int W, H;
  };
  // One pixel, lines, smaller than the blur window, odd and prime sizes,
  // and more rows than one band holds.
  const TCase Sizes[] = {{1, 1}, {1, 40}, {40, 1}, {5, 6}, {17, 13}, {101, 67}, {640, 97}};
  for (const TCase& S : Sizes) {
    WriteJpeg("dark.jpg", S.W, S.H, 1);
    WriteJpeg("light.jpg", S.W, S.H, 2);
    for (const char* Method : kMethods)
      for (const int Value : {0, 64, 255}) {
        ASSERT_EQ(Run({"merge", File("dark.jpg"), File("light.jpg"), "-o", File("out.jpg"),
                       "--method", Method, "--value", std::to_string(Value)}),
                  kExitOk)
            << Err.str();
        const uint8_t M = Method[0] == 'l' ? vmLight : Method[0] == 'h' ? vmHeavy : vmNone;
        // ASSERT_TRUE on == rather than ASSERT_EQ, so a mismatch does not print both whole files.
        ASSERT_TRUE(
            ReadFileBytes(File("out.jpg")) ==
            WholeImageRoad(File("dark.jpg"), File("light.jpg"), static_cast<uint8_t>(Value), M))
            << S.W << " x " << S.H << " " << Method << " " << Value;
      }
  }
}

TEST_F(CliStream, PixmapsAreReadAndWrittenOnTheBandRoadToo) {
  // Raw and plain-text pixmaps, 8 and 16 bits a sample, greymaps; written
  // as JPEG and as pixmap.
  struct TInput {
    const char* Name;
    bool Raw, Grey, Deep;
  };
  const TInput Inputs[] = {{"raw.ppm", true, false, false},
                           {"text.ppm", false, false, false},
                           {"grey.pgm", true, true, false},
                           {"text.pgm", false, true, false},
                           {"deep.ppm", true, false, true}};
  for (const TInput& In : Inputs)
    for (const char* Target : {"out.jpg", "out.ppm"})
      for (const char* Method : kMethods) {
        // Seeds 1 and 2 make the dark and light inputs, named with "1" and "2" in front.
        for (const unsigned Seed : {1u, 2u}) {
          const std::string Name = std::to_string(Seed) + In.Name;
          if (In.Deep) {
            WriteDeepPixmap(Name, 37, 41, Seed);
            // Deep pixmaps are written by hand, so the TPpmGraphic writer below is skipped for
            // them.
            continue;
          }
          TPpmGraphic G;
          G.SetRawFormat(In.Raw);
          WritePicture(G, Name, 37, 41, Seed, In.Grey);
        }
        const std::string Dark = File("1" + std::string(In.Name)),
                          Light = File("2" + std::string(In.Name));
        ASSERT_EQ(Run({"merge", Dark, Light, "-o", File(Target), "--method", Method}), kExitOk)
            << Err.str();
        // Runs the band road directly; a true result shows it took this input and did not leave it
        // to the whole-image road.
        TDynamicRangeFiles Files;
        Files.DarkFile = Dark;
        Files.LightFile = Light;
        Files.OutFile = File("band-" + std::string(Target));
        Files.Method = Method[0] == 'l' ? vmLight : Method[0] == 'h' ? vmHeavy : vmNone;
        ASSERT_TRUE(Files.Run()) << In.Name;
        const std::string Reference =
            WholeImageRoad(Dark, Light, 64, Files.Method, std::string(Target).substr(3));
        EXPECT_TRUE(ReadFileBytes(File(Target)) == Reference)
            << In.Name << " to " << Target << " " << Method;
      }
}

TEST_F(CliStream, SingleWritesTheFileOfTheWholeImageRoad) {
  WriteJpeg("photo.jpg", 83, 71, 3);
  for (const char* Method : kMethods) {
    ASSERT_EQ(Run({"single", File("photo.jpg"), "-o", File("out.jpg"), "--method", Method}),
              kExitOk)
        << Err.str();
    const uint8_t M = Method[0] == 'l' ? vmLight : Method[0] == 'h' ? vmHeavy : vmNone;
    EXPECT_TRUE(ReadFileBytes(File("out.jpg")) == WholeImageRoad(File("photo.jpg"), "", 64, M))
        << Method;
  }
}

TEST_F(CliStream, TheResultCarriesTheDarkFilesMetadataAsTheSaveWritesIt) {
  // Camera files with EXIF in either byte order, IPTC alone, none, and
  // damaged EXIF; all 16 x 16, merged with another of that size.
  for (const char* Name :
       {"canon_eos5d_ii.jpg", "nikon_d700_mm.jpg", "apple_iphone6_mm.jpg", "iptc_only.jpg",
        "plain.jpg", "broken_bad_offsets.jpg", "broken_ifd_loop.jpg"}) {
    const std::string Dark = kCorpus + Name, Light = kCorpus + "panasonic_gh4_ii.jpg";
    ASSERT_EQ(Run({"merge", Dark, Light, "-o", File("out.jpg")}), kExitOk) << Err.str();
    // Every dark file's metadata, damaged or not, must come out as the whole-image save writes it.
    EXPECT_TRUE(ReadFileBytes(File("out.jpg")) == WholeImageRoad(Dark, Light, 64, vmLight)) << Name;
  }
}

TEST_F(CliStream, ADamagedInputWritesNothingAndLeavesTheOutputAlone) {
  WriteJpeg("dark.jpg", 300, 200, 4);
  WriteJpeg("light.jpg", 300, 200, 5);
  const std::string Whole = ReadFileBytes(File("dark.jpg"));
  std::ofstream(File("kept.jpg"), std::ios::binary) << "the earlier result";
  struct TCase {
    const char* What;
    std::string Bytes;
    bool DamageLight;
  };
  std::vector<TCase> Cases;
  for (const double Part : {0.2, 0.5, 0.8})
    Cases.push_back({"cut", Whole.substr(0, static_cast<size_t>(Part * Whole.size())), false});
  Cases.push_back({"cut before its end marker", Whole.substr(0, Whole.size() - 2), false});
  Cases.push_back({"light cut", Whole.substr(0, Whole.size() / 2), true});
  std::string Marker = Whole;  // an end marker in the middle of the picture data
  // Two bytes in the middle are overwritten with the end marker.
  Marker[Marker.size() / 2] = '\xFF';
  Marker[Marker.size() / 2 + 1] = '\xD9';
  Cases.push_back({"end marker inside", Marker, false});
  Cases.push_back({"not a JPEG", "plain text, no picture", false});
  for (const TCase& C : Cases)
    for (const char* Method : kMethods) {
      std::ofstream(File("damaged.jpg"), std::ios::binary) << C.Bytes;
      const std::set<std::string> Before = Names();
      const std::string DarkFile = C.DamageLight ? File("dark.jpg") : File("damaged.jpg");
      const std::string LightFile = C.DamageLight ? File("damaged.jpg") : File("light.jpg");
      // A new target must not be created, and the existing one must keep its bytes.
      for (const std::string& Target : {File("new.jpg"), File("kept.jpg")}) {
        EXPECT_EQ(Run({"merge", DarkFile, LightFile, "-o", Target, "--method", Method}),
                  kExitFailure)
            << C.What << " " << Method;
        const std::string Message = Err.str();
        // rfind(..., 0) == 0 tests that the message starts with the damaged file's name.
        EXPECT_EQ(Message.rfind("vev-cli: Cannot read \"" + File("damaged.jpg") + "\": ", 0), 0u)
            << Message;
        EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
        // No output or temporary file was added to the folder.
        EXPECT_EQ(Names(), Before) << C.What << " " << Method;
        EXPECT_EQ(ReadFileBytes(File("kept.jpg")), "the earlier result");
      }
    }
}

// Run returns false and writes nothing when its row road cannot take the files, and the case then
// goes to the whole-image road.
TEST_F(CliStream, TheBandRoadTakesEqualJpegsAndLeavesTheRestToTheWholeImageRoad) {
  WriteJpeg("a.jpg", 16, 16, 1);
  WriteJpeg("wide.jpg", 17, 16, 2);
  struct TCase {
    std::string Dark, Light, Out;
    bool Taken;
  };
  const TCase Cases[] = {
      {kCorpus + "canon_eos5d_ii.jpg", kCorpus + "nikon_d700_mm.jpg", "out.jpg", true},
      {kCorpus + "iptc_only.jpg", File("a.jpg"), "out.jpg", true},
      {kCorpus + "broken_ifd_loop.jpg", File("a.jpg"), "out.jpg", true},
      {File("a.jpg"), "", "out.jpg", true},
      {File("a.jpg"), File("wide.jpg"), "out.jpg", false},       // sizes differ
      {File("a.jpg"), kCorpus + "plain.png", "out.jpg", false},  // no row reader
      {File("a.jpg"), File("a.jpg"), "out.png", false},          // no row writer
  };
  for (const TCase& C : Cases) {
    TDynamicRangeFiles Files;
    Files.DarkFile = C.Dark;
    Files.LightFile = C.Light;
    Files.OutFile = File(C.Out);
    // The case's expected result; in the false cases no output file may exist.
    EXPECT_EQ(Files.Run(), C.Taken) << C.Dark << " " << C.Light << " " << C.Out;
    EXPECT_EQ(fs::exists(File(C.Out)), C.Taken);
    // Removed so the next case starts without an output file.
    fs::remove(File(C.Out));
  }
}
