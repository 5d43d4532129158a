/*
 * Keeps the image model's process-wide state in one function-local TGlobals, guarded by the
 * recursive ImageModelLock. Extension tests upper-case a file's extension and search fixed or
 * registry-built lists of dotted names. Before InitializeImageModelGlobals runs, and again after
 * FinalizeImageModelGlobals resets the state, the supported list is rebuilt from the format
 * registry on every call and the profile paths fall back to defaults under ColorProfileFolder.
 * ReadResolution is read from the settings on first use and then cached. The assigning flag is a
 * separate atomic that the lock does not cover.
 */
#include "model/ImageModelGlobals.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>

#include "platform/SettingsStore.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// Initialized chooses between the cached values and the fallbacks; a ReadResolution of -1 means
// the setting has not been read yet.
struct TGlobals {
  bool Initialized = false;
  std::vector<std::string> Supported;
  std::string AdobeProfile, SRGBProfile;
  int ReadResolution = -1;
};

TGlobals& Globals() {
  static TGlobals G;
  return G;
}

std::atomic<bool>& AssigningFlag() {
  static std::atomic<bool> Flag{false};
  return Flag;
}

bool InList(const std::vector<std::string>& List, const std::string& Ext) {
  return std::find(List.begin(), List.end(), Ext) != List.end();
}

std::string UpperExt(const std::string& FileName) {
  return UpperCaseText(ExtractFileExt(FileName));
}

// Builds the dotted upper-case list in registry order and drops repeats, so formats registered as
// "jpg" and "JPG" give a single ".JPG".
std::vector<std::string> ExtensionsFromRegistry() {
  std::vector<std::string> Out;
  for (const TRegisteredGraphic& R : RegisteredGraphics()) {
    const std::string Ext = "." + UpperCaseText(R.Extension);
    if (!InList(Out, Ext)) Out.push_back(Ext);
  }
  return Out;
}

}  // namespace

// Recursive, so code that already holds the lock can still call the locking getters here without
// deadlocking.
std::recursive_mutex& ImageModelLock() {
  static std::recursive_mutex M;
  return M;
}

std::string UpperCaseText(std::string Text) {
  // The cast to unsigned char comes first because std::toupper is undefined for negative char
  // values other than EOF.
  for (char& C : Text) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Text;
}

std::string LowerCaseText(std::string Text) {
  for (char& C : Text) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return Text;
}

std::vector<std::string> SupportedImageExtensions() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  // Returns a copy, so the caller can iterate over it after the lock is released.
  if (Globals().Initialized) return Globals().Supported;
  return ExtensionsFromRegistry();
}

const std::vector<std::string>& CannotSaveExtensions() {
  static const std::vector<std::string> List = {
      ".EPS", ".CRW", ".CR2", ".NEF", ".PEF",      ".RAW",  ".X3F", ".MRW", ".ORF", ".DNG", ".RAF",
      ".DCR", ".PSD", ".PDD", ".PSP", ".PSPIMAGE", ".JFIF", ".RLE", ".DIB", ".SRF", ".STN"};
  return List;
}

const std::vector<std::string>& SidecarExtensions() {
  static const std::vector<std::string> List = {".THM", ".WAV", ".MP3"};
  return List;
}

const std::vector<std::string>& AudioExtensions() {
  static const std::vector<std::string> List = {".MP3", ".WAV", ".MP2"};
  return List;
}

bool IsSupportedImageFile(const std::string& FileName) {
  const std::string Ext = UpperExt(FileName);
  return !Ext.empty() && InList(SupportedImageExtensions(), Ext);
}

bool IsSavableFile(const std::string& FileName) {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  return !InList(CannotSaveExtensions(), UpperExt(FileName));
}

bool IsJpegFile(const std::string& FileName) {
  return InList({".JPG", ".JPEG", ".JPE", ".THM"}, UpperExt(FileName));
}

bool IsTiffFile(const std::string& FileName) {
  return InList({".TIF", ".TIFF"}, UpperExt(FileName));
}

