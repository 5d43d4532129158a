// The program's window and dialog, driven through their real widgets on Qt's
// offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PeerRequirement.h"
#include "app/ImageView.h"
#include "app/MainWindow.h"
#include "app/QtPlatform.h"
#include "app/SectionPanel.h"
#include "app/VevDialog.h"
#include "effects/EffectProcessor.h"
#include "formats/FormatsLibrary.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/ImageModel.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterLibrary.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

fs::path TestDir() {
  static const fs::path Dir =
      fs::temp_directory_path() / ("vev-app-test-" + std::to_string(::getpid()));
  return Dir;
}

// A picture file of the given size: a diagonal gradient with some structure.
std::string MakeFile(const std::string& Name, int W, int H, int Bias) {
  fs::create_directories(TestDir());
  const std::string File = (TestDir() / Name).string();
  auto G = CreateDibGraphic(File);
  G->NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      G->SetPixel(X, Y,
                  RgbValue(static_cast<uint8_t>((X * 255 / W + Bias) & 255),
                           static_cast<uint8_t>((Y * 255 / H + Bias) & 255),
                           static_cast<uint8_t>(((X ^ Y) + Bias) & 255)));
  G->SaveToFile(File);
  return File;
}

std::vector<uint8_t> Bytes(const TDibGraphic& G) {
  return {G.Bits(), G.Bits() + G.ImageSize()};
}

// Answers the dialog's file questions from a queue of file names.
struct ChooserQueue {
  std::vector<std::string> Files;
  std::vector<QString> Titles;
  ChooserQueue() {
    TdlgDynamicRange::SetFileChooser([this](QWidget*, const QString& Title, const QString&) {
      Titles.push_back(Title);
      if (Files.empty()) return std::string();
      std::string F = Files.front();
      Files.erase(Files.begin());
      return F;
    });
  }
  ~ChooserQueue() { TdlgDynamicRange::SetFileChooser(nullptr); }
};

void Click(TdlgDynamicRange& D, int Section, int Item) {
  QTest::mouseClick(D.SettingsPanel()->ItemButton(Section, Item), Qt::LeftButton);
}

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    Dark = MakeFile("dark.png", 160, 120, 0);
    Light = MakeFile("light.png", 160, 120, 90);
    SmallLight = MakeFile("small.png", 80, 50, 60);
  }
  std::string Dark, Light, SmallLight;
};

}  // namespace

TEST_F(App, OnlyTheDarkVersionGivesNoPreviewAndNoOK) {
  ChooserQueue Q;
  Q.Files = {Dark};
  TdlgDynamicRange D;
  D.show();
  EXPECT_FALSE(D.OKButton()->isEnabled());
  EXPECT_FALSE(D.SettingsPanel()->ItemEnabled(TdlgDynamicRange::secCustomize,
                                              TdlgDynamicRange::itmDarkenDark));
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
  EXPECT_EQ(Q.Titles.at(0), "Select dark image version");
  EXPECT_EQ(D.DarkItem().Graphic()->Width(), 160);
  EXPECT_FALSE(D.OKButton()->isEnabled());
  EXPECT_TRUE(D.SettingsPanel()->ItemEnabled(TdlgDynamicRange::secCustomize,
                                             TdlgDynamicRange::itmDarkenDark));
  EXPECT_FALSE(D.SettingsPanel()->ItemEnabled(TdlgDynamicRange::secCustomize,
                                              TdlgDynamicRange::itmLightenLight));
  EXPECT_EQ(D.PreviewCount(), 0);
  EXPECT_TRUE(D.PreviewView()->Image().isNull());
  // Cancelling the file dialog changes nothing.
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
  EXPECT_EQ(Q.Titles.at(1), "Select light image version");
  EXPECT_TRUE(D.LightItem().Graphic()->IsEmpty());
}

