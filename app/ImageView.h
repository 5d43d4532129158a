// An image view: shows its own copy of a picture centred, scaled down with its
// proportions kept when it is larger than the view, at its natural size
// otherwise. Image files dropped onto it are announced.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace vev {

class TGraphic;

class TImageView : public QWidget {
  Q_OBJECT

 public:
  explicit TImageView(QWidget* Parent = nullptr);

  // The view keeps a copy; an empty graphic clears it.
  void SetPicture(const TGraphic& Graphic);
  void SetImage(const QImage& Image);
  void Clear();
  const QImage& Image() const { return FImage; }
  // The rectangle the picture is drawn into.
  QRect PictureRect() const;

  void SetAcceptFiles(bool Accept);

 signals:
  void FileDropped(const QString& FileName);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  QImage FImage;
};

}  // namespace vev
