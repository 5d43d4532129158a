// The program's window and dialog, driven through their real widgets on Qt's
// offscreen platform.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CommandOutput.h"
#include "PeerRequirement.h"
#include "app/ImageView.h"
#include "app/MainWindow.h"
#include "app/QtPlatform.h"
#include "app/SectionPanel.h"
#include "app/VersionFile.h"
#include "app/VevDialog.h"
#include "effects/EffectProcessor.h"
#include "effects/ProgramStartup.h"
#include "formats/FormatsLibrary.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/ImageModel.h"
#include "model/ImageModelGlobals.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"
#include "raster/RasterLibrary.h"

using namespace vev;
namespace fs = std::filesystem;

namespace {

// Built once per process on first call and reused afterwards. The process id in the name keeps two
// test runs on one machine apart, and main removes the whole folder when the tests end; nothing
// here creates it, so each writer calls create_directories first.
fs::path TestDir() {
  static const fs::path Dir =
      fs::temp_directory_path() / ("vev-app-test-" + std::to_string(::getpid()));
  return Dir;
}

// A picture file of the given size: a diagonal gradient with some structure.
std::string MakeFile(const std::string& Name, int W, int H, int Bias) {
  // Creating the folder on every call is harmless when it exists, and lets any test write its
  // files in any order.
  fs::create_directories(TestDir());
  const std::string File = (TestDir() / Name).string();
  // The same path goes to CreateDibGraphic and SaveToFile below, and SetUp writes each name again
  // in every test, so each test starts from a freshly written file.
  auto G = CreateDibGraphic(File);
  G->NewImage(W, H, ifTrueColor, nullptr, 0, 0);
  // Each channel wraps through & 255. For example, with W = 160 and Bias = 90, X = 80 gives red 80
  // * 255 / 160 + 90 = 217, while X = 159 gives 253 + 90 = 343, which wraps to 87; different Bias
  // values therefore give the dark and light files different content.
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
  // Copies the raw pixel buffer, ImageSize bytes from Bits, so two pictures compare equal only
  // when every stored byte matches.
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
  // Reset on destruction, because the installed lambda captures this and must not outlive the
  // queue.
  ~ChooserQueue() { TdlgDynamicRange::SetFileChooser(nullptr); }
};

void Click(TdlgDynamicRange& D, int Section, int Item) {
  // QTest::mouseClick delivers the click synchronously, so the item's handler, including any file
  // question, has run when Click returns.
  QTest::mouseClick(D.SettingsPanel()->ItemButton(Section, Item), Qt::LeftButton);
}

// Answers the modal boxes that come up while it lives (message boxes, file
// dialogs), keeping what message boxes said.
struct ModalAnswerer {
  std::vector<QString> Texts;
  std::function<void(QFileDialog&)> OnFileDialog;
  std::function<void(QMessageBox&)> OnMessageBox;  // called before the box is closed
  QTimer Timer;
  ModalAnswerer() {
    Timer.setInterval(20);
    QObject::connect(&Timer, &QTimer::timeout, [this] {
      QWidget* Modal = QApplication::activeModalWidget();
      if (auto* Box = qobject_cast<QMessageBox*>(Modal)) {
        Texts.push_back(Box->text());
        if (OnMessageBox) OnMessageBox(*Box);
        // Message boxes are closed after their text is kept and the callback has run.
        Box->done(0);
      } else if (auto* Files = qobject_cast<QFileDialog*>(Modal); Files && OnFileDialog) {
        // File dialogs are left to OnFileDialog, which must close the dialog itself. If it does
        // not, the next tick calls it again.
        OnFileDialog(*Files);
      }
    });
    Timer.start();
  }
};

std::string WriteText(const std::string& Name, const std::string& Text) {
  fs::create_directories(TestDir());
  const std::string File = (TestDir() / Name).string();
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before its name is returned.
  std::ofstream(File, std::ios::binary) << Text;
  return File;
}

bool Contains(const std::string& Text, const std::string& Part) {
  return Text.find(Part) != std::string::npos;
}

class App : public ::testing::Test {
 protected:
  // Three pictures: two of 160 x 120 with different biases, and a smaller 80 x 50 one for tests
  // where the versions differ in size.
  void SetUp() override {
    Dark = MakeFile("dark.png", 160, 120, 0);
    Light = MakeFile("light.png", 160, 120, 90);
    SmallLight = MakeFile("small.png", 80, 50, 60);
  }
  // Runs VEV from the window: both versions chosen in the dialog, then OK.
  void MergeInWindow(TfrmVEV& W, ChooserQueue& Q) {
    // The queue order matches the click order below: the first question, for the dark version,
    // gets Dark.
    Q.Files = {Dark, Light};
    W.OnDialogShown = [](TdlgDynamicRange& D) {
      Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
      Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
      QTest::mouseClick(D.OKButton(), Qt::LeftButton);
    };
    // Clicking VEV opens the dialog; OnDialogShown then drives it. The click returns once the
    // dialog has finished and the window has applied the result.
    QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  }
  std::string Dark, Light, SmallLight;
};

}  // namespace

