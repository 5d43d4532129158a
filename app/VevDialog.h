// The VEV dialog: choose a dark and a light version of one scene (or derive
// both from one photo), darken or lighten them further, set the mask
// threshold and the softening method, and watch a preview computed on
// reduced copies. The main window reads the full-size versions on OK.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"
#include "model/ResizeSettings.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QFrame;

namespace vev {

class TImageView;
class TSectionPanel;

class TdlgDynamicRange : public QDialog {
  Q_OBJECT

 public:
  // Asks the user for an image file: the dialog's title, and the folder to
  // start in; empty when cancelled. Tests install their own.
  using TFileChooser =
      std::function<std::string(QWidget* Parent, const QString& Title, const QString& Folder)>;
  static TFileChooser SetFileChooser(TFileChooser Chooser);

  // Section and item numbers of the section panel.
  enum { secUntitled = 0, secLoading = 1, secCustomize = 2, secSettings = 3 };
  enum { itmSelectDark = 0, itmSelectLight = 1, itmSpacer = 2, itmSingleVersion = 3 };
  enum { itmDarkenDark = 0, itmLightenLight = 1 };

  explicit TdlgDynamicRange(QWidget* Parent = nullptr);
  ~TdlgDynamicRange() override;

  TImageItem& DarkItem() { return *FDarkItem; }
  TImageItem& LightItem() { return *FLightItem; }
  TImageItem& PreviewItem() { return *FPreviewItem; }
  TImageItem& DarkPreviewItem() { return *FDarkPreviewItem; }
  TImageItem& LightPreviewItem() { return *FLightPreviewItem; }
  int VEVValue() const;
  int VEVMethod() const;
  void SetVEVMethod(int Method);

  // The controls, for the window's own code and for tests.
  TSectionPanel* SettingsPanel() const { return FPnlSettings; }
  QSlider* Position() const { return FTbPosition; }
  QComboBox* MethodBox() const { return FCmbMethod; }
  QPushButton* OKButton() const { return FOKBtn; }
  QPushButton* CancelButton() const { return FCancelBtn; }
  TImageView* DarkView() const { return FImgDark; }
  TImageView* LightView() const { return FImgLight; }
  TImageView* PreviewView() const { return FImgPreview; }
  QTimer* RefreshTimer() const { return FTimRefresh; }
  // How often the preview was computed (for tests and diagnostics).
  int PreviewCount() const { return FPreviewCount; }

  // The click on an item of the section panel.
  void SettingsItemClick(int Section, int Item);
  // Loads File as the dark (or light) version, as after choosing it.
  void LoadVersion(bool Dark, const std::string& File);
  void ShowVersions();
  void RefreshPreview();
  // The enabling rules of OK and the customise items.
  void UpdateActions();
  // Escape and the window's close button answer as Cancel does (result 2).
  void reject() override;

 protected:
  void showEvent(QShowEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void PositionChange();
  std::string ChooseFile(const QString& Title);
  void UseSingleVersion();
  bool Loaded(const TImageItem& Item) const;

  std::unique_ptr<TImageItem> FDarkItem, FLightItem, FDarkPreviewItem, FLightPreviewItem,
      FPreviewItem;
  TResizeSettings FPreviewResize;
  TEffectProcessor FProcessor;

  QLabel* FLabel1 = nullptr;
  QLabel* FLabel2 = nullptr;
  QWidget* FPnlButtons = nullptr;
  QPushButton* FOKBtn = nullptr;
  QPushButton* FCancelBtn = nullptr;
  QFrame* FPnlDarkImage = nullptr;
  QFrame* FPnlLightImage = nullptr;
  QFrame* FPnlPreview = nullptr;
  TImageView* FImgDark = nullptr;
  TImageView* FImgLight = nullptr;
  TImageView* FImgPreview = nullptr;
  TSectionPanel* FPnlSettings = nullptr;
  QLabel* FLblValue = nullptr;
  QSlider* FTbPosition = nullptr;
  QLabel* FMethod = nullptr;
  QComboBox* FCmbMethod = nullptr;
  QTimer* FTimRefresh = nullptr;
  int FPreviewCount = 0;
};

}  // namespace vev
