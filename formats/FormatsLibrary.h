// Start-up and shut-down of the format classes, called in order from the
// programs' main functions after the raster library's start-up.
#pragma once

namespace vev {

// Registers the TIFF library's private text tags and then every format class
// with its extensions, in one ordered table. Safe to call again: a second
// call registers nothing twice.
void RegisterFormats();

}  // namespace vev
