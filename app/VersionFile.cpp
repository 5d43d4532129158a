/*
 * Reads a picture file into a fresh TImageItem and reports, as text for the user, why it cannot be
 * used or which warnings its readers raised. TWarningCollector swaps in a handler that gathers
 * texts and restores the previous handler when destroyed; ReadVersionFile wraps only the image
 * load in one.
 */
#include "app/VersionFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/ImageModelGlobals.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"

namespace vev {

namespace {

// Why OpenFile refused File.
std::string OpenProblem(const std::string& File) {
  std::error_code Ec;
  // The checks go from the most basic upward; with error_code overloads a path that cannot be
  // examined counts as missing.
  if (!std::filesystem::exists(File, Ec)) return Translate("the file does not exist.");
  if (!std::filesystem::is_regular_file(File, Ec)) return Translate("it is not a file.");
  if (!IsSupportedImageFile(File)) return Translate("its file type is not a supported image type.");
  return Translate("the file cannot be reached.");
}

}  // namespace

TWarningCollector::TWarningCollector() {
  FOld = SetWarningHandler([this](const std::string&, const std::string& Text) {
    // A text raised twice is kept once, in the position it was first seen.
    if (std::find(FTexts.begin(), FTexts.end(), Text) == FTexts.end()) FTexts.push_back(Text);
  });
}

TWarningCollector::~TWarningCollector() {
  SetWarningHandler(FOld);
}

TVersionFile ReadVersionFile(const std::string& File) {
  TVersionFile Result;
  auto Item = std::make_unique<TImageItem>();
  if (!Item->OpenFile(File)) {
    Result.Problem = OpenProblem(File);
    return Result;
  }
  {
    TWarningCollector Warnings;
    // The image is released before loading so it is decoded anew, under the collector.
    Item->Graphic()->ReleaseImage();
    Item->LoadImage(0);
    Result.Warnings = Warnings.Texts();
  }
  if (!Item->LoadProblem().empty()) Result.Problem = Item->LoadProblem();
  // A file with a problem carries neither warnings nor an item.
  if (!Result.Problem.empty()) {
    Result.Warnings.clear();
    return Result;
  }
  Result.Item = std::move(Item);
  return Result;
}

}  // namespace vev
