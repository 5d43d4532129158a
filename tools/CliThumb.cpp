/*
 * Makes a JPEG thumbnail of one photo: the image item loads In and reports any load problem, the
 * thumbnail is rendered into memory at width Size or the options' ThumbSize, and only then written
 * to Out.
 */
#include "tools/CliThumb.h"

#include <filesystem>

#include "model/ImageItem.h"
#include "model/Options.h"
#include "model/ResizeSettings.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"
#include "platform/Stream.h"

namespace vev {

int CommandThumb(const std::string& In, const std::string& Out, std::optional<int> Size) {
  if (!std::filesystem::is_regular_file(In))
    throw Exception("Cannot read \"" + In + "\": no such file");
  TImageItem Item;
  Item.SetFileName(In);
  Item.LoadImage();
  if (!Item.LoadProblem().empty())
    throw Exception("Cannot read \"" + In + "\": " + Item.LoadProblem());
  TResizeSettings Settings;
  Settings.SetWidth(Size.value_or(TOptions().ThumbSize()));
  TMemoryStream Jpeg;
  Item.RenderThumbnail(*Item.Graphic(), Settings, true, false, Jpeg);
  try {
    // Any write error is rethrown as one line naming Out.
    WriteFileSafely(Out, [&Jpeg](TStream& S) { S.WriteBuffer(Jpeg.Memory(), Jpeg.Size()); });
  } catch (const std::exception& E) {
    throw Exception("Cannot write \"" + Out + "\": " + E.what());
  }
  return 0;
}

}  // namespace vev
