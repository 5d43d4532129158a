// The program's main window: a button opens the VEV dialog, OK runs the VEV
// operation on the full-size versions and shows the result; the result can be
// copied to the clipboard and saved.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"

class QFrame;
class QLabel;
class QPushButton;

namespace vev {

class TImageView;
class TdlgDynamicRange;

class TfrmVEV : public QWidget {
  Q_OBJECT

 public:
  // Asks where to save the result; empty when cancelled. Tests install their own.
  using TSaveChooser = std::function<std::string(QWidget* Parent, const std::string& Suggested)>;
  static TSaveChooser SetSaveChooser(TSaveChooser Chooser);
  // Called with the dialog before it is shown modally (tests drive it from here).
  std::function<void(TdlgDynamicRange& Dialog)> OnDialogShown;

  explicit TfrmVEV(QWidget* Parent = nullptr);
  ~TfrmVEV() override;

  TImageItem& ResultItem() { return *FResultItem; }
  TImageView* Image() const { return FImage1; }
  QPushButton* VevButton() const { return FButton1; }
  QPushButton* CopyButton() const { return FButton2; }
  QPushButton* SaveButton() const { return FSaveButton; }
  QLabel* StatusBar() const { return FStatusBar; }

  // The handlers of the buttons.
  void Button1Click();
  void Button2Click();
  void SaveAsClick();

 private:
  std::unique_ptr<TEffectProcessor> FProcessor;
  std::unique_ptr<TImageItem> FResultItem;
  std::string FDarkFileName;  // the file the last result's dark version came from

  QPushButton* FButton1 = nullptr;
  QPushButton* FButton2 = nullptr;
  QPushButton* FSaveButton = nullptr;
  QFrame* FPanel1 = nullptr;
  TImageView* FImage1 = nullptr;
  QLabel* FStatusBar = nullptr;
};

}  // namespace vev
