// Reading one picture file as a version of the VEV dialog: the file is read
// into a new item, so that a file that cannot be used leaves the dialog's own
// item as it was. Why a file cannot be used, and what was damaged in one that
// can, are told in words for the user.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/ImageItem.h"
#include "platform/Warnings.h"

namespace vev {

struct TVersionFile {
  // The item with the decoded picture; empty when the file cannot be used.
  std::unique_ptr<TImageItem> Item;
  // Why the file cannot be used (empty when Item is set).
  std::string Problem;
  // What the reader had to work around in a file it could read (a file that
  // ends early, damaged data): the picture is usable but not whole.
  std::vector<std::string> Warnings;
};

// Opens and loads File as the VEV dialog does (OpenFile, then LoadImage),
// collecting the warnings of the readers on the way.
TVersionFile ReadVersionFile(const std::string& File);

// Collects the warnings raised while it lives, instead of showing them;
// the handler before it comes back on destruction.
class TWarningCollector {
 public:
  TWarningCollector();
  ~TWarningCollector();
  TWarningCollector(const TWarningCollector&) = delete;
  TWarningCollector& operator=(const TWarningCollector&) = delete;
  // The texts, each once, in the order first seen.
  const std::vector<std::string>& Texts() const { return FTexts; }

 private:
  std::vector<std::string> FTexts;
  TWarningHandler FOld;
};

}  // namespace vev
