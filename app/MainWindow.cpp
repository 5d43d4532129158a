/*
 * Builds the main window with controls at fixed positions and runs the VEV operation. The VEV
 * button opens the dialog modally; on OK the processor combines the dialog's dark and light items
 * into FResultItem, which is then shown and enables copying and saving. Each button and the
 * status-bar link run their handler through Guarded, so an error becomes a message box instead of
 * leaving the event loop. The save chooser and the document opener are function-local statics that
 * SetSaveChooser and SetDocumentOpener replace, each returning the function it replaced.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QUrl>
#include <filesystem>

#include "app/ImageView.h"
#include "app/QtPlatform.h"
#include "app/VevDialog.h"
#include "model/ImageModelGlobals.h"
#include "platform/Clipboard.h"
#include "platform/ProgramInfo.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The filter of the suggested file's type selected, so that a name typed
// without an extension gets that type.
std::string DefaultSaveChooser(QWidget* Parent, const std::string& Suggested) {
  QFileDialog Dialog(Parent, Tr("Save result as"), QString::fromStdString(Suggested));
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setAcceptMode(QFileDialog::AcceptSave);
  const QStringList Filters = TfrmVEV::SaveFilters();
  Dialog.setNameFilters(Filters);
  // For "photo-vev.JPG" the pattern is "(*.jpg)", which selects a filter such as "JPEG image
  // (*.jpg)"; when several filters end with it the last one wins, and with none the dialog keeps
  // its first filter.
  const QString Pattern = "(*" + QString::fromStdString(ExtractFileExt(Suggested)).toLower() + ")";
  for (const QString& Filter : Filters)
    if (Filter.endsWith(Pattern)) Dialog.selectNameFilter(Filter);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return TfrmVEV::WithFilterExtension(Dialog.selectedFiles().first().toStdString(),
                                      Dialog.selectedNameFilter());
}

bool DefaultDocumentOpener(const std::string& File) {
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(File)));
}

TfrmVEV::TDocumentOpener& DocumentOpener() {
  // One opener for the whole program, created on first use.
  static TfrmVEV::TDocumentOpener Opener = DefaultDocumentOpener;
  return Opener;
}

// The client area the window is designed for, and the smallest in which every
// control still shows.
constexpr int kDesignWidth = 664, kDesignHeight = 595;
constexpr int kMinimumWidth = 320, kMinimumHeight = 240;

TfrmVEV::TSaveChooser& SaveChooser() {
  static TfrmVEV::TSaveChooser Chooser = DefaultSaveChooser;
  return Chooser;
}

}  // namespace

TfrmVEV::TSaveChooser TfrmVEV::SetSaveChooser(TSaveChooser Chooser) {
  TSaveChooser Old = SaveChooser();
  // An empty function puts the default back, so a test can always reinstall the returned old
  // chooser afterwards.
  SaveChooser() = Chooser ? std::move(Chooser) : DefaultSaveChooser;
  return Old;
}

TfrmVEV::TDocumentOpener TfrmVEV::SetDocumentOpener(TDocumentOpener Opener) {
  TDocumentOpener Old = DocumentOpener();
  DocumentOpener() = Opener ? std::move(Opener) : DefaultDocumentOpener;
  return Old;
}

// Each registered format is tested by asking whether a dummy name "x." plus its extension is
// savable; the pattern's lower-cased extension is what DefaultSaveChooser matches against.
QStringList TfrmVEV::SaveFilters() {
  QStringList Filters;
  // Formats that are only read (EPS previews, PSD, PSP, RAW ...) are not offered.
  for (const TRegisteredGraphic& R : RegisteredGraphics())
    if (IsSavableFile("x." + R.Extension))
      Filters << QString::fromStdString(R.Description) + " (*." +
                     QString::fromStdString(R.Extension).toLower() + ")";
  return Filters;
}

std::string TfrmVEV::WithFilterExtension(const std::string& File, const QString& Filter) {
  // Only the file-name part is checked, so a dot in a folder name such as "/a.b/out" does not
  // count as an extension.
  if (!ExtractFileExt(std::filesystem::path(File).filename().string()).empty()) return File;
  // The capture is the first extension after "(*": ".jpg" for "(*.jpg *.jpeg)"; "All files (*)"
  // has none and File comes back unchanged.
  const QRegularExpressionMatch Match = QRegularExpression(R"(\(\*(\.[^ )*]+))").match(Filter);
  return Match.hasMatch() ? File + Match.captured(1).toStdString() : File;
}

std::string TfrmVEV::InstalledReadme(const std::string& ProgramFolder) {
  const std::filesystem::path Readme =
      std::filesystem::path(ProgramFolder) / ".." / "share" / "doc" / "vev" / "README.md";
  // The error_code overloads keep a missing or unreadable path from throwing; is_regular_file then
  // reports false and the result is empty.
  std::error_code Ec;
  if (ProgramFolder.empty() || !std::filesystem::is_regular_file(Readme, Ec)) return {};
  // For "/usr/bin" this gives "/usr/share/doc/vev/README.md", with the ".." resolved.
  return std::filesystem::weakly_canonical(Readme, Ec).string();
}

TfrmVEV::TfrmVEV(QWidget* Parent)
    : QWidget(Parent),
      FProcessor(std::make_unique<TEffectProcessor>()),
      FResultItem(std::make_unique<TImageItem>()) {
  setWindowTitle(Tr("Dizozor Uzure Zodazovi Vavazi 0.1"));
  // Outer size 672 x 622 at (176, 120): the client area inside a usual frame.
  move(176, 120);
  // The client area is sized, not the frame; at 664 x 595 resizeEvent's formulas give back exactly
  // the positions set below.
  resize(kDesignWidth, kDesignHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);

  FButton1 = new QPushButton(Tr("VEV"), this);
  FButton1->setGeometry(8, 8, 75, 25);
  FPanel1 = new QFrame(this);
  FPanel1->setGeometry(8, 40, 642, 482);
  FPanel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FPanel1->setLineWidth(2);
  FImage1 = new TImageView(FPanel1);
  FImage1->setGeometry(2, 2, 638, 478);
  FButton2 = new QPushButton(Tr("Copy To Clipboard"), this);
  FButton2->setGeometry(8, 528, 153, 25);
  FSaveButton = new QPushButton(Tr("Save As..."), this);
  FSaveButton->setGeometry(169, 528, 100, 25);

  FStatusBar = new QLabel(this);
  FStatusBar->setGeometry(0, height() - 24, width(), 24);
  FStatusBar->setFrameStyle(QFrame::Panel | QFrame::Raised);
  FStatusBar->setAlignment(Qt::AlignCenter);
  FStatusBar->setTextFormat(Qt::RichText);
  // The link target is never opened; activating the link only runs AboutClick.
  FStatusBar->setText(QString("<a href=\"about:vev\">%1</a>").arg(Tr("About VEV")));
  connect(FStatusBar, &QLabel::linkActivated, this, [this] { Guarded([&] { AboutClick(); }); });

  connect(FButton1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(FButton2, &QPushButton::clicked, this, [this] { Guarded([&] { Button2Click(); }); });
  connect(FSaveButton, &QPushButton::clicked, this, [this] { Guarded([&] { SaveAsClick(); }); });
  // There is no result yet, so copying and saving start disabled.
  UpdateButtons();
}

// The panel takes what the window gives beyond its smallest size; the buttons
// stay below it and the status bar on the bottom edge.
void TfrmVEV::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  const int W = width(), H = height();
  // At the design size 664 x 595 the panel gets 642 x 482 and the lower buttons y = 528, as in the
  // constructor; at the minimum 320 x 240 the panel is 298 x 127.
  FPanel1->setGeometry(8, 40, W - 22, H - 113);
  FImage1->setGeometry(2, 2, FPanel1->width() - 4, FPanel1->height() - 4);
  FButton2->move(8, H - 67);
  FSaveButton->move(169, H - 67);
  FStatusBar->setGeometry(0, H - 24, W, 24);
}

// Copying and saving need a result.
void TfrmVEV::UpdateButtons() {
  const bool HasResult = !FResultItem->Graphic()->IsEmpty();
  FButton2->setEnabled(HasResult);
  FSaveButton->setEnabled(HasResult);
}

void TfrmVEV::ShowResult() {
  FImage1->SetPicture(*FResultItem->Graphic());
  // repaint paints at once instead of queueing, so the result is on screen before the handler
  // returns.
  FImage1->repaint();
  UpdateButtons();
}

void TfrmVEV::AboutClick() {
  const std::string Readme = InstalledReadme(ExecutableFolder());
  // The About box is the fallback both when no README is installed and when the opener reports
  // failure.
  if (!Readme.empty() && DocumentOpener()(Readme)) return;
  // A non-empty VersionText wins over the built-in VEV_VERSION.
  const std::string Version = VersionText().empty() ? VEV_VERSION : VersionText();
  QMessageBox::about(this, Tr("About VEV"),
                     windowTitle() + "\n" + Tr("Version %1").arg(QString::fromStdString(Version)));
}

TfrmVEV::~TfrmVEV() {
  // The processor is released explicitly before the result item; members alone would go in reverse
  // declaration order, result item first.
  FProcessor.reset();
  FResultItem.reset();
}

void TfrmVEV::Button1Click() {
  // The dialog lives for this one click, also when an error passes.
  auto Dialog = std::make_unique<TdlgDynamicRange>(this);
  // Method 0 is the first combo entry, so each run starts on it regardless of the last choice.
  Dialog->SetVEVMethod(0);
  if (OnDialogShown) {
    TdlgDynamicRange* D = Dialog.get();
    // Queued, the callback runs only once exec() has started the dialog's event loop, so it finds
    // the dialog already shown.
    QMetaObject::invokeMethod(
        D, [this, D] { OnDialogShown(*D); }, Qt::QueuedConnection);
  }
  // OK ends the dialog with done(1), Cancel and closing with done(2); anything but 1 leaves the
  // result as it was.
  if (Dialog->exec() != 1) return;
  TWaitCursor Wait;
  // The slider's range 0 to 220 and the three method indices all fit in uint8_t.
  FProcessor->DynamicRange(*FResultItem, Dialog->DarkItem(), Dialog->LightItem(),
                           static_cast<uint8_t>(Dialog->VEVValue()),
                           static_cast<uint8_t>(Dialog->VEVMethod()));
  // Kept for the name suggested when saving.
  FDarkFileName = Dialog->DarkItem().FileName();
  ShowResult();
}

void TfrmVEV::Button2Click() {
  TClipboard& Board = Clipboard();
  Board.Open();
  try {
    Board.Assign(FResultItem->Graphic());
  } catch (...) {
    // The clipboard is closed on both paths; an exception from Assign is passed on after closing
    // and shown by Guarded.
    Board.Close();
    throw;
  }
  Board.Close();
}

void TfrmVEV::SaveAsClick() {
  // The button is disabled without a result; this check also covers a direct call.
  if (FResultItem->Graphic()->IsEmpty()) return;
  std::string Suggested = "vev-result.jpg";
  if (!FDarkFileName.empty()) {
    const std::filesystem::path Dark(FDarkFileName);
    // "/p/dark.tif" becomes "/p/dark-vev.tif"; without a dark file the fixed name "vev-result.jpg"
    // is offered.
    Suggested =
        (Dark.parent_path() / (Dark.stem().string() + "-vev" + Dark.extension().string())).string();
  }
  const std::string File = SaveChooser()(this, Suggested);
  if (File.empty()) return;
  TWaitCursor Wait;
  TImageItem::SaveGraphic(*FResultItem->Graphic(), FDarkFileName, TTiffCompression::tcLZW, false, 0,
                          -1, true, true, File);
}

}  // namespace vev