TEST_F(App, BothVersionsGiveAPreviewAndOneRecomputationAfterABurst) {
  ChooserQueue Q;
  Q.Files = {Dark, Light};
  TdlgDynamicRange D;
  D.show();
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
  EXPECT_TRUE(D.OKButton()->isEnabled());
  EXPECT_EQ(D.PreviewCount(), 1);
  // The reduced copies fit the 298 x 223 view.
  EXPECT_EQ(D.DarkPreviewItem().Graphic()->Width(), 298);
  EXPECT_EQ(D.DarkPreviewItem().Graphic()->Height(), 224);
  EXPECT_FALSE(D.PreviewView()->Image().isNull());

  for (int V = 70; V < 90; ++V) D.Position()->setValue(V);
  EXPECT_EQ(D.PreviewCount(), 1);
  EXPECT_EQ(D.Position()->toolTip(), "89");
  QTest::qWait(50);
  EXPECT_EQ(D.PreviewCount(), 1);
  QTest::qWait(250);
  EXPECT_EQ(D.PreviewCount(), 2);
  // The preview is the VEV result of the reduced copies.
  TImageItem Expected;
  TEffectProcessor P;
  P.DynamicRange(Expected, D.DarkPreviewItem(), D.LightPreviewItem(), 89, 0);
  EXPECT_EQ(Bytes(*Expected.Graphic()), Bytes(*D.PreviewItem().Graphic()));

  D.MethodBox()->setCurrentIndex(1);
  EXPECT_EQ(D.PreviewCount(), 2);
  QTest::qWait(300);
  EXPECT_EQ(D.PreviewCount(), 3);
  EXPECT_EQ(D.VEVMethod(), 1);
}

TEST_F(App, SingleVersionDerivesBothAndDarkenCompounds) {
  ChooserQueue Q;
  Q.Files = {Dark};
  TdlgDynamicRange D;
  D.show();
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSingleVersion);
  EXPECT_EQ(Q.Titles.at(0), "Select an image");
  TImageItem Original, Darkened, Lightened;
  Original.OpenFile(Dark);
  Original.LoadImage(0);
  TEffectProcessor P;
  Darkened.Graphic()->Assign(Original.Graphic());
  P.DarkenBackground(Darkened, 100);
  Lightened.Graphic()->Assign(Original.Graphic());
  P.FillFlash(Lightened, 100);
  P.FillFlash(Lightened, 100);
  EXPECT_EQ(Bytes(*D.DarkItem().Graphic()), Bytes(*Darkened.Graphic()));
  EXPECT_EQ(Bytes(*D.LightItem().Graphic()), Bytes(*Lightened.Graphic()));
  EXPECT_TRUE(D.OKButton()->isEnabled());
  const int Before = D.PreviewCount();

  // Each darken click darkens the current version further and rebuilds its copy.
  Click(D, TdlgDynamicRange::secCustomize, TdlgDynamicRange::itmDarkenDark);
  Click(D, TdlgDynamicRange::secCustomize, TdlgDynamicRange::itmDarkenDark);
  P.DarkenBackground(Darkened, 50);
  P.DarkenBackground(Darkened, 50);
  EXPECT_EQ(Bytes(*D.DarkItem().Graphic()), Bytes(*Darkened.Graphic()));
  EXPECT_EQ(D.PreviewCount(), Before + 2);

  // With a dark version loaded, "Use Single Version" reuses its file without asking.
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSingleVersion);
  EXPECT_EQ(Q.Titles.size(), 1u);
  EXPECT_EQ(Bytes(*D.LightItem().Graphic()), Bytes(*Lightened.Graphic()));
}

TEST_F(App, MainWindowRunsVevOnOKAndKeepsItsResultOnCancel) {
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  EXPECT_EQ(W.windowTitle(), "Dizozor Uzure Zodazovi Vavazi 0.1");
  EXPECT_TRUE(W.ResultItem().Graphic()->IsEmpty());

  // OK: the result is DynamicRange of the full-size versions, at the dark version's size.
  Q.Files = {Dark, SmallLight};
  std::vector<uint8_t> DialogDark, DialogLight;
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    D.Position()->setValue(100);
    D.MethodBox()->setCurrentIndex(1);
    EXPECT_EQ(D.VEVMethod(), 1);
    QTest::mouseClick(D.OKButton(), Qt::LeftButton);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  ASSERT_FALSE(W.ResultItem().Graphic()->IsEmpty());
  EXPECT_EQ(W.ResultItem().Graphic()->Width(), 160);
  EXPECT_EQ(W.ResultItem().Graphic()->Height(), 120);
  TImageItem DarkItem, LightItem, Expected;
  DarkItem.OpenFile(Dark);
  DarkItem.LoadImage(0);
  LightItem.OpenFile(SmallLight);
  LightItem.LoadImage(0);
  TEffectProcessor P;
  P.DynamicRange(Expected, DarkItem, LightItem, 100, 1);
  EXPECT_EQ(Bytes(*Expected.Graphic()), Bytes(*W.ResultItem().Graphic()));
  EXPECT_FALSE(W.Image()->Image().isNull());
  const std::vector<uint8_t> Result = Bytes(*W.ResultItem().Graphic());

  // Cancel: nothing changes.
  Q.Files = {Light, Dark};
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    QTest::mouseClick(D.CancelButton(), Qt::LeftButton);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  EXPECT_EQ(Bytes(*W.ResultItem().Graphic()), Result);

  // Copy puts an image of the result's size on the clipboard.
  QTest::mouseClick(W.CopyButton(), Qt::LeftButton);
  const QImage Copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(Copied.width(), 160);
  EXPECT_EQ(Copied.height(), 120);

  // Save As writes the result in the format of the chosen extension.
  const std::string Saved = (TestDir() / "saved result.png").string();
  TfrmVEV::SetSaveChooser([&](QWidget*, const std::string& Suggested) {
    EXPECT_NE(Suggested.find("dark-vev.png"), std::string::npos);
    return Saved;
  });
  QTest::mouseClick(W.SaveButton(), Qt::LeftButton);
  TfrmVEV::SetSaveChooser(nullptr);
  auto Back = CreateDibGraphic(Saved);
  Back->LoadFromFile(Saved);
  EXPECT_EQ(Back->GetPixel(7, 9), W.ResultItem().Graphic()->GetPixel(7, 9));
}