TEST_F(App, OnlyTheDarkVersionGivesNoPreviewAndNoOK) {
  ChooserQueue Q;
  // Only one name is queued, so the later question for the light version gets an empty answer,
  // which stands for cancelling.
  Q.Files = {Dark};
  TdlgDynamicRange D;
  D.show();
  // With neither version loaded, OK and the darken item both start disabled.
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
  // One version alone builds no preview.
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
  // 160 x 120 scaled to a width of 298 gives 298 * 120 / 160 = 223.5, and the test expects 224
  // rows, one more than the view's 223.
  EXPECT_EQ(D.DarkPreviewItem().Graphic()->Height(), 224);
  EXPECT_FALSE(D.PreviewView()->Image().isNull());

  // A burst of twenty value changes. The tooltip follows the last value at once, but the preview
  // count stays at 1 after 50 ms and reaches 2 only after 300 ms in all, so the recomputation
  // waits for the burst to settle and runs once.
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
  // Position 89 and method 0 are the slider's last value and the method box's starting index.
  P.DynamicRange(Expected, D.DarkPreviewItem(), D.LightPreviewItem(), 89, 0);
  EXPECT_EQ(Bytes(*Expected.Graphic()), Bytes(*D.PreviewItem().Graphic()));

  // A method change also goes through the delay: the count is unchanged at first and rises after
  // 300 ms.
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
  // From one file, the test expects the dark version to be DarkenBackground at 100, and the light
  // version FillFlash at 100 applied twice, as built below.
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
  // Each darken click applies DarkenBackground at 50 to the already darkened version, so two
  // clicks compound. Each click adds one preview without delay, hence Before + 2.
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
  // Full-size items loaded from the files, with position 100 and method 1 as set in the dialog,
  // must give exactly the window's result.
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
  // The chooser is process-wide and is reset right after the click so later tests get the normal
  // dialog. The suggested name is expected to contain dark-vev.png.
  TfrmVEV::SetSaveChooser([&](QWidget*, const std::string& Suggested) {
    EXPECT_NE(Suggested.find("dark-vev.png"), std::string::npos);
    return Saved;
  });
  QTest::mouseClick(W.SaveButton(), Qt::LeftButton);
  TfrmVEV::SetSaveChooser(nullptr);
  auto Back = CreateDibGraphic(Saved);
  Back->LoadFromFile(Saved);
  // A single pixel of the reloaded PNG is compared with the result.
  EXPECT_EQ(Back->GetPixel(7, 9), W.ResultItem().Graphic()->GetPixel(7, 9));
}

