// Start-up and shut-down of the raster library, called in order from the
// programs' main functions.
#pragma once

namespace vev {

// Makes the default palettes and the registry ready. Safe to call again.
void InitializeRasterLibrary();
// Empties the format registry.
void FinalizeRasterLibrary();

}  // namespace vev
