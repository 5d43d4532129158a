// vev-cli thumb IN OUT [--size N]: the photo's thumbnail as the image item
// makes it (longer side N, never enlarged, turned upright by the EXIF
// orientation), written to OUT as a JPEG file.
#pragma once

#include <optional>
#include <string>

namespace vev {

// Writes the thumbnail of In to Out; Size defaults to the options'
// ThumbSize. Exit code 0; a file that cannot be read or written raises
// Exception with one line naming it.
int CommandThumb(const std::string& In, const std::string& Out, std::optional<int> Size);

}  // namespace vev