// A file that cannot be used leaves the version as it was (empty, or the
// picture loaded before), keeps OK unavailable when the other version is
// missing, and tells the user which file and why.
TEST_F(App, AnUnusableVersionLeavesTheItemAsItWasAndSaysWhy) {
  const std::string TextAsJpeg = WriteText("notes.jpg", "hello, these are notes\n");
  const std::string Text = WriteText("notes.txt", "hello, these are notes\n");
  const std::string Missing = (TestDir() / "gone.png").string();
  // Dark selects which version is loaded; Drop sends the file through the view's drop signal
  // instead of the chooser; Reason must appear in the warning.
  struct Case {
    bool Dark;
    std::string File;
    bool Drop;
    std::string Reason;  // part of the message
  };
  const std::vector<Case> Cases = {
      {true, TextAsJpeg, false, "Not a JPEG file"},  // libjpeg's own words
      {false, TextAsJpeg, true, "Not a JPEG file"},
      {false, Text, false, "not a supported image type"},
      {false, Text, true, "not a supported image type"},
      {true, Missing, false, "does not exist"},
  };
  for (const Case& C : Cases) {
    // Each case runs twice: over an empty version, and over a version already loaded from a good
    // file.
    for (const bool LoadedBefore : {false, true}) {
      SCOPED_TRACE(C.File + (C.Dark ? " as dark" : " as light") + (C.Drop ? ", dropped" : "") +
                   (LoadedBefore ? ", over a loaded version" : ""));
      ChooserQueue Q;
      TdlgDynamicRange D;
      D.show();
      const int Chosen =
          C.Dark ? TdlgDynamicRange::itmSelectDark : TdlgDynamicRange::itmSelectLight;
      const int Other = C.Dark ? TdlgDynamicRange::itmSelectLight : TdlgDynamicRange::itmSelectDark;
      // The first queued name answers the other version's question. When LoadedBefore is set, a
      // good file then answers the chosen version's question, so the bad file arrives over a
      // loaded picture.
      Q.Files = {C.Dark ? Light : Dark};
      if (LoadedBefore) Q.Files.push_back(C.Dark ? Dark : Light);
      Click(D, TdlgDynamicRange::secLoading, Other);
      if (LoadedBefore) Click(D, TdlgDynamicRange::secLoading, Chosen);
      TImageItem& Item = C.Dark ? D.DarkItem() : D.LightItem();
      const std::vector<uint8_t> Before = Bytes(*Item.Graphic());
      const std::string FileBefore = Item.FileName();
      const int Previews = D.PreviewCount();

      TWarningCollector Seen;
      if (C.Drop) {
        // Emitting FileDropped directly takes the drop path without asking the chooser.
        emit(C.Dark ? D.DarkView() : D.LightView())->FileDropped(QString::fromStdString(C.File));
      } else {
        Q.Files = {C.File};
        Click(D, TdlgDynamicRange::secLoading, Chosen);
      }
      TImageItem& After = C.Dark ? D.DarkItem() : D.LightItem();
      EXPECT_EQ(Bytes(*After.Graphic()), Before);
      EXPECT_EQ(After.FileName(), FileBefore);
      // The other version is always loaded here, so OK is expected to be enabled exactly when the
      // chosen version still holds its earlier good picture.
      EXPECT_EQ(D.OKButton()->isEnabled(), LoadedBefore);
      EXPECT_EQ(D.PreviewCount(), Previews);
      // One warning per failed attempt, naming the file and containing the reason.
      ASSERT_EQ(Seen.Texts().size(), 1u);
      EXPECT_TRUE(Contains(Seen.Texts()[0], C.File)) << Seen.Texts()[0];
      EXPECT_TRUE(Contains(Seen.Texts()[0], C.Reason)) << Seen.Texts()[0];
    }
  }
}

TEST_F(App, UseSingleVersionWithAnUnusableFileLeavesBothEmpty) {
  const std::string TextAsJpeg = WriteText("single notes.jpg", "not a picture");
  ChooserQueue Q;
  Q.Files = {TextAsJpeg};
  TdlgDynamicRange D;
  D.show();
  TWarningCollector Seen;
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSingleVersion);
  // A failed single-version load must leave both versions empty, not just the one it would have
  // derived.
  EXPECT_TRUE(D.DarkItem().Graphic()->IsEmpty());
  EXPECT_TRUE(D.LightItem().Graphic()->IsEmpty());
  EXPECT_FALSE(D.OKButton()->isEnabled());
  ASSERT_EQ(Seen.Texts().size(), 1u);
  EXPECT_TRUE(Contains(Seen.Texts()[0], TextAsJpeg));
}

// The first 30 % of a photo: it loads with its lower part missing, and the
// user is told so, naming the file, as soon as it is chosen.
TEST_F(App, ATruncatedJpegIsLoadedWithAWarningNamingTheFile) {
  const std::string Whole = MakeFile("whole.jpg", 160, 120, 30);
  const std::string Cut = (TestDir() / "cut.jpg").string();
  {
    std::ifstream In(Whole, std::ios::binary);
    std::string Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // Keeps the first 30 % of the bytes; for a 10000-byte file, 10000 * 3 / 10 = 3000. The header
    // survives, so the full width is still read.
    std::ofstream(Cut, std::ios::binary) << Data.substr(0, Data.size() * 3 / 10);
  }
  ChooserQueue Q;
  Q.Files = {Cut, Light};
  TdlgDynamicRange D;
  D.show();
  TWarningCollector Seen;
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
  EXPECT_EQ(D.DarkItem().Graphic()->Width(), 160);
  EXPECT_EQ(D.DarkItem().FileName(), Cut);
  ASSERT_EQ(Seen.Texts().size(), 1u);
  EXPECT_TRUE(Contains(Seen.Texts()[0], Cut)) << Seen.Texts()[0];
  EXPECT_TRUE(Contains(Seen.Texts()[0], "Premature end of JPEG file")) << Seen.Texts()[0];
  // The whole photo gives no warning.
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
  EXPECT_EQ(Seen.Texts().size(), 1u);
  Q.Files = {Whole};
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
  EXPECT_EQ(Seen.Texts().size(), 1u);
}

