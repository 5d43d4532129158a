#include "formats/FormatsLibrary.h"

#include <mutex>

#include "formats/BitmapGraphic.h"
#include "formats/DcxGraphic.h"
#include "formats/EpsGraphic.h"
#include "formats/GifGraphic.h"
#include "formats/JpegGraphic.h"
#include "formats/PcxGraphic.h"
#include "formats/PngGraphic.h"
#include "formats/PpmGraphic.h"
#include "formats/TgaGraphic.h"
#include "formats/TiffGraphic.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace {

struct TRegistration {
  const char* Extension;
  const char* Description;
  const TDibGraphicClass* (*GraphicClass)();
};

// The registrations, in the order of the units' start-up.
const TRegistration kRegistrations[] = {
    {"TIF", "TIFF file", DibGraphicClassOf<TTiffGraphic>},
    {"TIFF", "TIFF file", DibGraphicClassOf<TTiffGraphic>},
    {"PCX", "ZSoft PC Paintbrush", DibGraphicClassOf<TPcxGraphic>},
    {"PCC", "ZSoft PC Paintbrush", DibGraphicClassOf<TPcxGraphic>},
    {"DCX", "DCX file", DibGraphicClassOf<TDcxGraphic>},
    {"JPG", "JPEG", DibGraphicClassOf<TJpegGraphic>},
    {"JPEG", "JPEG", DibGraphicClassOf<TJpegGraphic>},
    {"PNG", "Portable Network Graphic", DibGraphicClassOf<TPngGraphic>},
    {"PPM", "Portable Pixelmap", DibGraphicClassOf<TPpmGraphic>},
    {"PGM", "Portable Greymap", DibGraphicClassOf<TPpmGraphic>},
    {"PBM", "Portable Bitmap", DibGraphicClassOf<TPpmGraphic>},
    {"TGA", "Truevision Targa", DibGraphicClassOf<TTgaGraphic>},
    {"VST", "Truevision Vista", DibGraphicClassOf<TTgaGraphic>},
    {"AFI", "Truevision Targa", DibGraphicClassOf<TTgaGraphic>},
};

// EPS previews (read only). The Photoshop and Paint Shop Pro documents are
// registered by the image model's start-up beside the camera RAW converter.
const TRegistration kDocumentRegistrations[] = {
    {"EPS", "Encapsulated postscript", DibGraphicClassOf<TEPSGraphic>},
};

}  // namespace

void RegisterFormats() {
  RegisterTiffTags();
  for (const TRegistration& R : kRegistrations)
    if (!GetDibGraphicClass(R.Extension))
      RegisterDibGraphic(R.Extension, R.Description, R.GraphicClass());
  // The image model's start-up registers BMP only when no class has it yet;
  // programs without the image model still read and write BMP files.
  if (!GetDibGraphicClass("BMP"))
    RegisterDibGraphic("BMP", "Bitmap file", DibGraphicClassOf<TBitmapGraphic>());
  // GIF files: the GIF reader and writer make themselves known like the others.
  if (!GetDibGraphicClass("GIF"))
    RegisterDibGraphic("GIF", "GIF Image", DibGraphicClassOf<TGifGraphic>());
  for (const TRegistration& R : kDocumentRegistrations)
    if (!GetDibGraphicClass(R.Extension))
      RegisterDibGraphic(R.Extension, R.Description, R.GraphicClass());
}

}  // namespace vev
