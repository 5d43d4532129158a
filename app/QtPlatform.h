// The program's side of the platform layer: the clipboard, the event pump,
// message boxes and the ask-once dialog on Qt, and conversions between our
// rasters and Qt's images.
#pragma once

#include <QImage>
#include <QString>
#include <exception>

#include "platform/Bitmap.h"
#include "raster/DibGraphic.h"

namespace vev {

// Connects the lower layers to Qt: clipboard backend, message pump, warning
// boxes, the ask-once question, the screen's resolution. Call once after the
// application object exists.
void InstallQtPlatform();

// The application's title: the name the desktop shows for the program (its
// window class) and the caption of its message boxes. It is not a display
// name, which Qt would append to every window's caption.
void SetApplicationTitle(const QString& Title);

// A 24-bit copy of Graphic as a Qt image (empty for an empty graphic).
QImage ToQImage(const TGraphic& Graphic);
// Bitmap := Image as 24 bits.
void FromQImage(const QImage& Image, TBitmap& Bitmap);

// Text through the translation service.
QString Tr(const char* English);

// Shows the message of an error that reached the event loop in the standard error box.
void ShowErrorBox(const QString& Message);

// Runs a handler; an error it raises is shown in the standard error box.
template <class F>
void Guarded(F&& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ShowErrorBox(QString::fromUtf8(E.what()));
  }
}

// The hourglass for the duration of a scope, restored in every case.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// "*.bmp *.jpg ..." for every registered format.
QString ImagePatterns();

}  // namespace vev
