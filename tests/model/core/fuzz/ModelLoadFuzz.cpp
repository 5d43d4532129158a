// libFuzzer target: loading a model from any bytes, as binary, compressed or
// text form. Every failure must be a vev::Exception and leave the model as it
// was; anything else (a crash, a sanitizer report, another exception) is a finding.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

using namespace vev;

namespace {

// Kept in the order of the Kind idents kA, kB, kC, so stored names map to 0, 1 and 2.
enum TKind : uint8_t { kA, kB, kC };

class TFuzzItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // The Kids class uses TFuzzItem's own metaclass with the item as owner, so loaded data can nest
  // items inside items to any depth.
  TFuzzItem() : FKids(std::make_unique<TXOMClass>(StaticClass(), this, 0, "Kids")) {}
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
  float Gamma() const { return FGamma; }
  void SetGamma(float V) { FGamma = V; }
  double Taken() const { return FTaken; }
  void SetTaken(double V) { FTaken = V; }
  TStringList* Lines() const { return FLines.get(); }
  TXOMClass* Kids() const { return FKids.get(); }
  void WriteData(TStream& S) const {
    // Writes the raw bytes with no length in front; ReadData takes the stream's whole size as the
    // length.
    S.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
  }
  void ReadData(TStream& S) {
    std::string B(static_cast<size_t>(S.Size()), '\0');
    S.ReadBuffer(B.data(), S.Size());
    // Appends to FData, so data read into an item keeps whatever FData already held.
    FData += B;
  }

 private:
  std::string FText, FData;
  int32_t FNumber = 0;
  uint32_t FSize = 0;
  int64_t FBig = 0;
  bool FFlag = false;
  TKind FKind = kA;
  uint32_t FStyle = 0;
  double FRatio = 0, FTaken = 0;
  float FGamma = 0;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  std::unique_ptr<TXOMClass> FKids;
};

// Declares the same kinds of property as the test TSample, with fewer of them: a two-name set, a
// date-time double, a string list, a nested class and a binary property.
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
          .Prop("Gamma", &TFuzzItem::Gamma, &TFuzzItem::SetGamma)
          .Prop("Taken", &TFuzzItem::Taken, &TFuzzItem::SetTaken)
          .AsDateTime()
          .Prop("Lines", &TFuzzItem::Lines)
          .Prop("Kids", &TFuzzItem::Kids)
          .Binary("Data", &TFuzzItem::WriteData, &TFuzzItem::ReadData);
  return Class;
}

class TFuzzModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TXOMClass* Items() const { return FItems.get(); }
  TFuzzItem* Settings() const { return FSettings.get(); }

 private:
  // The in-class initializer runs after the TXOMModel base is built, so passing this makes the
  // model the owner of Items.
  std::unique_ptr<TXOMClass> FItems =
      std::make_unique<TXOMClass>(TFuzzItem::StaticClass(), this, 0, "Items");
  // A standalone item that is not in Items, reached only through the Settings property.
  std::unique_ptr<TFuzzItem> FSettings = std::make_unique<TFuzzItem>();
};

const TMetaClass& TFuzzModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TFuzzModel, TXOMModel>("TFuzzModel")
                                      .Prop("Items", &TFuzzModel::Items)
                                      .Prop("Settings", &TFuzzModel::Settings);
  return Class;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // A fresh model on each input, so no state carries over from one run to the next.
  TFuzzModel Model;
  // Gives the model a settings GUID and one item with a GUID, so a failed load has non-empty state
  // to compare against.
  Model.Settings()->SetGUID("{S}");
  Model.Items()->Add()->SetGUID("{I}");
  // The binary form before loading is the reference that a failed load must leave unchanged.
  const std::vector<uint8_t> Before = Model.ToBinary();
  // Copies the fuzzer's bytes into an owned buffer for the stream to read from.
  TMemoryStream Stream(std::vector<uint8_t>(Data, Data + Size));
  try {
    // The first byte of the data itself picks the setting, so seeds of every form apply.
    Model.LoadFromStream(Stream, Size > 0 && Data[0] == 0x78);
    // What loaded must save and load again.
    TFuzzModel Again;
    Again.ReadStoredForm(Model.ToBinary());
  } catch (const Exception&) {
    // The abort turns a change left behind by a failed load into a crash that the fuzzer reports.
    if (Model.ToBinary() != Before) std::abort();  // a failed load changed the model
  }
  // libFuzzer expects 0 from every run; findings come only from the abort, crashes and sanitizer
  // reports.
  return 0;
}