TEST_F(App, LightenLightVersionCompoundsAndRebuildsOnlyTheLightCopy) {
  ChooserQueue Q;
  Q.Files = {Dark, Light};
  TdlgDynamicRange D;
  D.show();
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
  Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
  const std::vector<uint8_t> DarkBefore = Bytes(*D.DarkItem().Graphic());
  const std::vector<uint8_t> DarkCopy = Bytes(*D.DarkPreviewItem().Graphic());
  const int Previews = D.PreviewCount();
  // Two lighten clicks compound FillFlash at 50 on the light version. The dark version and its
  // reduced copy stay byte-identical, and each click recomputes the preview once.
  Click(D, TdlgDynamicRange::secCustomize, TdlgDynamicRange::itmLightenLight);
  Click(D, TdlgDynamicRange::secCustomize, TdlgDynamicRange::itmLightenLight);
  TImageItem Expected;
  Expected.OpenFile(Light);
  Expected.LoadImage(0);
  TEffectProcessor P;
  P.FillFlash(Expected, 50);
  P.FillFlash(Expected, 50);
  EXPECT_EQ(Bytes(*D.LightItem().Graphic()), Bytes(*Expected.Graphic()));
  EXPECT_EQ(Bytes(*D.DarkItem().Graphic()), DarkBefore);
  EXPECT_EQ(Bytes(*D.DarkPreviewItem().Graphic()), DarkCopy);
  EXPECT_EQ(D.PreviewCount(), Previews + 2);
  // The light copy is the lightened version reduced again.
  TImageItem Reduced;
  Reduced.Graphic()->Assign(Expected.Graphic());
  TResizeSettings Resize;
  // The reduced copy is the lightened picture resized proportionally to fit 298 x 223.
  Resize.SetWidth(298);
  Resize.SetHeight(223);
  Resize.SetProportional(true);
  P.Resize(Reduced, Resize);
  EXPECT_EQ(Bytes(*D.LightPreviewItem().Graphic()), Bytes(*Reduced.Graphic()));
}

TEST_F(App, EscapeCancelsTheDialogAndTheWindowKeepsItsResult) {
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  MergeInWindow(W, Q);
  const std::vector<uint8_t> Result = Bytes(*W.ResultItem().Graphic());
  ASSERT_FALSE(Result.empty());

  Q.Files = {Light, Dark};
  int Answer = -1;
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    // Connected before the key press so that the finished signal of the closing dialog is caught.
    QObject::connect(&D, &QDialog::finished, [&](int R) { Answer = R; });
    QTest::keyClick(&D, Qt::Key_Escape);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  EXPECT_EQ(Answer, 2);
  EXPECT_EQ(Bytes(*W.ResultItem().Graphic()), Result);
}

// A dark version the window cannot use as the previous result's replacement:
// OK stays unavailable, and the previous result stays.
TEST_F(App, AnUnusableDarkVersionCannotReplaceTheResult) {
  const std::string TextAsJpeg = WriteText("stand-in.jpg", "plain text");
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  MergeInWindow(W, Q);
  const std::vector<uint8_t> Result = Bytes(*W.ResultItem().Graphic());
  TWarningCollector Seen;
  Q.Files = {TextAsJpeg, Light};
  bool OKEnabled = true;
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    OKEnabled = D.OKButton()->isEnabled();
    QTest::mouseClick(D.OKButton(), Qt::LeftButton);
    // If OK did nothing, the dialog is still open; Cancel closes it so the VEV click can return.
    if (D.isVisible()) QTest::mouseClick(D.CancelButton(), Qt::LeftButton);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  EXPECT_FALSE(OKEnabled);
  EXPECT_EQ(Bytes(*W.ResultItem().Graphic()), Result);
  EXPECT_EQ(Seen.Texts().size(), 1u);
}

