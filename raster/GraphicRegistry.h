// The process's registry of raster file formats: file extension to format
// class. Registrations happen at start-up from one ordered table; lookups may
// come from any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "raster/DibGraphic.h"

namespace vev {

struct TRegisteredGraphic {
  std::string Extension;  // upper case, without the dot
  std::string Description;
  const TDibGraphicClass* GraphicClass;
};

// Adds the upper-cased Extension with GraphicClass to the registry; the
// description is kept for the program's file dialogs.
void RegisterDibGraphic(const std::string& Extension, const std::string& Description,
                        const TDibGraphicClass* GraphicClass);

// The class registered for FileName's extension (compared without regard to
// case); a name without an extension is itself the key, so "jpg" may be
// passed. nullptr when none is registered.
const TDibGraphicClass* GetDibGraphicClass(const std::string& FileName);

// A new object of the class registered for FileName, made under the registry's
// lock. Fails with "Graphic files of .xyz format are not supported or not registered".
std::unique_ptr<TDibGraphic> CreateDibGraphic(const std::string& FileName);

// Every registration, in order (for file dialogs and listings).
std::vector<TRegisteredGraphic> RegisteredGraphics();

// Empties the registry (library shut-down).
void ClearDibGraphicRegistry();

// The extension of FileName with its dot ("photo.JpG" -> ".JpG"); empty when none.
std::string ExtractFileExt(const std::string& FileName);

}  // namespace vev