bool IsRawFile(const std::string& FileName) {
  return InList(
      {".CRW", ".CR2", ".RAF", ".NEF", ".ORF", ".SRF", ".DNG", ".PEF", ".MRW", ".X3F", ".DCR"},
      UpperExt(FileName));
}

bool IsAudioFile(const std::string& FileName) {
  return InList(AudioExtensions(), UpperExt(FileName));
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  const std::string Old = ExtractFileExt(FileName);
  // Cuts the old extension's length off the end and appends Ext; when ExtractFileExt yields ""
  // nothing is cut, so "photo" with ".THM" becomes "photo.THM".
  return FileName.substr(0, FileName.size() - Old.size()) + Ext;
}

bool CarriesMetadataFile(const std::string& FileName) {
  if (IsJpegFile(FileName) || IsTiffFile(FileName)) return true;
  // Filesystem errors go into Ec instead of throwing, so a folder that cannot be read counts as
  // having no sidecar.
  std::error_code Ec;
  // Skipped for an empty name, which would otherwise probe a file named only by the extension.
  if (!FileName.empty()) {
    // The sidecar may be named in either case.
    for (const char* Ext : {".THM", ".thm"})
      if (std::filesystem::is_regular_file(ChangeFileExt(FileName, Ext), Ec)) return true;
  }
  return InList({".CR2", ".ORF", ".NEF", ".DNG", ".PEF"}, UpperExt(FileName));
}

std::string ColorProfileFolder() {
  return "/usr/share/color/icc/";
}

std::string AdobeProfilePath() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  if (!Globals().Initialized) return ColorProfileFolder() + "adod6522.icm";
  return Globals().AdobeProfile;
}

std::string SRGBProfilePath() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  if (!Globals().Initialized) return ColorProfileFolder() + "sRGB Color Space Profile.icm";
  return Globals().SRGBProfile;
}

int ReadResolutionSetting() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  // The setting is read only once: the -1 from TGlobals or from InitializeImageModelGlobals starts
  // the lookup. Any result is kept for later calls, including the 0 stored after a failed
  // conversion.
  if (Globals().ReadResolution < 0) {
    try {
      Globals().ReadResolution = SettingToInt(ReadSetting("", "ReadResolution", int32_t{0}));
    } catch (const std::exception&) {
      Globals().ReadResolution = 0;  // a value of the wrong kind counts as the default
    }
  }
  return Globals().ReadResolution;
}

bool ImageAssigning() {
  return AssigningFlag().load();
}

// exchange stores true and returns the previous value, so nested scopes restore correctly. An
// outer scope saves false and an inner one saves true, so only the outer destructor clears the
// flag.
TAssigningScope::TAssigningScope() : FWas(AssigningFlag().exchange(true)) {}
TAssigningScope::~TAssigningScope() {
  AssigningFlag().store(FWas);
}

void InitializeImageModelGlobals() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  TGlobals& G = Globals();
  const std::string Folder = ColorProfileFolder();
  // A value of another kind than text counts as missing.
  auto ReadPath = [](const char* Name, const std::string& Default) {
    const TSettingValue V = ReadSetting("ICM", Name, Default);
    return std::holds_alternative<std::string>(V) ? std::get<std::string>(V) : Default;
  };
  G.AdobeProfile = ReadPath("AdobeFileName", Folder + "adod6522.icm");
  G.SRGBProfile = ReadPath("sRGBFileName", Folder + "sRGB Color Space Profile.icm");
  G.Supported = ExtensionsFromRegistry();
  // Reset so that the next ReadResolutionSetting call reads the setting again.
  G.ReadResolution = -1;
  G.Initialized = true;
  // Clears any flag left set, so the model starts outside an assignment.
  AssigningFlag().store(false);
}

void FinalizeImageModelGlobals() {
  std::lock_guard<std::recursive_mutex> Guard(ImageModelLock());
  // Assigning a fresh TGlobals clears Initialized, so the getters fall back to the registry and
  // the default paths again.
  Globals() = TGlobals{};
}

}  // namespace vev