// An error inside the VEV run reaches the standard error box; the cursor is
// restored and the dialog freed on the way.
TEST_F(App, AnErrorInTheRunIsShownAfterTheCursorIsRestoredAndTheDialogFreed) {
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  Q.Files = {Dark, Light};
  QPointer<TdlgDynamicRange> Dialog;
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    Dialog = &D;
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectDark);
    Click(D, TdlgDynamicRange::secLoading, TdlgDynamicRange::itmSelectLight);
    // The light version emptied behind the dialog's back: the blend refuses
    // a light layer smaller than the dark one.
    D.LightItem().Graphic()->ReleaseImage();
    QTest::mouseClick(D.OKButton(), Qt::LeftButton);
  };
  // Created before the VEV click, so its timer answers the error box raised inside that click.
  ModalAnswerer Boxes;
  std::vector<bool> CursorWhileShown, DialogWhileShown;
  Boxes.OnMessageBox = [&](QMessageBox&) {
    // Sampled while the box is open: the busy cursor must already be gone. The QPointer becomes
    // null once the dialog object is destroyed.
    CursorWhileShown.push_back(QApplication::overrideCursor() != nullptr);
    DialogWhileShown.push_back(!Dialog.isNull());
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_TRUE(Boxes.Texts[0].startsWith("Feather blend")) << Boxes.Texts[0].toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(Dialog.isNull());
  // A failed run leaves no result behind.
  EXPECT_TRUE(W.ResultItem().Graphic()->IsEmpty());
  EXPECT_FALSE(CursorWhileShown.empty());
  for (const bool Busy : CursorWhileShown) EXPECT_FALSE(Busy);
  for (const bool Alive : DialogWhileShown) EXPECT_FALSE(Alive);
}

TEST_F(App, CopyAndSaveWaitForAResult) {
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  EXPECT_FALSE(W.CopyButton()->isEnabled());
  EXPECT_FALSE(W.SaveButton()->isEnabled());
  // A cancelled dialog gives no result either.
  W.OnDialogShown = [&](TdlgDynamicRange& D) {
    QTest::mouseClick(D.CancelButton(), Qt::LeftButton);
  };
  QTest::mouseClick(W.VevButton(), Qt::LeftButton);
  EXPECT_FALSE(W.CopyButton()->isEnabled());
  MergeInWindow(W, Q);
  EXPECT_TRUE(W.CopyButton()->isEnabled());
  EXPECT_TRUE(W.SaveButton()->isEnabled());
}

