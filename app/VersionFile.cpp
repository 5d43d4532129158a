#include "app/VersionFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "model/ImageModelGlobals.h"
#include "platform/Translation.h"
#include "platform/Warnings.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

// Why OpenFile refused File.
std::string OpenProblem(const std::string& File) {
  std::error_code Ec;
  if (!std::filesystem::exists(File, Ec)) return Translate("the file does not exist.");
  if (!std::filesystem::is_regular_file(File, Ec)) return Translate("it is not a file.");
  if (!IsSupportedImageFile(File)) return Translate("its file type is not a supported image type.");
  return Translate("the file cannot be reached.");
}

// Reads File once more into a graphic of its format class: the reader's own
// words for a file it cannot decode, empty when it decodes.
std::string DecodeProblem(const std::string& File) {
  TWarningCollector Quiet;
  try {
    std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic(File);
    Graphic->LoadFromFile(File);
    if (Graphic->IsEmpty() || Graphic->Width() == 0 || Graphic->Height() == 0)
      return Translate("the picture has no pixels.");
    return {};
  } catch (const std::exception& E) {
    return E.what();
  }
}

// LoadImage never raises: a file it cannot decode gives the 100 x 100
// placeholder. Only a picture of that size can be one, so only then is the
// file read again to tell the two apart.
bool MayBePlaceholder(const TImageItem& Item) {
  return Item.Graphic()->Width() == 100 && Item.Graphic()->Height() == 100;
}

}  // namespace

TWarningCollector::TWarningCollector() {
  FOld = SetWarningHandler([this](const std::string&, const std::string& Text) {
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
    Item->Graphic()->ReleaseImage();
    Item->LoadImage(0);
    Result.Warnings = Warnings.Texts();
  }
  if (Item->Graphic()->IsEmpty()) {
    Result.Problem = Translate("the picture has no pixels.");
  } else if (MayBePlaceholder(*Item)) {
    Result.Problem = DecodeProblem(File);
  }
  if (!Result.Problem.empty()) {
    Result.Warnings.clear();
    return Result;
  }
  Result.Item = std::move(Item);
  return Result;
}

}  // namespace vev
