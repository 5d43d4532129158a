// libFuzzer target: reading the property text form from any bytes into an
// object with a property of every kind. A failure must be EConvertError and
// leave the object as it was; what was read must write and read back to the
// same form. Anything else (a crash, a sanitizer report, another exception,
// a changed object) is a finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/core/ObjectXml.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

using namespace vev;

namespace {

enum TKind : uint8_t { kA, kB, kC };

class TFuzzItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& V) { FText = V; }
  int32_t Number() const { return FNumber; }
  void SetNumber(int32_t V) { FNumber = V; }
  uint32_t Size() const { return FSize; }
  void SetSize(uint32_t V) { FSize = V; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t V) { FBig = V; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool V) { FFlag = V; }
  TKind Kind() const { return FKind; }
  void SetKind(TKind V) { FKind = V; }
  uint32_t Style() const { return FStyle; }
  void SetStyle(uint32_t V) { FStyle = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  TStringList* Lines() const { return FLines.get(); }

 private:
  std::string FText;
  int32_t FNumber = 0;
  uint32_t FSize = 0;
  int64_t FBig = 0;
  bool FFlag = false;
  TKind FKind = kA;
  uint32_t FStyle = 0;
  double FRatio = 0;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
};

const TMetaClass& TFuzzItem::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TFuzzItem, TXOMObject>("TFuzzItem")
          .Prop("Text", &TFuzzItem::Text, &TFuzzItem::SetText)
          .Prop("Number", &TFuzzItem::Number, &TFuzzItem::SetNumber)
          .Prop("Size", &TFuzzItem::Size, &TFuzzItem::SetSize)
          .Prop("Big", &TFuzzItem::Big, &TFuzzItem::SetBig)
          .Prop("Flag", &TFuzzItem::Flag, &TFuzzItem::SetFlag)
          .Prop("Kind", &TFuzzItem::Kind, &TFuzzItem::SetKind, {"kA", "kB", "kC"})
          .SetOf("Style", &TFuzzItem::Style, &TFuzzItem::SetStyle, {"sX", "sY"})
          .Prop("Ratio", &TFuzzItem::Ratio, &TFuzzItem::SetRatio)
          .Prop("Lines", &TFuzzItem::Lines);
  return Class;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static TXOMClass Items(TFuzzItem::StaticClass(), nullptr, 0, "Items");
  Items.Clear();
  auto* Item = static_cast<TXOMObject*>(Items.Add());
  const std::string Before = Item->PropsToText();
  const std::string Input(reinterpret_cast<const char*>(Data), Size);
  try {
    Item->PropsFromText(Input);
  } catch (const EConvertError&) {
    if (Item->PropsToText() != Before) std::abort();  // all or nothing
    return 0;
  }
  const std::string Once = Item->PropsToText();
  auto* Again = static_cast<TXOMObject*>(Items.Add());
  Again->PropsFromText(Once);
  if (Again->PropsToText() != Once) std::abort();
  std::vector<std::string> Lines;
  Item->WriteXML(Lines);
  return 0;
}
