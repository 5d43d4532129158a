/*
 * Shows its own copy of a picture centred in the widget, scaled down with proportions kept when it
 * is larger, and lets a local file be dropped on it. SetPicture and Clear both go through
 * SetImage, which stores the image and schedules a repaint; paintEvent then draws into the
 * rectangle PictureRect computes.
 */
#include "app/ImageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "app/QtPlatform.h"

namespace vev {

TImageView::TImageView(QWidget* Parent) : QWidget(Parent) {}

void TImageView::SetPicture(const TGraphic& Graphic) {
  SetImage(ToQImage(Graphic));
}

void TImageView::SetImage(const QImage& Image) {
  FImage = Image;
  update();
}

void TImageView::Clear() {
  SetImage(QImage());
}

void TImageView::SetAcceptFiles(bool Accept) {
  setAcceptDrops(Accept);
}

QRect TImageView::PictureRect() const {
  if (FImage.isNull()) return {};
  QSize Size = FImage.size();
  // Only a picture that is too large is scaled: 1000 x 500 in a 638 x 478 view becomes 638 x 319
  // at (0, 79); 200 x 100 keeps its size at (219, 189).
  if (Size.width() > width() || Size.height() > height()) Size.scale(size(), Qt::KeepAspectRatio);
  return {(width() - Size.width()) / 2, (height() - Size.height()) / 2, Size.width(),
          Size.height()};
}

void TImageView::paintEvent(QPaintEvent*) {
  if (FImage.isNull()) return;
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(PictureRect(), FImage);
}

void TImageView::dragEnterEvent(QDragEnterEvent* Event) {
  // Only the first URL decides, and it must be a local file for the drop to be offered.
  if (Event->mimeData()->hasUrls() && Event->mimeData()->urls().first().isLocalFile())
    Event->acceptProposedAction();
}

void TImageView::dropEvent(QDropEvent* Event) {
  const QList<QUrl> Urls = Event->mimeData()->urls();
  if (Urls.isEmpty() || !Urls.first().isLocalFile()) return;
  Event->acceptProposedAction();
  emit FileDropped(Urls.first().toLocalFile());
}

}  // namespace vev
