// The camera RAW graphic's work above the formats layer: the user's RAW
// settings for each kind of camera file (settings section "Raw\" and the
// upper-case extension, value "Settings": a RAW settings model as text), the
// embedded previews (the EXIF thumbnail through the metadata hooks, the JPEG
// inside a ".CRW" file), and the post-processing of a converted picture with
// those settings: colour management, colour balance, brightness and levels.
#pragma once

#include <memory>
#include <string>

namespace vev {

class TRawSettingsModel;

// Finds the converter beside the program and installs the services into the
// RAW graphic; RemoveRawConversion takes them out again.
void InstallRawConversion();
void RemoveRawConversion();

// The settings section of a camera file: "Raw\.NEF" for "photo.nef".
std::string RawSettingsSection(const std::string& FileName);
// The stored settings of FileName's kind; the defaults when none are stored
// or the stored text cannot be read.
std::unique_ptr<TRawSettingsModel> ReadRawSettings(const std::string& FileName);

}  // namespace vev
