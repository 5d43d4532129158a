// The property engine: typed property definitions (TOMProp) made once per class
// from its published properties or registered by name, with captions, defaults,
// validation messages, value substitutes and option lists; the registries that
// hold them. The planner base classes are in model/core/PlanObject.h.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/core/OMObject.h"
#include "model/core/StringList.h"
#include "model/core/Variant.h"

namespace vev {

// Data types of a definition.
enum TPropDataType : uint8_t {
  pdNone = 0,
  pdText = 2,
  pdInteger = 3,
  pdBooleanText = 4,  // a text "1"/"0" shown as True/False
  pdFloat = 5,
  pdDate = 6,
  pdDateTime = 7,
  pdTime = 8,
  pdDuration = 9,
  pdSet = 10,
  pdObject = 11,
  pdChar = 12,
  pdRecord = 13,
  pdArray = 14,
  pdEnumeration = 15,
  pdMethod = 16,
  pdVariant = 18,
  pdInterface = 19,
  pdStringList = 20,
  pdBoolean = 21,
  pdObjectRef1 = 23,
  pdObjectRef2 = 24,
  pdObjectRef3 = 25,
  pdList = 26
};

// One value substitute: From is shown as To.
class TSubstitute : public TOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TVariant From, To;
  void AssignObject(const TPersistent* Source) override;
};

class TSubstitutes : public TOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TSubstitutes(TPersistent* Owner);
  TSubstitute* GetSubstitute(int Index) const { return static_cast<TSubstitute*>(GetItem(Index)); }
  // The first entry whose From (To) has the same text as Value.
  TSubstitute* FindFrom(const TVariant& Value) const;
  TSubstitute* FindTo(const TVariant& Value) const;
  // Follows a chain of substitutes from Key for at most five steps.
  TVariant MapForward(const TVariant& Key, const TVariant& Value) const;
  TVariant MapBackward(const TVariant& Key, const TVariant& Value) const;
};

// An editor's option list: adding a text already present does nothing and answers -1.
class TOptionList : public TStringList {
 public:
  int AddOption(const std::string& Text);
  bool RestrictToOptions = true;
};

class TOMProp : public TOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TOMProp();
  ~TOMProp() override;

  // Key: the class the definition belongs to and the property name.
  const TMetaClass* OwnerClass = nullptr;
  std::string PropName;
  bool ReadOnly = false;
  TStringList ValueNames;
  uint8_t SetDataType = pdNone;  // as set by kind or registration
  uint8_t DataType = pdNone;     // effective
  std::string Caption;
  bool Published = true;
  TVariant DefaultValue;
  double MaxLength = 0, MinLength = 0;
  double DisplayFloat = -1;
  int DisplayInt1 = -1, DisplayInt2 = -1, DisplayInt3 = -1;
  bool Visible = true;
  bool InCaption = false;
  bool DisplayReadOnly = false;
  TSubstitutes Substitutes{this};
  TOptionList Options;
  std::string SecondName;
  int Int0 = 0;
  std::string Hint;
  std::string Category = "Main";
  bool Required = false;
  TVariant MinValue = int64_t{0}, MaxValue = int64_t{-1}, StepValue = int64_t{1};
  int Int1 = 1;
  std::string Text1;
  TPublishedObject* ReferredObject = nullptr;

  virtual void SetKind(uint8_t Kind);
  virtual void SetDisplayReadOnly(bool Value) { DisplayReadOnly = ReadOnly || Value; }
  virtual void SetRestrictToOptions(bool Value) { Options.RestrictToOptions = Value; }
  // The common registry's definition of this name (copied in from the main one when needed).
  virtual TOMProp* GetCommon();
  virtual uint8_t GetKind() const { return FKind; }
  virtual bool GetRestrictToOptions() const { return Options.RestrictToOptions; }
  virtual bool IsCommon() const;
  // The validation rules; Message names the last failing rule.
  virtual bool Check(TPublishedObject* Object, std::string& Message);
  virtual void SetMethodValue(TPublishedObject* Object, const TPublishedMethod& Value);
  virtual TPublishedMethod GetMethodValue(TPublishedObject* Object);
  virtual void ApplyDefault(TPublishedObject* Object);
  virtual bool Validate(TPublishedObject* Object, std::string& Message);

  void AddOption(const std::string& Text) { Options.AddOption(Text); }
  void AddSubstitute(const TVariant& From, const TVariant& To);
  TVariant GetValue(TPublishedObject* Object);
  std::string GetText(TPublishedObject* Object);
  std::string GetSubstitutedText(TPublishedObject* Object);
  // Maps back, converts and writes by name; a TXOMObject is touched. Raises
  // EConvertError when the text does not fit the property's type.
  void SetValue(TObject* Sender, TPublishedObject* Object, const TVariant& Value);
  TVariant ToDisplay(const TVariant& Value);
  TVariant ToStored(const TVariant& Value);
  bool IsBoolean() const;
  bool IsNumeric() const { return FKind == tkInteger || FKind == tkFloat || FKind == tkInt64; }
  bool IsText() const {
    return FKind == tkChar || FKind == tkString || FKind == tkWChar || FKind == tkLString ||
           FKind == tkWString;
  }
  bool RangeActive() const;

  void AssignObject(const TPersistent* Source) override;

 private:
  uint8_t FKind = tkUnknown;
};

