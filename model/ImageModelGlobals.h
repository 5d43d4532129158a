// Process-wide state of the image model: the extension lists and the tests
// built on them, the colour profile paths, the image model's lock, the cached
// "ReadResolution" setting and the assigning flag. The lists are filled by the
// image model's start-up (ImageModel.h); before it has run the supported list
// is taken from the format registry as it stands.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace vev {

// The image model's lock: extension tests, drive queries, the CRW preview
// search and writing a user's DefaultShare.
std::recursive_mutex& ImageModelLock();

// Upper case, with the dot (".JPG").
std::vector<std::string> SupportedImageExtensions();
const std::vector<std::string>& CannotSaveExtensions();
const std::vector<std::string>& SidecarExtensions();
const std::vector<std::string>& AudioExtensions();

// Tests on the extension of FileName, without regard to case.
bool IsSupportedImageFile(const std::string& FileName);
bool IsSavableFile(const std::string& FileName);
bool IsJpegFile(const std::string& FileName);
bool IsTiffFile(const std::string& FileName);
bool IsRawFile(const std::string& FileName);
bool IsAudioFile(const std::string& FileName);
// JPEG or TIFF, a ".THM" file of the same name beside it, or a RAW kind that
// embeds EXIF (".CR2", ".ORF", ".NEF", ".DNG", ".PEF").
bool CarriesMetadataFile(const std::string& FileName);
// FileName with its extension replaced by Ext (".THM"); Ext added when there is none.
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);
std::string UpperCaseText(std::string Text);
std::string LowerCaseText(std::string Text);

// The two colour profiles (settings "AdobeFileName" and "sRGBFileName" of
// section "ICM"; read at start-up).
std::string AdobeProfilePath();
std::string SRGBProfilePath();
// The folder the default profile paths are in.
std::string ColorProfileFolder();

// The setting "ReadResolution" (no section, default 0), read once per process.
int ReadResolutionSetting();

// True while an item is assigned from another and while an image model is
// saved: reading PhotoDate then never looks at the file.
bool ImageAssigning();
// Sets the flag for its lifetime and restores the previous value.
class TAssigningScope {
 public:
  TAssigningScope();
  ~TAssigningScope();
  TAssigningScope(const TAssigningScope&) = delete;
  TAssigningScope& operator=(const TAssigningScope&) = delete;

 private:
  bool FWas;
};

// The program name in saving messages and written metadata.
constexpr const char* kProgramName = "lumora";
constexpr const char* kSoftwareText = "lumora - Image Manager and Web Publisher";

// Fills the lists and the profile paths (start-up step of the image model).
void InitializeImageModelGlobals();
// Empties them again (shut-down).
void FinalizeImageModelGlobals();

}  // namespace vev
