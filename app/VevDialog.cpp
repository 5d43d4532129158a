/*
 * Runs the modal VEV dialog: the user loads a dark and a light version, may darken or lighten
 * them, picks a value and method, and watches a reduced preview of the combination. Full-size
 * versions live in FDarkItem and FLightItem; their reduced copies are made lazily by
 * RefreshPreview and released whenever the full-size item changes, so they are rebuilt on the next
 * refresh. Slider and method changes restart a 100 ms single-shot timer, so the preview is
 * recomputed once after the last change. The caller reads the items and settings after exec()
 * returns 1.
 */
#include "app/VevDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <filesystem>
#include <vector>

#include "app/ImageView.h"
#include "app/QtPlatform.h"
#include "app/SectionPanel.h"
#include "app/VersionFile.h"
#include "platform/SettingsStore.h"
#include "platform/Warnings.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The four section glyphs, drawn here: load (an arrow into a tray), single
// version (one frame split in two), darken (a dark disc), lighten (a sun).
QIcon Glyph(int Index) {
  // Each glyph is drawn on a 16 x 16 transparent pixmap; every index from 3 up gets the sun.
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Qt::transparent);
  QPainter P(&Pixmap);
  P.setRenderHint(QPainter::Antialiasing);
  switch (Index) {
    case 0:
      P.setPen(QPen(QColor(40, 90, 160), 1.6));
      P.drawLine(8, 2, 8, 10);
      P.drawLine(4, 7, 8, 11);
      P.drawLine(12, 7, 8, 11);
      P.drawLine(2, 11, 2, 14);
      P.drawLine(2, 14, 14, 14);
      P.drawLine(14, 14, 14, 11);
      break;
    case 1:
      P.setPen(QPen(QColor(60, 60, 60), 1.2));
      P.setBrush(QColor(90, 90, 90));
      P.drawRect(QRectF(2.5, 3.5, 5.5, 9));
      P.setBrush(QColor(235, 235, 235));
      P.drawRect(QRectF(8, 3.5, 5.5, 9));
      break;
    case 2:
      P.setPen(Qt::NoPen);
      P.setBrush(QColor(50, 50, 70));
      P.drawEllipse(QRectF(2.5, 2.5, 11, 11));
      break;
    default:
      P.setPen(QPen(QColor(225, 160, 20), 1.4));
      for (int A = 0; A < 8; ++A) {
        P.save();
        P.translate(8, 8);
        P.rotate(A * 45);
        P.drawLine(QPointF(0, 5), QPointF(0, 7.5));
        P.restore();
      }
      P.setBrush(QColor(250, 200, 40));
      P.drawEllipse(QRectF(4.5, 4.5, 7, 7));
      break;
  }
  return QIcon(Pixmap);
}

// "Images (*.jpg *.png ...)" from the registered formats.
QString ImageFilter() {
  // The second filter, all files, lets a file with an unregistered extension be picked anyway.
  return Tr("Images") + " (" + ImagePatterns() + ");;" + Tr("All files") + " (*)";
}

