// The program's side of the platform layer: the clipboard, the event pump,
// message boxes and the ask-once dialog on Qt, and conversions between our
// rasters and Qt's images.
#pragma once

#include <QImage>
#include <QString>

#include "platform/Bitmap.h"
#include "raster/DibGraphic.h"

namespace vev {

// Connects the lower layers to Qt: clipboard backend, message pump, warning
// boxes, the ask-once question, the screen's resolution. Call once after the
// application object exists.
void InstallQtPlatform();

// A 24-bit copy of Graphic as a Qt image (empty for an empty graphic).
QImage ToQImage(const TGraphic& Graphic);
// Bitmap := Image as 24 bits.
void FromQImage(const QImage& Image, TBitmap& Bitmap);

// Text through the translation service.
QString Tr(const char* English);

// Shows the message of an error that reached the event loop in the standard error box.
void ShowErrorBox(const QString& Message);

}  // namespace vev