// A list of definitions plus the classes already built into it. Its look-ups
// take the property lock, as building and registering do.
class TOMProps : public TOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TOMProps(TPersistent* Owner, const std::string& Name);

  TOMProp* GetDef(int Index) const { return static_cast<TOMProp*>(GetItem(Index)); }
  int CountForClass(const TMetaClass* Class) const;
  // The N-th (from 0) definition of Class, in list order.
  TOMProp* GetForClass(const TMetaClass* Class, int N) const;
  // Builds the definitions of Object's class; answers true when it built.
  bool BuildForClass(TPublishedObject* Object, bool StoredOnly);
  // Definition of Class with that property name, ignoring case.
  TOMProp* FindForClass(const TMetaClass* Class, const std::string& Name) const;
  bool HasClass(const TMetaClass* Class) const;
  // A new definition at the end.
  TOMProp* AddDef(const TMetaClass* Class, const std::string& Name);
  // Definitions of Class in list order.
  std::vector<TOMProp*> ForClass(const TMetaClass* Class) const;
  void Clear() override;

 private:
  std::unordered_set<const TMetaClass*> FClasses;
  std::unordered_map<const TMetaClass*, std::vector<TOMProp*>> FByClass;
};

// The engine: one stateless service.
class TPropEngine {
 public:
  // Builds the object's class (stored properties only when Mode is 1); unless Mode is 2,
  // returns its definitions whose data type is in TypeSet.
  std::vector<TOMProp*> GetPropsOfTypes(TPublishedObject* Object, uint32_t TypeSet, int Mode);
  TOMProp* FindForObject(TPublishedObject* Object, const std::string& Name);
  TOMProp* RegisterProp(TPublishedObject* Object, const std::string& Name, int DataType);
  TOMProp* FindForClass(const TMetaClass* Class, const std::string& Name);
  int CountForClass(const TMetaClass* Class);
  std::string BuildCaption(const TMetaClass* Class, TPublishedObject* Object,
                           const std::string& Default);
};

// The global registries, the engine and the property lock (created on first use).
TOMProps& MainProps();    // "Properties collection"
TOMProps& CommonProps();  // "OMProps": the properties every object has (of the common class)
TPropEngine& PropEngine();
std::recursive_mutex& PropLock();
// The layer of the object model built on the engine (TXOMObject,
// model/core/XOMObject.h) hands over what the engine needs of it before it
// first uses the engine: the class whose definitions every object has (the
// common registry's), and an object's caption. Until then the engine knows no
// such objects: none is touched by a write, a referred one has no caption and
// the common registry stays empty.
struct TPropObjectLayer {
  const TMetaClass* CommonClass = nullptr;
  std::function<std::string(TPublishedObject& Object)> Caption;
};
void ConnectObjectLayer(TPropObjectLayer Layer);
const TPropObjectLayer& ObjectLayer();
// Object as an object of that layer (its class inherits the common class), or none.
TOMObject* LayerObject(TPublishedObject* Object);

// Day-count texts (days since 30 December 1899): "yyyy-mm-dd", "hh:nn:ss" and both.
std::string DateToText(double Value);
std::string TimeToText(double Value);
std::string DateTimeToText(double Value);
// A span of days in units; mask bits 1 years, 2 months, 4 days, 8 hours,
// 16 minutes, 32 seconds, 64 milliseconds.
std::string DurationText(double Span, int Mask, bool SkipZero, bool ShortNames);

}  // namespace vev
