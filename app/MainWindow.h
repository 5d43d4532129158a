// The program's main window: a button opens the VEV dialog, OK runs the VEV
// operation on the full-size versions and shows the result; the result can be
// copied to the clipboard and saved.
#pragma once

#include <QStringList>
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
  // Opens a document in the desktop's viewer; false when nothing opened it.
  // Tests install their own.
  using TDocumentOpener = std::function<bool(const std::string& File)>;
  static TDocumentOpener SetDocumentOpener(TDocumentOpener Opener);

  // The file filters of "Save As...": one per registered format.
  static QStringList SaveFilters();
  // File with the extension of Filter ("PNG image (*.png)") added when File
  // has none; File itself otherwise.
  static std::string WithFilterExtension(const std::string& File, const QString& Filter);
  // The README installed for the program in ProgramFolder (its
  // ../share/doc/vev/README.md), empty when there is none.
  static std::string InstalledReadme(const std::string& ProgramFolder);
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
  // The status bar's link: the installed README, or an About box with the
  // version when there is none or nothing opens it.
  void AboutClick();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void ShowResult();
  void UpdateButtons();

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