// The file dialog with a picture preview beside the file list.
std::string DefaultFileChooser(QWidget* Parent, const QString& Title, const QString& Folder) {
  QFileDialog Dialog(Parent, Title, Folder, ImageFilter());
  Dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  Dialog.setFileMode(QFileDialog::ExistingFile);
  // The label is a child of the dialog and goes with it.
  auto* Preview = new QLabel(&Dialog);
  Preview->setFixedSize(200, 160);
  Preview->setAlignment(Qt::AlignCenter);
  Preview->setFrameShape(QFrame::StyledPanel);
  // The preview is added only when the non-native dialog's layout is a grid; it takes a new column
  // spanning every row.
  if (auto* Grid = qobject_cast<QGridLayout*>(Dialog.layout()))
    Grid->addWidget(Preview, 0, Grid->columnCount(), Grid->rowCount(), 1);
  QObject::connect(&Dialog, &QFileDialog::currentChanged, Preview, [Preview](const QString& Path) {
    Preview->clear();
    // Folders and files without a registered graphic class get an empty preview instead of a load
    // attempt.
    if (!std::filesystem::is_regular_file(Path.toStdString()) ||
        !GetDibGraphicClass(Path.toStdString()))
      return;
    try {
      const TWarningCollector Quiet;  // a damaged file is told about when it is chosen
      auto Graphic = CreateDibGraphic(Path.toStdString());
      Graphic->LoadFromFile(Path.toStdString());
      Preview->setPixmap(QPixmap::fromImage(ToQImage(*Graphic).scaled(
          Preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    } catch (const std::exception&) {
      Preview->setText(Tr("No preview"));
    }
  });
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return {};
  return Dialog.selectedFiles().first().toStdString();
}

TdlgDynamicRange::TFileChooser& FileChooser() {
  static TdlgDynamicRange::TFileChooser Chooser = DefaultFileChooser;
  return Chooser;
}

QFrame* ImagePanel(QWidget* Parent, int X, int Y, TImageView*& View) {
  auto* Panel = new QFrame(Parent);
  // The 2-pixel border leaves the inner view 298 x 223, which the constructor also takes as the
  // preview reduction size.
  Panel->setGeometry(X, Y, 302, 227);
  Panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel->setLineWidth(2);
  View = new TImageView(Panel);
  View->setGeometry(2, 2, 298, 223);
  return Panel;
}

// Tells the user why File cannot be used as a version.
void TellUnusable(const std::string& File, const std::string& Problem) {
  ShowWarning(Tr("Picture not loaded").toStdString(),
              Tr("\"%1\" cannot be used: %2")
                  .arg(QString::fromStdString(File), QString::fromStdString(Problem))
                  .toStdString());
}

// The file read under the wait cursor; without an item when it cannot be used,
// after the user has been told which file and why.
TVersionFile ReadUsableVersion(const std::string& File) {
  TVersionFile Version;
  {
    TWaitCursor Wait;
    // The wait cursor ends with this block, so a warning about an unusable file appears with the
    // normal cursor.
    Version = ReadVersionFile(File);
  }
  if (!Version.Item) TellUnusable(File, Version.Problem);
  return Version;
}

// Tells the user that File was read only in part.
void TellDamaged(const std::string& File, const std::vector<std::string>& Warnings) {
  // An undamaged file produces no message.
  if (Warnings.empty()) return;
  QStringList Texts;
  for (const std::string& W : Warnings) Texts << QString::fromStdString(W);
  ShowWarning(Tr("Damaged picture").toStdString(),
              Tr("\"%1\" is damaged or incomplete (%2). The parts that could not be read are "
                 "missing from the picture.")
                  .arg(QString::fromStdString(File), Texts.join("; "))
                  .toStdString());
}

// The settings section and name under which the last chosen folder is kept.
const char* const kLastFolderSection = "VEV";
const char* const kLastFolderName = "LastFolder";

}  // namespace

TdlgDynamicRange::TFileChooser TdlgDynamicRange::SetFileChooser(TFileChooser Chooser) {
  TFileChooser Old = FileChooser();
  // An empty function restores the default chooser; the one replaced is returned so a test can put
  // it back.
  FileChooser() = Chooser ? std::move(Chooser) : DefaultFileChooser;
  return Old;
}

TdlgDynamicRange::TdlgDynamicRange(QWidget* Parent)
    : QDialog(Parent),
      FDarkItem(std::make_unique<TImageItem>()),
      FLightItem(std::make_unique<TImageItem>()),
      FDarkPreviewItem(std::make_unique<TImageItem>()),
      FLightPreviewItem(std::make_unique<TImageItem>()),
      FPreviewItem(std::make_unique<TImageItem>()) {
  setWindowTitle(Tr("Dizozor Uzure Zodazovi Vavazi (VEV)"));
  // Fixed size, because every child control is placed at absolute coordinates.
  setFixedSize(860, 528);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);

  FLabel1 = new QLabel(Tr("Dark Image Version (highlights)"), this);
  FLabel1->move(246, 5);
  FLabel2 = new QLabel(Tr("Light Image Version (shadows)"), this);
  FLabel2->move(553, 5);

  FPnlButtons = new QWidget(this);
  FPnlButtons->setGeometry(0, height() - 33, width(), 33);
  FOKBtn = new QPushButton(Tr("OK"), FPnlButtons);
  FOKBtn->setGeometry(698, 4, 75, 25);
  FOKBtn->setDefault(true);
  FCancelBtn = new QPushButton(Tr("Cancel"), FPnlButtons);
  FCancelBtn->setGeometry(778, 4, 75, 25);
  // The codes 1 and 2 are the exec() results the caller tests.
  connect(FOKBtn, &QPushButton::clicked, this, [this] { done(1); });
  connect(FCancelBtn, &QPushButton::clicked, this, [this] { done(2); });

  FPnlDarkImage = ImagePanel(this, 246, 21, FImgDark);
  FPnlLightImage = ImagePanel(this, 553, 21, FImgLight);
  FPnlPreview = ImagePanel(this, 400, 258, FImgPreview);
  // Dropping a file on either view loads it as that version, through the same LoadVersion path as
  // the menu items.
  FImgDark->SetAcceptFiles(true);
  FImgLight->SetAcceptFiles(true);
  connect(FImgDark, &TImageView::FileDropped, this,
          [this](const QString& F) { Guarded([&] { LoadVersion(true, F.toStdString()); }); });
  connect(FImgLight, &TImageView::FileDropped, this,
          [this](const QString& F) { Guarded([&] { LoadVersion(false, F.toStdString()); }); });

  FPnlSettings = new TSectionPanel(this);
  FPnlSettings->setGeometry(0, 0, 241, height() - 33);
  // The sections are added in a fixed order; the sec and itm constants used below must match the
  // indices AddSection and AddItem return here.
  FPnlSettings->AddSection(Tr("Untitled"), false, 5);
  FPnlSettings->AddSection(Tr("  Loading"));
  FPnlSettings->AddItem(secLoading, Tr("1. Select Dark Image Version"), Glyph(0));
  FPnlSettings->AddItem(secLoading, Tr("2. Select Light Image Version"), Glyph(0));
  // A disabled blank item leaves a gap in the list and still takes an item index.
  FPnlSettings->AddItem(secLoading, " ", QIcon(), false);
  FPnlSettings->AddItem(secLoading, Tr("Use Single Version"), Glyph(1));
  FPnlSettings->AddSection(Tr("Customize"));
  FPnlSettings->AddItem(secCustomize, Tr("Darken Dark Version"), Glyph(2));
  FPnlSettings->AddItem(secCustomize, Tr("Lighten Light Version"), Glyph(3));
  FPnlSettings->AddSection(Tr("  Settings"));
  // The settings area starts below the three sections above (5 + 22 + 4 * 20 +
  // 22 + 2 * 20 + 22 = 191 pixels); its controls keep their places in the panel.
  constexpr int AreaTop = 191;
  QWidget* Area = FPnlSettings->SectionArea(secSettings, 120);
  FLblValue = new QLabel(Tr("Value"), Area);
  FLblValue->move(11, 205 - AreaTop);
  FTbPosition = new QSlider(Qt::Horizontal, Area);
  FTbPosition->setGeometry(8, 219 - AreaTop, 210, 38);
  // The slider runs 0 to 220 and starts at 64; VEVValue hands its value on as the operation's
  // uint8_t value.
  FTbPosition->setRange(0, 220);
  FTbPosition->setValue(64);
  FTbPosition->setSingleStep(1);
  FTbPosition->setPageStep(10);
  FTbPosition->setTickPosition(QSlider::TicksBelow);
  FTbPosition->setTickInterval(20);
  FMethod = new QLabel(Tr("Method"), Area);
  FMethod->move(11, 263 - AreaTop);
  FCmbMethod = new QComboBox(Area);
  FCmbMethod->setGeometry(14, 278 - AreaTop, 145, 22);
  // The combo index is the method number: 0 Light, 1 Heavy, 2 None.
  FCmbMethod->addItems({Tr("Light"), Tr("Heavy"), Tr("None")});
  FCmbMethod->setCurrentIndex(0);
  connect(FPnlSettings, &TSectionPanel::ItemClick, this,
          [this](int S, int I) { Guarded([&] { SettingsItemClick(S, I); }); });
  connect(FTbPosition, &QSlider::valueChanged, this, [this] { PositionChange(); });
  connect(FCmbMethod, &QComboBox::currentIndexChanged, this, [this] { PositionChange(); });

  FTimRefresh = new QTimer(this);
  FTimRefresh->setInterval(100);
  // Single-shot at 100 ms: PositionChange restarts it on every change, so sixteen slider steps
  // within 100 ms cause one refresh.
  FTimRefresh->setSingleShot(true);
  connect(FTimRefresh, &QTimer::timeout, this, [this] {
    FTimRefresh->stop();
    Guarded([&] { RefreshPreview(); });
  });

  // The reduced copies fit the views: a landscape version gets the view's
  // width, a portrait or square one its height.
  FPreviewResize.SetWidth(FImgLight->width());
  // The size is taken once from the light view; the dialog's fixed size keeps it valid.
  FPreviewResize.SetHeight(FImgLight->height());
  FPreviewResize.SetProportional(true);
  // Nothing is loaded yet, so OK and the customize items start disabled.
  UpdateActions();
}

TdlgDynamicRange::~TdlgDynamicRange() = default;

int TdlgDynamicRange::VEVValue() const {
  return FTbPosition->value();
}
int TdlgDynamicRange::VEVMethod() const {
  return FCmbMethod->currentIndex();
}
void TdlgDynamicRange::SetVEVMethod(int Method) {
  FCmbMethod->setCurrentIndex(Method);
}

bool TdlgDynamicRange::Loaded(const TImageItem& Item) const {
  // A version counts as loaded once its graphic has pixels, not merely a file name.
  return !Item.Graphic()->IsEmpty();
}

void TdlgDynamicRange::reject() {
  // Escape and the close button end with 2, the same as Cancel.
  done(2);
}

void TdlgDynamicRange::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Each showing redraws both versions and the preview from the items, which may have been filled
  // before exec().
  Guarded([&] { ShowVersions(); });
}

