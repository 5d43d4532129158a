#include "raster/RasterLibrary.h"

#include "raster/GraphicRegistry.h"
#include "raster/Palettes.h"

namespace vev {

void InitializeRasterLibrary() {
  // The default palettes are built on first use; touching them here moves that
  // cost to start-up and out of the first image load.
  for (TImageFormat F : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256})
    (void)DefaultPalette(F);
  (void)RegisteredGraphics();
}

void FinalizeRasterLibrary() {
  ClearDibGraphicRegistry();
}

}  // namespace vev