TEST(SaveAs, ANameWithoutExtensionGetsTheChosenFiltersExtension) {
  struct Case {
    std::string File;
    QString Filter;
    std::string Expected;
  };
  const std::vector<Case> Cases = {
      {"/p/result", "PNG image (*.png)", "/p/result.png"},
      {"/p/result", "JPEG image (*.jpg)", "/p/result.jpg"},
      {"/p/result.tif", "PNG image (*.png)", "/p/result.tif"},
      {"/p.d/result", "Bitmap (*.bmp)", "/p.d/result.bmp"},
      {"/p/result", "All files (*)", "/p/result"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(TfrmVEV::WithFilterExtension(C.File, C.Filter), C.Expected) << C.File;
  // One filter per registered format that can be written, each naming its
  // extension; read-only formats are left out.
  const QStringList Filters = TfrmVEV::SaveFilters();
  qsizetype Savable = 0;
  // Counts the formats IsSavableFile accepts by extension; each bool adds 0 or 1.
  for (const TRegisteredGraphic& R : RegisteredGraphics())
    Savable += IsSavableFile("x." + R.Extension);
  EXPECT_EQ(Filters.size(), Savable);
  // At least one registered format is read-only, so the filter list must be shorter than the
  // registry.
  EXPECT_LT(Savable, static_cast<qsizetype>(RegisteredGraphics().size()));
  for (const QString& F : Filters) {
    // Every filter must add some extension to a bare name.
    EXPECT_NE(TfrmVEV::WithFilterExtension("x", F), "x") << F.toStdString();
    EXPECT_FALSE(F.endsWith("(*.psd)") || F.endsWith("(*.eps)")) << F.toStdString();
  }
}

// Through the real file dialog: a name typed without an extension is saved in
// the type of the selected filter.
TEST_F(App, SaveAsThroughTheFileDialogAddsTheFiltersExtension) {
  ChooserQueue Q;
  TfrmVEV W;
  W.show();
  MergeInWindow(W, Q);
  const std::string Typed = (TestDir() / "typed name").string();
  ModalAnswerer Answer;
  QString Selected;
  Answer.OnFileDialog = [&](QFileDialog& Dialog) {
    // Read before the change: the dark file is a PNG, so PNG is expected to be preselected.
    Selected = Dialog.selectedNameFilter();  // the dark file's type first
    for (const QString& F : Dialog.nameFilters())
      if (F.endsWith("(*.bmp)")) Dialog.selectNameFilter(F);
    // Typed into the name field, as a user does; selectFile() would race the
    // dialog's background listing of the folder, which may still rewrite it.
    auto* Name = Dialog.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(Name, nullptr);
    Name->setText(QString::fromStdString(Typed));
    static_cast<QDialog&>(Dialog).accept();  // as the Save button does
  };
  QTest::mouseClick(W.SaveButton(), Qt::LeftButton);
  EXPECT_TRUE(Selected.endsWith("(*.png)")) << Selected.toStdString();
  // No message box may appear; the front text is printed only on failure, when the list is not
  // empty.
  EXPECT_TRUE(Answer.Texts.empty()) << Answer.Texts.front().toStdString();
  ASSERT_TRUE(fs::exists(Typed + ".bmp"));
  std::ifstream In(Typed + ".bmp", std::ios::binary);
  char Signature[2] = {};
  In.read(Signature, 2);
  // A BMP file begins with the two bytes BM, so the bmp filter chose the format as well as the
  // extension.
  EXPECT_EQ(std::string(Signature, 2), "BM");
}

TEST_F(App, TheStatusBarFollowsTheBottomEdgeAndTheButtonsStayInSight) {
  TfrmVEV W;
  W.show();
  // The status bar is 24 pixels high and spans the bottom edge.
  EXPECT_EQ(W.StatusBar()->geometry(), QRect(0, W.height() - 24, W.width(), 24));
  EXPECT_EQ(W.CopyButton()->geometry(), QRect(8, 528, 153, 25));
  EXPECT_EQ(W.Image()->size(), QSize(638, 478));
  for (const QSize& Size : {QSize(900, 700), QSize(100, 80), QSize(664, 595)}) {
    W.resize(Size);
    QApplication::processEvents();
    SCOPED_TRACE(std::to_string(Size.width()) + " x " + std::to_string(Size.height()));
    EXPECT_EQ(W.StatusBar()->geometry(), QRect(0, W.height() - 24, W.width(), 24));
    // At every size, even 100 x 80, the three buttons must lie inside the window and above the
    // status bar.
    for (QPushButton* B : {W.VevButton(), W.CopyButton(), W.SaveButton()}) {
      EXPECT_TRUE(W.rect().contains(B->geometry())) << B->text().toStdString();
      EXPECT_LE(B->geometry().bottom(), W.StatusBar()->geometry().top());
    }
    // The view keeps at least 200 x 100 however small the window gets.
    EXPECT_GE(W.Image()->width(), 200);
    EXPECT_GE(W.Image()->height(), 100);
  }
  // The last size in the list is expected to bring the view back to 638 x 478.
  EXPECT_EQ(W.Image()->size(), QSize(638, 478));
}

TEST_F(App, AboutVevOpensTheInstalledReadmeOrTellsTheVersion) {
  // The layout of an installed program.
  const fs::path Prefix = TestDir() / "prefix";
  fs::create_directories(Prefix / "bin");
  // The argument is a program folder ending in a slash. The README is looked up as
  // share/doc/vev/README.md beside that folder, and "" comes back when it is absent or when the
  // folder is "".
  EXPECT_EQ(TfrmVEV::InstalledReadme((Prefix / "bin").string() + "/"), "");
  fs::create_directories(Prefix / "share" / "doc" / "vev");
  WriteText("prefix/share/doc/vev/README.md", "# VEV\n");
  EXPECT_EQ(TfrmVEV::InstalledReadme((Prefix / "bin").string() + "/"),
            (Prefix / "share" / "doc" / "vev" / "README.md").string());
  EXPECT_EQ(TfrmVEV::InstalledReadme(""), "");

  // The tests run from the build tree, where no README is installed: the
  // link shows an About box with the version.
  std::vector<std::string> Opened;
  // Intercepts document opening, so the test can see whether a README would have been opened.
  TfrmVEV::SetDocumentOpener([&](const std::string& F) {
    Opened.push_back(F);
    return true;
  });
  TfrmVEV W;
  W.show();
  ModalAnswerer Boxes;
  // Emitting the link signal directly stands in for a click on the status bar's about link; with
  // no README installed, the About box appears instead, and the ModalAnswerer closes it.
  emit W.StatusBar()->linkActivated("about:vev");
  TfrmVEV::SetDocumentOpener(nullptr);
  EXPECT_TRUE(Opened.empty());
  ASSERT_EQ(Boxes.Texts.size(), 1u);
  EXPECT_TRUE(Boxes.Texts[0].contains("Version 0.1.0")) << Boxes.Texts[0].toStdString();
  EXPECT_TRUE(Boxes.Texts[0].contains("Dizozor Uzure Zodazovi Vavazi"))
      << Boxes.Texts[0].toStdString();
}

// Qt appends an application display name to every window caption; the
// program's title is its name, so the captions stay as they are.
TEST(ApplicationTitle, IsTheProgramsNameAndNoDisplayName) {
  // The application name is saved first and restored at the end, so later tests see the name they
  // started with.
  const QString OldName = QCoreApplication::applicationName();
  SetApplicationTitle("Rediriv Aridi Zavere");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Rediriv Aridi Zavere");
  QCoreApplication::setApplicationName("probe");
  // Qt's display name falls back to the application name when no display name is set, so following
  // the new name shows that SetApplicationTitle did not set one.
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
  QCoreApplication::setApplicationName(OldName);
}

// What exiftool reads of one tag, "" when it is missing or not installed.
std::string ExiftoolTag(const std::string& File, const std::string& Tag) {
  // -n gives numeric values and -s3 gives the bare value. Errors go to /dev/null, and CommandLine
  // strips the trailing line break, so a missing tag or a missing program both give "".
  return test::CommandLine("exiftool -n -s3 -" + Tag + " '" + File + "' 2>/dev/null");
}

TEST_F(App, SaveAsKeepsTheDarkPhotosMetadata) {
  // Skips on a machine without exiftool and fails under CI, through VEV_REQUIRE_PEER.
  VEV_REQUIRE_PEER(std::system("exiftool -ver >/dev/null 2>&1") == 0, "exiftool");
  const std::string Camera = (TestDir() / "camera dark.jpg").string();
  // Copied first, so that the dialog and the save work on a copy in the test folder.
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
  // The model, date, keywords and width are expected to come from the dark camera photo, not from
  // the generated light file.
  EXPECT_EQ(ExiftoolTag(Saved, "EXIF:Model"), "Canon EOS 5D Mark II");
  EXPECT_EQ(ExiftoolTag(Saved, "EXIF:DateTimeOriginal"), "2021:06:01 10:20:30");
  EXPECT_EQ(ExiftoolTag(Saved, "IPTC:Keywords"), "sun, sea, sky");
  EXPECT_EQ(ExiftoolTag(Saved, "ExifImageWidth"), "16");
}

TEST(ImageView, ScalesDownLargePicturesAndCentresSmallOnes) {
  TImageView View;
  View.resize(638, 478);
  View.SetImage(QImage(2000, 1000, QImage::Format_RGB32));
  // 2000 x 1000 scaled to 638 wide gives 638 / 2000 = 0.319, so the picture is 319 high; (478 -
  // 319) / 2 = 79.5 puts its top at 79.
  EXPECT_EQ(View.PictureRect(), QRect(0, 79, 638, 319));
  View.SetImage(QImage(100, 50, QImage::Format_RGB32));
  // A smaller picture keeps its size and is centred: (638 - 100) / 2 = 269 and (478 - 50) / 2 =
  // 214.
  EXPECT_EQ(View.PictureRect(), QRect(269, 214, 100, 50));
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication Application(argc, argv);
  // Lives until the tests have run, so every test runs under it.
  const TProgramUnits Units;
  InstallQtPlatform();
  const int Code = RUN_ALL_TESTS();
  std::error_code Ignored;
  // The error_code form keeps a failed cleanup from throwing, so the tests' exit code is still
  // returned.
  fs::remove_all(TestDir(), Ignored);
  return Code;
}
