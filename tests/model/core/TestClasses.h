// Small classes with one property of every kind, for the model tests.
#pragma once

#include <memory>
#include <string>

#include "model/core/OMObject.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

namespace vev::test {

// The underlying uint8_t values 0, 1 and 2 are what the ident list in TSample::StaticClass names,
// in the same order.
enum TColour : uint8_t { coRed, coGreen, coBlue };

// A sub-object stored as dotted properties.
class TFrame : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  // Returning StaticClass from the virtual lets code holding a base pointer reach this class's
  // property list.
  const TMetaClass& ClassType() const override { return StaticClass(); }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) { FWidth = V; }
  TStringList* Notes() const { return FNotes.get(); }

 private:
  int32_t FWidth = 0;
  // Created with the object, so Notes() never returns null.
  std::unique_ptr<TStringList> FNotes = std::make_unique<TStringList>();
};

// An object with a property of every stored kind.
class TSample : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  int32_t Count() const { return FCount; }
  void SetCount(int32_t V) { FCount = V; }
  uint32_t Size() const { return FSize; }
  void SetSize(uint32_t V) { FSize = V; }
  int64_t Big() const { return FBig; }
  void SetBig(int64_t V) { FBig = V; }
  bool Flag() const { return FFlag; }
  void SetFlag(bool V) { FFlag = V; }
  TColour Colour() const { return FColour; }
  void SetColour(TColour V) { FColour = V; }
  uint32_t Style() const { return FStyle; }
  void SetStyle(uint32_t V) { FStyle = V; }
  double Ratio() const { return FRatio; }
  void SetRatio(double V) { FRatio = V; }
  float Gamma() const { return FGamma; }
  void SetGamma(float V) { FGamma = V; }
  double Taken() const { return FTaken; }
  void SetTaken(double V) { FTaken = V; }
  double Price() const { return FPrice; }
  void SetPrice(double V) { FPrice = V; }
  const std::string& Text() const { return FText; }
  void SetText(const std::string& V) { FText = V; }
  int32_t Colour2() const { return FColour2; }
  void SetColour2(int32_t V) { FColour2 = V; }
  // Computed on each call and not stored, so it follows Count: Count 21 reads as Derived 42.
  int32_t Derived() const { return FCount * 2; }
  TFrame* Frame() const { return FFrame.get(); }
  TStringList* Lines() const { return FLines.get(); }
  // Returns a callable that does nothing, so the method property always has a value to read.
  TPublishedMethod Action() const {
    return [] {};
  }
  TXOMClass* Kids() const { return FKids.get(); }
  // A class made when the object joins a class of a model, owned by that model.
  TXOMClass* Registered() const { return FRegistered.get(); }
  const std::string& Thumb() const { return FThumb; }
  void SetThumb(const std::string& V) { FThumb = V; }
  // The thumbnail "fail" makes writing fail, to test what saving does then.
  void WriteThumb(TStream& S) const {
    // The throw comes before any byte is written, so a failing save leaves nothing of this
    // property in the stream.
    if (FThumb == "fail") throw EWriteError("Thumbnail cannot be written");
    // Writes the bytes with no length in front; ReadThumb takes the stream's whole size as the
    // length.
    S.WriteBuffer(FThumb.data(), static_cast<int64_t>(FThumb.size()));
  }
  void ReadThumb(TStream& S) {
    // Sizes the buffer to the whole stream and fills it in one read.
    std::string Bytes(static_cast<size_t>(S.Size()), '\0');
    S.ReadBuffer(Bytes.data(), S.Size());
    // Appends rather than replaces, so reading into an object whose FThumb is not empty keeps the
    // old bytes in front.
    FThumb += Bytes;
  }

 private:
  int32_t FCount = 0;
  uint32_t FSize = 0;
  int64_t FBig = 0;
  bool FFlag = false;
  TColour FColour = coRed;
  uint32_t FStyle = 0;
  double FRatio = 0;
  float FGamma = 0;
  double FTaken = 0;
  double FPrice = 0;
  std::string FText;
  int32_t FColour2 = 0;
  std::string FThumb;
  std::unique_ptr<TFrame> FFrame = std::make_unique<TFrame>();
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  // Set in the constructor, so it is never null.
  std::unique_ptr<TXOMClass> FKids;
  // Null until AfterConstruction finds a model.
  std::unique_ptr<TXOMClass> FRegistered;

 protected:
  void AfterConstruction() override;

 public:
  TSample();
};

// A small object: five string and number properties.
class TSmall : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& V) { FTitle = V; }
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& V) { FPath = V; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) { FWidth = V; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t V) { FHeight = V; }
  double Rating() const { return FRating; }
  void SetRating(double V) { FRating = V; }

 private:
  std::string FTitle, FPath;
  int32_t FWidth = 0, FHeight = 0;
  double FRating = 0;
};

// A model with two classes, a sub-object and a text.
class TSampleModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TSampleModel();
  ~TSampleModel() override;
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& V) { FTitle = V; }
  TXOMClass* Samples() const { return FSamples.get(); }
  TXOMClass* Smalls() const { return FSmalls.get(); }
  TSample* Settings() const { return FSettings.get(); }
  // The cast holds because FSamples was created with TSample's metaclass; AddSmall relies on the
  // same for FSmalls.
  TSample* AddSample() { return static_cast<TSample*>(FSamples->AddObject()); }
  TSmall* AddSmall() { return static_cast<TSmall*>(FSmalls->AddObject()); }

 private:
  std::string FTitle;
  std::unique_ptr<TXOMClass> FSamples, FSmalls;
  std::unique_ptr<TSample> FSettings;
};

}  // namespace vev::test
