// A font as a stored setting: name, size in points, colour and style.
#pragma once

#include <cstdint>
#include <string>

#include "model/core/MetaClass.h"
#include "platform/Canvas.h"

namespace vev {

class TFontObject : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  const std::string& Name() const { return FFont.Name; }
  void SetName(const std::string& V) { FFont.Name = V; }
  int32_t Size() const { return FFont.Size; }
  void SetSize(int32_t V) { FFont.Size = V; }
  int32_t Color() const { return FFont.Color; }
  void SetColor(int32_t V) { FFont.Color = V; }
  // fs* bits of the canvas font.
  uint32_t Style() const { return FFont.Style; }
  void SetStyle(uint32_t V) { FFont.Style = static_cast<uint8_t>(V & 0x0F); }

  // The canvas font it describes.
  const TFont& Font() const { return FFont; }
  void Assign(const TPersistent* Source) override;

 private:
  TFont FFont;
};

}  // namespace vev
