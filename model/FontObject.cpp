/*
 * Publishes a canvas font as the stored class TFont, with name, size, colour and a set of four
 * style flags as properties.
 */
#include "model/FontObject.h"

namespace vev {

const TMetaClass& TFontObject::StaticClass() {
  using T = TFontObject;
  static const TMetaClass Class = TClassDecl<T, TPublishedObject>("TFont")
                                      .Prop("Name", &T::Name, &T::SetName)
                                      .Prop("Size", &T::Size, &T::SetSize)
                                      .Prop("Color", &T::Color, &T::SetColor)
                                      .SetOf("Style", &T::Style, &T::SetStyle,
                                             {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return Class;
}

void TFontObject::Assign(const TPersistent* Source) {
  if (const auto* S = dynamic_cast<const TFontObject*>(Source)) {
    FFont = S->FFont;
    return;
  }
  // Another TFontObject gets its whole font copied; any other source goes to the base class's
  // Assign.
  TPublishedObject::Assign(Source);
}

}  // namespace vev
