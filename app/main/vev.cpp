// VEV: the program. The units start in dependency order, then the main window
// runs until it is closed, then the units stop in reverse order.
#include <QApplication>
#include <QIcon>

#include "app/MainWindow.h"
#include "app/QtPlatform.h"
#include "effects/EffectProcessor.h"
#include "formats/FormatsLibrary.h"
#include "metadata/item/MetadataLibrary.h"
#include "model/ImageModel.h"
#include "platform/SettingsStore.h"
#include "platform/Translation.h"
#include "raster/RasterLibrary.h"

namespace {

// Errors that reach the event loop are shown in the standard error box, and
// the program goes on.
class TVevApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* Receiver, QEvent* Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (const std::exception& E) {
      vev::ShowErrorBox(QString::fromUtf8(E.what()));
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  vev::InitializeSettingsStore();
  vev::InitializeTranslation();
  vev::InitializeRasterLibrary();
  vev::RegisterFormats();
  vev::InitializeImageModel();
  vev::InitializeMetadata();
  vev::InitializeEffects();

  int Code = 0;
  {
    TVevApplication Application(argc, argv);
    Application.setApplicationDisplayName(vev::Tr("Rediriv Aridi Zavere"));
    Application.setWindowIcon(QIcon::fromTheme("vev"));
    vev::InstallQtPlatform();
    vev::TfrmVEV Window;
    Window.show();
    Code = Application.exec();
  }

  vev::FinalizeEffects();
  vev::FinalizeMetadata();
  vev::FinalizeImageModel();
  vev::FinalizeRasterLibrary();
  vev::FinalizeSettingsStore();
  return Code;
}