void TdlgDynamicRange::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  if (FPnlSettings) FPnlSettings->setGeometry(0, 0, 241, height() - FPnlButtons->height());
  if (FPnlButtons) FPnlButtons->setGeometry(0, height() - 33, width(), 33);
}

void TdlgDynamicRange::UpdateActions() {
  const bool Dark = Loaded(*FDarkItem), Light = Loaded(*FLightItem);
  FOKBtn->setEnabled(Dark && Light);
  FPnlSettings->SetItemEnabled(secCustomize, itmDarkenDark, Dark);
  FPnlSettings->SetItemEnabled(secCustomize, itmLightenLight, Light);
}

void TdlgDynamicRange::PositionChange() {
  FTbPosition->setToolTip(QString::number(FTbPosition->value()));
  // The value tip pops up only while the dialog is visible, so setting values before showing it
  // displays nothing.
  if (isVisible()) QToolTip::showText(QCursor::pos(), FTbPosition->toolTip(), FTbPosition);
  // The preview follows once, 100 ms after the last change.
  FTimRefresh->stop();
  FTimRefresh->start();
}

void TdlgDynamicRange::ShowVersions() {
  FImgDark->SetPicture(*FDarkItem->Graphic());
  FImgLight->SetPicture(*FLightItem->Graphic());
  UpdateActions();
  RefreshPreview();
}

