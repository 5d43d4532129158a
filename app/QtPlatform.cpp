/*
 * Binds the program's platform hooks to Qt and converts between 24-bit bitmaps and QImage.
 * InstallQtPlatform registers the clipboard backend, the event pump, the warning box and the
 * ask-once dialog, and copies the primary screen's resolution, depth and height into the shared
 * Display record; lower layers reach Qt only through these hooks afterwards. ToQImage and
 * FromQImage copy pixel rows one at a time in blue, green, red byte order.
 */
#include "app/QtPlatform.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <cstring>

#include "platform/AskOnce.h"
#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// The system clipboard through Qt: bitmaps go as images.
class TQtClipboard : public TClipboardBackend {
 public:
  // Any image Qt can read from the clipboard counts as a bitmap, whatever format it was placed
  // there in.
  bool HasBitmap() override { return !QGuiApplication::clipboard()->image().isNull(); }
  bool GetBitmap(TBitmap& Bitmap) override {
    const QImage Image = QGuiApplication::clipboard()->image();
    if (Image.isNull()) return false;
    FromQImage(Image, Bitmap);
    return true;
  }
  void SetBitmap(const TBitmap& Bitmap) override {
    QGuiApplication::clipboard()->setImage(ToQImage(Bitmap));
  }
};

}  // namespace

QString Tr(const char* English) {
  return QString::fromStdString(Translate(English));
}

TWaitCursor::TWaitCursor() {
  // Qt stacks override cursors, so nested TWaitCursor scopes each push and pop one level.
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
TWaitCursor::~TWaitCursor() {
  QApplication::restoreOverrideCursor();
}

QString ImagePatterns() {
  QStringList Patterns;
  for (const TRegisteredGraphic& R : RegisteredGraphics())
    Patterns << "*." + QString::fromStdString(R.Extension).toLower();
  // Lower-casing first lets duplicates such as "JPG" and "jpg" from two formats collapse into one
  // pattern.
  Patterns.removeDuplicates();
  return Patterns.join(' ');
}

void SetApplicationTitle(const QString& Title) {
  // The message boxes read applicationDisplayName, which Qt derives from this name while no
  // display name is set.
  QCoreApplication::setApplicationName(Title);
}

void ShowErrorBox(const QString& Message) {
  QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                        Message);
}

QImage ToQImage(const TGraphic& Graphic) {
  if (Graphic.Empty()) return {};
  TBitmap Bitmap;
  const TBitmap* Source = dynamic_cast<const TBitmap*>(&Graphic);
  // Anything that is not already a 24-bit bitmap is converted through Assign into the local copy;
  // a 24-bit bitmap is read in place.
  if (!Source || Source->PixelFormat() != TPixelFormat::pf24bit) {
    Bitmap.Assign(&Graphic);
    Source = &Bitmap;
  }
  QImage Image(Source->Width(), Source->Height(), QImage::Format_BGR888);
  // Rows are copied one at a time because a QImage line is padded to four bytes: a width of 5
  // copies 15 bytes into a 16-byte line.
  const size_t Bytes = static_cast<size_t>(Source->Width()) * 3;
  for (int Y = 0; Y < Source->Height(); ++Y) {
    // Our rows are blue, green, red; Format_BGR888 keeps blue in the first byte.
    std::memcpy(Image.scanLine(Y), Source->ScanLine(Y), Bytes);
  }
  return Image;
}

void FromQImage(const QImage& Image, TBitmap& Bitmap) {
  // Every Qt format is converted first, so each row below is exactly three bytes per pixel.
  const QImage Converted = Image.convertToFormat(QImage::Format_BGR888);
  Bitmap.SetSize(0, 0);
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetSize(Converted.width(), Converted.height());
  const size_t Bytes = static_cast<size_t>(Converted.width()) * 3;
  for (int Y = 0; Y < Converted.height(); ++Y)
    std::memcpy(Bitmap.ScanLine(Y), Converted.constScanLine(Y), Bytes);
}

void InstallQtPlatform() {
  SetClipboardBackend(std::make_unique<TQtClipboard>());
  SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  // Without a primary screen the Display values stay as they were.
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    Display().LogPixelsX = static_cast<int>(Screen->logicalDotsPerInchX());
    Display().LogPixelsY = static_cast<int>(Screen->logicalDotsPerInchY());
    Display().BitsPerPixel = Screen->depth();
    Display().ScreenHeight = Screen->geometry().height();
  }
  SetWarningHandler([](const std::string& Caption, const std::string& Text) {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(Caption),
                         QString::fromStdString(Text));
  });
  SetAskOnceDialog([](TAskOnceQuestion& Question) {
    QMessageBox Box(QApplication::activeWindow());
    Box.setWindowTitle(QString::fromStdString(Question.Caption));
    Box.setText(QString::fromStdString(Question.Text));
    QPushButton* First =
        Box.addButton(QString::fromStdString(Question.Buttons[0]), QMessageBox::AcceptRole);
    Box.addButton(QString::fromStdString(Question.Buttons[1]), QMessageBox::RejectRole);
    QCheckBox DontShow(QString::fromStdString(Question.CheckBoxText));
    DontShow.setChecked(Question.DontShowAgain);
    Box.setCheckBox(&DontShow);
    Box.exec();
    // The check box state is written back whatever ended the box.
    Question.DontShowAgain = DontShow.isChecked();
    // Only the first, accept-role button yields Results[0]; the second button, Escape or closing
    // the box all give Results[1].
    return Box.clickedButton() == First ? Question.Results[0] : Question.Results[1];
  });
}

}  // namespace vev
