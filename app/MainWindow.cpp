#include "app/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <filesystem>

#include "app/ImageView.h"
#include "app/QtPlatform.h"
#include "app/VevDialog.h"
#include "platform/Clipboard.h"
#include "platform/ProgramInfo.h"
#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The status bar links to the README: the installed copy beside the program,
// else the one of the source tree the program was built from.
QString ReadmeLink() {
  const std::filesystem::path Installed =
      std::filesystem::path(ExecutableFolder()) / ".." / "share" / "doc" / "vev" / "README.md";
  const std::filesystem::path Path =
      std::filesystem::exists(Installed) ? Installed : VEV_README_PATH;
  return QUrl::fromLocalFile(
             QString::fromStdString(std::filesystem::weakly_canonical(Path).string()))
      .toString();
}

std::string DefaultSaveChooser(QWidget* Parent, const std::string& Suggested) {
  const QString File =
      QFileDialog::getSaveFileName(Parent, Tr("Save result as"), QString::fromStdString(Suggested),
                                   Tr("Images") + " (" + ImagePatterns() + ")");
  return File.toStdString();
}

TfrmVEV::TSaveChooser& SaveChooser() {
  static TfrmVEV::TSaveChooser Chooser = DefaultSaveChooser;
  return Chooser;
}

}  // namespace

TfrmVEV::TSaveChooser TfrmVEV::SetSaveChooser(TSaveChooser Chooser) {
  TSaveChooser Old = SaveChooser();
  SaveChooser() = Chooser ? std::move(Chooser) : DefaultSaveChooser;
  return Old;
}

TfrmVEV::TfrmVEV(QWidget* Parent)
    : QWidget(Parent),
      FProcessor(std::make_unique<TEffectProcessor>()),
      FResultItem(std::make_unique<TImageItem>()) {
  setWindowTitle(Tr("Dizozor Uzure Zodazovi Vavazi 0.1"));
  // Outer size 672 x 622 at (176, 120): the client area inside a usual frame.
  move(176, 120);
  resize(664, 595);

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
  FStatusBar->setOpenExternalLinks(true);
  FStatusBar->setText(QString("<a href=\"%1\">%2</a>").arg(ReadmeLink(), Tr("About VEV")));

  connect(FButton1, &QPushButton::clicked, this, [this] { Guarded([&] { Button1Click(); }); });
  connect(FButton2, &QPushButton::clicked, this, [this] { Guarded([&] { Button2Click(); }); });
  connect(FSaveButton, &QPushButton::clicked, this, [this] { Guarded([&] { SaveAsClick(); }); });
}

TfrmVEV::~TfrmVEV() {
  FProcessor.reset();
  FResultItem.reset();
}

void TfrmVEV::Button1Click() {
  // The dialog lives for this one click, also when an error passes.
  auto Dialog = std::make_unique<TdlgDynamicRange>(this);
  Dialog->SetVEVMethod(0);
  if (OnDialogShown) {
    TdlgDynamicRange* D = Dialog.get();
    QMetaObject::invokeMethod(
        D, [this, D] { OnDialogShown(*D); }, Qt::QueuedConnection);
  }
  if (Dialog->exec() != 1) return;
  TWaitCursor Wait;
  FProcessor->DynamicRange(*FResultItem, Dialog->DarkItem(), Dialog->LightItem(),
                           static_cast<uint8_t>(Dialog->VEVValue()),
                           static_cast<uint8_t>(Dialog->VEVMethod()));
  FDarkFileName = Dialog->DarkItem().FileName();
  FImage1->SetPicture(*FResultItem->Graphic());
  FImage1->repaint();
}

void TfrmVEV::Button2Click() {
  TClipboard& Board = Clipboard();
  Board.Open();
  try {
    Board.Assign(FResultItem->Graphic());
  } catch (...) {
    Board.Close();
    throw;
  }
  Board.Close();
}

void TfrmVEV::SaveAsClick() {
  if (FResultItem->Graphic()->IsEmpty()) return;
  std::string Suggested = "vev-result.jpg";
  if (!FDarkFileName.empty()) {
    const std::filesystem::path Dark(FDarkFileName);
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