void TdlgDynamicRange::RefreshPreview() {
  // Without both versions there is nothing to combine, and the preview keeps its last picture.
  if (!Loaded(*FDarkItem) || !Loaded(*FLightItem)) return;
  FImgPreview->update();
  TWaitCursor Wait;
  // An empty reduced copy means its full-size version changed since the last refresh; only then is
  // it copied and reduced again, so slider moves reuse the small copies.
  if (FDarkPreviewItem->Graphic()->IsEmpty()) {
    FDarkPreviewItem->Graphic()->Assign(FDarkItem->Graphic());
    FProcessor.Resize(*FDarkPreviewItem, FPreviewResize);
  }
  if (FLightPreviewItem->Graphic()->IsEmpty()) {
    FLightPreviewItem->Graphic()->Assign(FLightItem->Graphic());
    FProcessor.Resize(*FLightPreviewItem, FPreviewResize);
  }
  // The combination runs on the reduced copies, so its cost follows the view size, not the
  // photo's.
  FProcessor.DynamicRange(*FPreviewItem, *FDarkPreviewItem, *FLightPreviewItem,
                          static_cast<uint8_t>(VEVValue()), static_cast<uint8_t>(VEVMethod()));
  FImgPreview->SetPicture(*FPreviewItem->Graphic());
  ++FPreviewCount;
}