// What exiftool reads of one tag, "" when it is missing or not installed.
std::string ExiftoolTag(const std::string& File, const std::string& Tag) {
  std::string Text;
  if (FILE* P = popen(("exiftool -n -s3 -" + Tag + " '" + File + "' 2>/dev/null").c_str(), "r")) {
    char Buffer[512];
    size_t N;
    while ((N = fread(Buffer, 1, sizeof Buffer, P)) > 0) Text.append(Buffer, N);
    pclose(P);
  }
  while (!Text.empty() && Text.back() == '\n') Text.pop_back();
  return Text;
}

TEST_F(App, SaveAsKeepsTheDarkPhotosMetadata) {
  VEV_REQUIRE_PEER(std::system("exiftool -ver >/dev/null 2>&1") == 0, "exiftool");
  const std::string Camera = (TestDir() / "camera dark.jpg").string();
  fs::copy_file(std::string(VEV_TEST_DATA) + "/metadata/item/camera-ii.jpg", Camera,
                fs::copy_options::overwrite_existing);
  const std::string CameraLight = MakeFile("camera light.jpg", 16, 16, 60);
  ChooserQueue Q;
  TfrmVEV W;
  Q.Files = {Camera, CameraLight};
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    QTest::mouseClick(D.OKButton(), Qt::LeftButton);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  ASSERT_FALSE(W.ResultItem().Graphic()->IsEmpty());
  const std::string Saved = (TestDir() / "camera result.jpg").string();
  TfrmVEV::SetSaveChooser([&](QWidget*, const std::string&) { return Saved; });
  QTest::mouseClick(W.SaveButton(), Qt::LeftButton);
  TfrmVEV::SetSaveChooser(nullptr);
  EXPECT_EQ(ExiftoolTag(Saved, "EXIF:Model"), "Canon EOS 5D Mark II");
  EXPECT_EQ(ExiftoolTag(Saved, "EXIF:DateTimeOriginal"), "2021:06:01 10:20:30");
  EXPECT_EQ(ExiftoolTag(Saved, "IPTC:Keywords"), "sun, sea, sky");
  EXPECT_EQ(ExiftoolTag(Saved, "ExifImageWidth"), "16");
}

TEST(ImageView, ScalesDownLargePicturesAndCentresSmallOnes) {
  TImageView View;
  View.resize(638, 478);
  View.SetImage(QImage(2000, 1000, QImage::Format_RGB32));
  EXPECT_EQ(View.PictureRect(), QRect(0, 79, 638, 319));
  View.SetImage(QImage(100, 50, QImage::Format_RGB32));
  EXPECT_EQ(View.PictureRect(), QRect(269, 214, 100, 50));
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication Application(argc, argv);
  InitializeSettingsStore();
  InitializeRasterLibrary();
  RegisterFormats();
  InitializeImageModel();
  InitializeMetadata();
  InitializeEffects();
  InstallQtPlatform();
  const int Code = RUN_ALL_TESTS();
  std::error_code Ignored;
  fs::remove_all(TestDir(), Ignored);
  FinalizeEffects();
  FinalizeMetadata();
  FinalizeImageModel();
  FinalizeRasterLibrary();
  FinalizeSettingsStore();
  return Code;
}