std::string TdlgDynamicRange::ChooseFile(const QString& Title) {
  const TSettingValue Folder = ReadSetting(kLastFolderSection, kLastFolderName, std::string());
  // get_if yields null when the stored setting is not text, and the chooser then starts with an
  // empty folder.
  const std::string* Text = std::get_if<std::string>(&Folder);
  const std::string File =
      FileChooser()(this, Title, QString::fromStdString(Text ? *Text : std::string()));
  // A cancelled choice leaves the remembered folder as it was.
  if (!File.empty())
    WriteSetting(kLastFolderSection, kLastFolderName,
                 std::filesystem::path(File).parent_path().string());
  return File;
}

void TdlgDynamicRange::LoadVersion(bool Dark, const std::string& File) {
  TVersionFile Version = ReadUsableVersion(File);
  // An unusable file leaves the current version and its reduced copy untouched.
  if (!Version.Item) return;
  (Dark ? FDarkItem : FLightItem) = std::move(Version.Item);
  (Dark ? FDarkPreviewItem : FLightPreviewItem)->Graphic()->ReleaseImage();
  ShowVersions();
  // The damage warning follows the shown picture, so the user sees what was read.
  TellDamaged(File, Version.Warnings);
}

// Both versions from one photo: the dark version's file when one is loaded,
// else a file the user picks; the dark one darkened, the light one lightened.
void TdlgDynamicRange::UseSingleVersion() {
  // A loaded dark version's file is read again from disk, so earlier darkening of it is not
  // carried over.
  const bool Ask = !Loaded(*FDarkItem);
  const std::string File = Ask ? ChooseFile(Tr("Select an image")) : FDarkItem->FileName();
  if (File.empty()) return;
  TVersionFile Version = ReadUsableVersion(File);
  if (!Version.Item) return;
  {
    TWaitCursor Wait;
    FDarkItem = std::move(Version.Item);
    // Only a newly chosen file is also opened into the light item; either way its pixels are
    // copied from the freshly read dark version.
    if (Ask) FLightItem->OpenFile(File);
    // Copied before the dark item is darkened, so both versions start from the same picture.
    FLightItem->Graphic()->Assign(FDarkItem->Graphic());
    FDarkPreviewItem->Graphic()->ReleaseImage();
    FLightPreviewItem->Graphic()->ReleaseImage();
    FProcessor.DarkenBackground(*FDarkItem, 100);
    FProcessor.FillFlash(*FLightItem, 100);
    FProcessor.FillFlash(*FLightItem, 100);
    // ShowVersions stays inside the wait cursor's scope because it also recomputes the preview.
    ShowVersions();
  }
  TellDamaged(File, Version.Warnings);
}

void TdlgDynamicRange::SettingsItemClick(int Section, int Item) {
  if (Section == secLoading && (Item == itmSelectDark || Item == itmSelectLight)) {
    const bool Dark = Item == itmSelectDark;
    const std::string File =
        ChooseFile(Dark ? Tr("Select dark image version") : Tr("Select light image version"));
    if (!File.empty()) LoadVersion(Dark, File);
  } else if (Section == secLoading && Item == itmSingleVersion) {
    UseSingleVersion();
  } else if (Section == secCustomize && Item == itmDarkenDark && Loaded(*FDarkItem)) {
    TWaitCursor Wait;
    FProcessor.DarkenBackground(*FDarkItem, 50);
    FDarkPreviewItem->Graphic()->ReleaseImage();
    ShowVersions();
  } else if (Section == secCustomize && Item == itmLightenLight && Loaded(*FLightItem)) {
    TWaitCursor Wait;
    FProcessor.FillFlash(*FLightItem, 50);
    FLightPreviewItem->Graphic()->ReleaseImage();
    ShowVersions();
  }
  // Every click ends by deriving OK and the customize items again from what is loaded.
  UpdateActions();
}

}  // namespace vev
