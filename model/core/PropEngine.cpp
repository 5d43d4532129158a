/*
 * Provides a property-definition engine. A TOMProp describes one property of a meta class: its
 * kind, display data type, value names, substitutes and limits. It converts between the raw values
 * read and written through TPropInfo and the display values seen by callers. TOMProps holds
 * definitions indexed by class. MainProps is the main registry, and CommonProps copies definitions
 * for the common class named by the layer set through ConnectObjectLayer. BuildForClass fills a
 * class's definitions once from its runtime properties, and RegisterProp adds or retypes one
 * definition. The shared registries are guarded by the recursive PropLock.
 */
#include "model/core/PropEngine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace vev {

namespace {

// Splits at every comma and keeps empty parts. "" gives {""}, and "a,,b" gives {a, "", b}.
std::vector<std::string> SplitCommas(const std::string& S) {
  std::vector<std::string> Parts;
  size_t I = 0;
  while (I <= S.size()) {
    const size_t C = S.find(',', I);
    Parts.push_back(S.substr(I, C == std::string::npos ? std::string::npos : C - I));
    if (C == std::string::npos) break;
    I = C + 1;
  }
  return Parts;
}

// Characters of a UTF-8 text.
size_t TextLength(const std::string& S) {
  // Counts every byte that is not a continuation byte (bit pattern 10xxxxxx).
  return static_cast<size_t>(
      std::count_if(S.begin(), S.end(), [](char C) { return (C & 0xC0) != 0x80; }));
}

// Civil date from a day count (days since 1899-12-30).
void DecodeDate(double Value, int& Y, int& M, int& D) {
  const int64_t Days =
      static_cast<int64_t>(std::floor(Value)) + 693594 + 306 - 1;  // days since 0000-03-01
  // Floor division, so negative day counts fall into the earlier era.
  const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
  const int64_t Doe = Days - Era * 146097;
  const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
  const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
  const int64_t Mp = (5 * Doy + 2) / 153;
  D = static_cast<int>(Doy - (153 * Mp + 2) / 5 + 1);
  M = static_cast<int>(Mp < 10 ? Mp + 3 : Mp - 9);
  // January and February belong to the next civil year because the year in this arithmetic starts
  // in March.
  Y = static_cast<int>(Yoe + Era * 400 + (M <= 2 ? 1 : 0));
}

// A whole number from a value: 64-bit integers and their texts exactly, other
// numbers only when whole and within the 64-bit range.
int64_t VarToInteger(const TVariant& V) {
  if (const auto* I = std::get_if<int64_t>(&V)) return *I;
  // Text is parsed exactly first, so "9007199254740993" keeps its last digit instead of being
  // rounded through a double.
  if (const auto* S = std::get_if<std::string>(&V)) {
    int64_t Value = 0;
    const auto R = std::from_chars(S->data(), S->data() + S->size(), Value);
    if (R.ec == std::errc() && R.ptr == S->data() + S->size()) return Value;
  }
  const double D = VarToFloat(V);
  // The upper bound 2^63 is exclusive. The negated test also rejects NaN, which fails both
  // comparisons.
  if (D != std::trunc(D) || !(D >= -9223372036854775808.0 && D < 9223372036854775808.0))
    throw EConvertError(Format("'%s' is not a valid integer value", VarToStr(V).c_str()));
  return static_cast<int64_t>(D);
}

}  // namespace

std::string DateToText(double Value) {
  // Day counts beyond ±3e6 (about 8200 years) are written as plain numbers.
  if (!std::isfinite(Value) || std::fabs(Value) > 3e6) return FloatToStr(Value);
  int Y, M, D;
  DecodeDate(Value, Y, M, D);
  return Format("%04d-%02d-%02d", Y, M, D);
}

std::string TimeToText(double Value) {
  if (!std::isfinite(Value)) return FloatToStr(Value);
  // Uses the size of the fractional part, so -1.25 and 1.25 both give 06:00:00.
  double Frac = std::fabs(Value - std::trunc(Value));
  int64_t Ms = std::llround(Frac * 86400000.0);
  // Rounding just below a whole day would give 24:00:00, so the count is clamped to the last
  // millisecond. The seconds shown are truncated.
  if (Ms >= 86400000) Ms = 86399999;
  return Format("%02d:%02d:%02d", static_cast<int>(Ms / 3600000), static_cast<int>(Ms / 60000 % 60),
                static_cast<int>(Ms / 1000 % 60));
}

std::string DateTimeToText(double Value) {
  return DateToText(Value) + " " + TimeToText(Value);
}

std::string DurationText(double Span, int Mask, bool SkipZero, bool ShortNames) {
  static const char* const Long[] = {"year(s)", "month(s)", "day(s)",     "hour(s)",
                                     "min(s)",  "sec(s)",   "millisec(s)"};
  static const char* const Short[] = {"y", "m", "d", "h", "mi", "s", "ms"};
  // Counts holds years, months, days, hours, minutes, seconds and milliseconds in mask-bit order;
  // years and months are always 0. For example, Span 1.5 with Mask 60 and SkipZero gives "1
  // day(s), 12 hour(s)".
  const double Days = std::trunc(Span);
  int64_t Ms = std::llround((Span - Days) * 86400000.0);
  const int64_t Counts[] = {
      0, 0, static_cast<int64_t>(Days), Ms / 3600000, Ms / 60000 % 60, Ms / 1000 % 60, Ms % 1000};
  std::string Text;
  for (int U = 0; U < 7; ++U) {
    if (!(Mask & (1 << U))) continue;
    // With SkipZero, zero units and the month unit are dropped.
    if (SkipZero && (Counts[U] == 0 || U == 1)) continue;
    if (!Text.empty()) Text += ", ";
    Text += std::to_string(Counts[U]) + " " + (ShortNames ? Short[U] : Long[U]);
  }
  if (SkipZero && Text.empty()) Text = ShortNames ? "-" : "(none)";
  return Text;
}

// --- TSubstitute(s), TOptionList ---

const TMetaClass& TSubstitute::StaticClass() {
  static const TMetaClass Class = TClassDecl<TSubstitute, TOMObject>("TSubstitute");
  return Class;
}

void TSubstitute::AssignObject(const TPersistent* Source) {
  // A source that is not a TSubstitute leaves the item unchanged.
  if (const auto* S = dynamic_cast<const TSubstitute*>(Source)) {
    From = S->From;
    To = S->To;
  }
}

const TMetaClass& TSubstitutes::StaticClass() {
  static const TMetaClass Class = TClassDecl<TSubstitutes, TOMClass>("TSubstitutes");
  return Class;
}

TSubstitutes::TSubstitutes(TPersistent* Owner)
    : TOMClass(TSubstitute::StaticClass(), Owner, 0, "Substitutes") {}

TSubstitute* TSubstitutes::FindFrom(const TVariant& Value) const {
  // Compares by string form, so the integer 1 matches the text "1".
  const std::string Key = VarToStr(Value);
  for (int I = 0; I < Count(); ++I)
    if (VarToStr(GetSubstitute(I)->From) == Key) return GetSubstitute(I);
  return nullptr;
}

TSubstitute* TSubstitutes::FindTo(const TVariant& Value) const {
  const std::string Key = VarToStr(Value);
  for (int I = 0; I < Count(); ++I)
    if (VarToStr(GetSubstitute(I)->To) == Key) return GetSubstitute(I);
  return nullptr;
}

TVariant TSubstitutes::MapForward(const TVariant& Key, const TVariant& Value) const {
  TVariant Result = Value, K = Key;
  // Follows the chain for at most 5 steps, so a cycle still ends. For example, with 1→True and no
  // entry from True, key "1" gives "True". With no match, Value comes back unchanged.
  for (int Step = 0; Step < 5 && Count() > 0; ++Step) {
    const TSubstitute* S = FindFrom(K);
    if (!S) break;
    Result = S->To;
    K = Result;
  }
  return Result;
}

// Mirror of MapForward: it searches the To side and returns the From values.
TVariant TSubstitutes::MapBackward(const TVariant& Key, const TVariant& Value) const {
  TVariant Result = Value, K = Key;
  for (int Step = 0; Step < 5 && Count() > 0; ++Step) {
    const TSubstitute* S = FindTo(K);
    if (!S) break;
    Result = S->From;
    K = Result;
  }
  return Result;
}

int TOptionList::AddOption(const std::string& Text) {
  // A duplicate returns -1 and adds nothing.
  if (IndexOf(Text) >= 0) return -1;
  return Add(Text);
}

// --- TOMProp ---

const TMetaClass& TOMProp::StaticClass() {
  static const TMetaClass Class = TClassDecl<TOMProp, TOMObject>("TOMProp");
  return Class;
}

TOMProp::TOMProp() = default;
TOMProp::~TOMProp() = default;

// Derives the default data type from the runtime kind; unlisted kinds get pdNone.
void TOMProp::SetKind(uint8_t Kind) {
  FKind = Kind;
  uint8_t T;
  switch (Kind) {
    case tkInteger:
    case tkInt64:
      T = pdInteger;
      break;
    case tkChar:
    case tkWChar:
      T = pdChar;
      break;
    case tkEnumeration:
      T = pdEnumeration;
      break;
    case tkFloat:
      T = pdFloat;
      break;
    case tkSet:
      T = pdSet;
      break;
    case tkClass:
      T = pdObject;
      break;
    case tkMethod:
      T = pdMethod;
      break;
    case tkVariant:
      T = pdVariant;
      break;
    case tkArray:
    case tkDynArray:
      T = pdArray;
      break;
    case tkRecord:
      T = pdRecord;
      break;
    case tkInterface:
      T = pdInterface;
      break;
    case tkString:
    case tkLString:
    case tkWString:
      T = pdText;
      break;
    default:
      T = pdNone;
      break;
  }
  // SetDataType marks the type as explicitly chosen, which AssignObject relies on when it decides
  // whether to copy DataType.
  SetDataType = DataType = T;
}

// Returns the common registry's definition of this name for the common class. If it is missing but
// the main registry has one, that definition is copied. The lock is taken only around the copy.
TOMProp* TOMProp::GetCommon() {
  const TMetaClass* Common = ObjectLayer().CommonClass;
  if (TOMProp* C = CommonProps().FindForClass(Common, PropName)) return C;
  if (TOMProp* M = MainProps().FindForClass(Common, PropName)) {
    std::lock_guard<std::recursive_mutex> Guard(PropLock());
    TOMProp* C = CommonProps().AddDef(M->OwnerClass, M->PropName);
    C->AssignObject(M);
    return C;
  }
  return nullptr;
}

bool TOMProp::IsCommon() const {
  return CommonProps().FindForClass(ObjectLayer().CommonClass, PropName);
}

bool TOMProp::IsBoolean() const {
  // An enumeration counts as Boolean when its type is pdBoolean or its names are exactly "True"
  // then "False".
  return FKind == tkEnumeration &&
         (DataType == pdBoolean ||
          (ValueNames.Count() == 2 && ValueNames[0] == "True" && ValueNames[1] == "False"));
}

bool TOMProp::RangeActive() const {
  // The range is active only when min is below max. Bounds that do not convert to numbers are
  // compared as text.
  try {
    return VarToFloat(MinValue) < VarToFloat(MaxValue);
  } catch (const EConvertError&) {
    return VarToStr(MinValue) < VarToStr(MaxValue);
  }
}

void TOMProp::AddSubstitute(const TVariant& From, const TVariant& To) {
  // Each From string holds one entry; adding it again only replaces To.
  TSubstitute* S = Substitutes.FindFrom(From);
  if (!S) {
    S = static_cast<TSubstitute*>(Substitutes.Add());
    S->From = From;
  }
  S->To = To;
}

TVariant TOMProp::GetValue(TPublishedObject* Object) {
  TVariant Value;
  // A null object or an unknown property leaves Value empty. Enumerations and sets are read as
  // their names, and objects and methods stay empty. The result always passes through ToDisplay.
  if (Object) {
    if (const TPropInfo* P = Object->ClassType().FindProp(PropName)) {
      switch (P->Kind) {
        case tkInteger:
        case tkInt64:
        case tkChar:
          Value = P->GetOrd(*Object);
          break;
        case tkEnumeration:
        case tkSet:
          Value = P->OrdToText(P->GetOrd(*Object));
          break;
        case tkFloat:
          Value = P->GetFloat(*Object);
          break;
        case tkString:
        case tkLString:
        case tkWString:
          Value = P->GetStr(*Object);
          break;
        default:
          break;  // objects and methods have no value of their own
      }
    }
  }
  return ToDisplay(Value);
}

TVariant TOMProp::ToDisplay(const TVariant& Value) {
  switch (FKind) {
    case tkInteger:
    case tkFloat:
    case tkInt64:
      // An empty number stays empty and is not substituted.
      if (VarIsEmpty(Value)) return Value;
      return Substitutes.MapForward(Value, Value);
    case tkEnumeration: {
      TVariant V = Value;
      // An empty enumeration shows the default name: the second name for a Boolean ("False"),
      // otherwise the first.
      if (VarIsEmpty(V)) {
        if (IsBoolean())
          V = ValueNames.Count() > 1 ? ValueNames[1] : std::string("False");
        else if (ValueNames.Count() > 0)
          V = ValueNames[0];
      }
      return Substitutes.MapForward(V, V);
    }
    case tkSet: {
      std::string Joined;
      const std::string Text = VarToStr(Value);
      if (!Text.empty()) {
        // Each set member is mapped on its own. For example, "a,b" with the substitute a→A gives
        // "A,b". An empty set shows "[]".
        const auto Parts = SplitCommas(Text);
        for (size_t I = 0; I < Parts.size(); ++I)
          Joined += (I ? "," : "") + VarToStr(Substitutes.MapForward(Parts[I], Parts[I]));
      }
      return Joined.empty() ? std::string("[]") : Joined;
    }
    case tkClass:
      // An unread string list shows empty text instead of an empty variant.
      if (DataType == pdStringList && VarIsEmpty(Value)) return std::string();
      return Substitutes.MapForward(Value, Value);
    default:
      return Substitutes.MapForward(Value, Value);
  }
}

TVariant TOMProp::ToStored(const TVariant& Value) {
  // A blank value becomes the zero of its type: false, 0 or "". Other types keep it as it is.
  if (!VarIsEmptyOrBlank(Value)) return Value;
  if (IsBoolean()) return false;
  if (IsNumeric()) return int64_t{0};
  if (IsText()) return std::string();
  return Value;
}

std::string TOMProp::GetText(TPublishedObject* Object) {
  // A string list is read as its lines joined by CR LF. A missing or unlisted object gives empty
  // text.
  if (DataType == pdStringList && Object) {
    const TPropInfo* P = Object->ClassType().FindProp(PropName);
    const auto* L =
        P && P->Kind == tkClass ? dynamic_cast<TStringList*>(P->GetObj(*Object)) : nullptr;
    if (!L) return {};
    std::string Text;
    for (int I = 0; I < L->Count(); ++I) Text += (I ? "\r\n" : "") + (*L)[I];
    return Text;
  }
  const TVariant V = GetValue(Object);
  if (DataType == pdDate || DataType == pdDateTime || DataType == pdTime) {
    double D = 0;
    try {
      D = VarToFloat(V);
    } catch (const EConvertError&) {
      return VarToStr(V);
    }
    // Day count 0 counts as no date and gives empty text; StoredText writes 0 back for empty text.
    if (D == 0) return {};
    return DataType == pdDate   ? DateToText(D)
           : DataType == pdTime ? TimeToText(D)
                                : DateTimeToText(D);
  }
  return VarToStr(V);
}

std::string TOMProp::GetSubstitutedText(TPublishedObject* Object) {
  const std::string T = GetText(Object);
  return VarToStr(Substitutes.MapForward(T, T));
}

void TOMProp::SetValue(TObject* Sender, TPublishedObject* Object, const TVariant& Value) {
  if (!Object) return;
  TVariant V;
  if (FKind == tkSet) {
    std::string Joined;
    const std::string Text = VarToStr(Value);
    // "[]" and empty text both mean the empty set. Other text is split, and each member is mapped
    // backwards.
    if (Text != "[]" && !Text.empty()) {
      const auto Parts = SplitCommas(Text);
      for (size_t I = 0; I < Parts.size(); ++I)
        Joined += (I ? "," : "") + VarToStr(Substitutes.MapBackward(Parts[I], Parts[I]));
    }
    V = Joined;
  } else {
    V = Substitutes.MapBackward(Value, Value);
  }
  const TPropInfo* P = Object->ClassType().FindProp(PropName);
  if (!P)
    throw EConvertError(
        Format("Property %s does not exist in %s", PropName.c_str(), Object->ClassName().c_str()));
  // Only string lists are written for object properties, through SetText. Other objects are left
  // alone, but Touch still runs.
  if (P->Kind == tkClass) {
    auto* L = dynamic_cast<TStringList*>(P->GetObj(*Object));
    if (DataType == pdStringList && L) L->SetText(VarToStr(V));
  } else if (P->Kind != tkMethod) {
    // Blank values become the type's zero before the setter check, so an empty text writes 0 or
    // "".
    V = ToStored(V);
    if (!P->Writable()) throw EConvertError(Format("Property %s is read-only", PropName.c_str()));
    switch (P->Kind) {
      case tkFloat:
        P->SetFloat(*Object, VarToFloat(V));
        break;
      case tkString:
      case tkLString:
      case tkWString:
        P->SetStr(*Object, VarToStr(V));
        break;
      case tkEnumeration:
      case tkSet:
        // Enumerations and sets take a bool as 0 or 1, a text through TextToOrd, and any other
        // value as a truncated number.
        if (const auto* B = std::get_if<bool>(&V))
          P->SetOrd(*Object, *B ? 1 : 0);
        else if (std::holds_alternative<std::string>(V))
          P->SetOrd(*Object, P->TextToOrd(std::get<std::string>(V)));
        else
          P->SetOrd(*Object, static_cast<int64_t>(VarToFloat(V)));
        break;
      default:
        // Integers and chars go through VarToInteger, so a value with a fractional part raises
        // EConvertError.
        P->SetOrd(*Object, VarToInteger(V));
    }
  }
  // The layer object is told of the change, along with the sender and this definition, only after
  // the write succeeded.
  if (TOMObject* X = LayerObject(Object)) X->Touch(Sender, this);
}

void TOMProp::SetMethodValue(TPublishedObject* Object, const TPublishedMethod& Value) {
  if (FKind != tkMethod || !Object) return;
  const TPropInfo* P = Object->ClassType().FindProp(PropName);
  if (P && P->SetMethod) P->SetMethod(*Object, Value);
}

TPublishedMethod TOMProp::GetMethodValue(TPublishedObject* Object) {
  if (FKind != tkMethod || !Object) return {};
  const TPropInfo* P = Object->ClassType().FindProp(PropName);
  return P && P->GetMethod ? P->GetMethod(*Object) : TPublishedMethod();
}

void TOMProp::ApplyDefault(TPublishedObject* Object) {
  if (ReadOnly || VarIsEmpty(DefaultValue) || !Object) return;
  // These kinds always get the default. All others get it only while their current text is empty.
  const bool Always = FKind == tkEnumeration || FKind == tkSet || FKind == tkClass ||
                      FKind == tkMethod || FKind == tkArray || FKind == tkRecord ||
                      FKind == tkInterface || FKind == tkDynArray;
  if (!Always && !GetText(Object).empty()) return;
  // The default goes through ToDisplay because SetValue maps display values backwards.
  SetValue(nullptr, Object, ToDisplay(DefaultValue));
}

bool TOMProp::Check(TPublishedObject* Object, std::string& Message) {
  bool Ok = true;
  // Object properties have no text, so the length rules see 0 characters for them.
  const std::string Text = FKind == tkClass ? std::string() : GetText(Object);
  if (Required) {
    bool Present;
    if (FKind == tkClass) {
      const TPropInfo* P = Object ? Object->ClassType().FindProp(PropName) : nullptr;
      Present = P && P->GetObj && P->GetObj(*Object) != nullptr;
    } else {
      Present = !Text.empty();
    }
    // Each rule that fails overwrites Message, so Message names the last failed rule in the order
    // required, maximum length, minimum length, range. Ok is false if any rule fails.
    if (!Present) {
      Ok = false;
      Message = Caption + " is a required field.";
    }
  }
  if (MaxLength != 0 && static_cast<double>(TextLength(Text)) > MaxLength) {
    Ok = false;
    Message = Caption + " exceeds the maximum length of " + FloatToStr(MaxLength) + ".";
  }
  if (MinLength != 0 && static_cast<double>(TextLength(Text)) < MinLength) {
    Ok = false;
    Message = Caption + " does not meet the minimum length of " + FloatToStr(MinLength) + ".";
  }
  if (RangeActive()) {
    try {
      // Compares the display value after substitution. A value that cannot be converted leaves Ok
      // and Message as they were.
      const double V = VarToFloat(GetValue(Object));
      if (V < VarToFloat(MinValue)) {
        Ok = false;
        Message = Caption + " does not comply to the defined minimum value.";
      } else if (V > VarToFloat(MaxValue)) {
        Ok = false;
        Message = Caption + " does not comply to the defined maximum value.";
      }
    } catch (const EConvertError&) {
      // Values that cannot be compared leave the outcome as it is.
    }
  }
  return Ok;
}

bool TOMProp::Validate(TPublishedObject* Object, std::string& Message) {
  // Check writes Message only on failure, so Validate clears it first.
  Message.clear();
  return Check(Object, Message);
}

void TOMProp::AssignObject(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TOMProp*>(Source);
  // A source that is not a TOMProp is handled by the base class.
  if (!S) return TOMObject::AssignObject(Source);
  OwnerClass = S->OwnerClass;
  PropName = S->PropName;
  FKind = S->FKind;
  ReadOnly = S->ReadOnly;
  ValueNames.SetLines(S->ValueNames.Lines());
  // DataType is copied only when the source set it explicitly; otherwise this definition keeps its
  // own.
  if (S->SetDataType != pdNone) DataType = S->DataType;
  SetDataType = S->SetDataType;
  Caption = S->Caption;
  Published = S->Published;
  DefaultValue = S->DefaultValue;
  MaxLength = S->MaxLength;
  MinLength = S->MinLength;
  DisplayFloat = S->DisplayFloat;
  DisplayInt1 = S->DisplayInt1;
  DisplayInt2 = S->DisplayInt2;
  DisplayInt3 = S->DisplayInt3;
  Visible = S->Visible;
  InCaption = S->InCaption;
  DisplayReadOnly = S->DisplayReadOnly;
  // Substitutes are merged: entries with the same From get the source's To, and other entries
  // stay.
  for (int I = 0; I < S->Substitutes.Count(); ++I)
    AddSubstitute(S->Substitutes.GetSubstitute(I)->From, S->Substitutes.GetSubstitute(I)->To);
  Options.SetLines(S->Options.Lines());
  Options.RestrictToOptions = S->Options.RestrictToOptions;
  SecondName = S->SecondName;
  Int0 = S->Int0;
  Hint = S->Hint;
  Category = S->Category;
  Required = S->Required;
  MinValue = S->MinValue;
  MaxValue = S->MaxValue;
  StepValue = S->StepValue;
  Int1 = S->Int1;
  Text1 = S->Text1;
  ReferredObject = S->ReferredObject;
}

// --- TOMProps ---

const TMetaClass& TOMProps::StaticClass() {
  static const TMetaClass Class = TClassDecl<TOMProps, TOMClass>("TOMProps");
  return Class;
}

TOMProps::TOMProps(TPersistent* Owner, const std::string& Name)
    : TOMClass(TOMProp::StaticClass(), Owner, 0, Name) {}

void TOMProps::Clear() {
  TOMClass::Clear();
  // The indexes are cleared together with the items, so ForClass never returns definitions that
  // have been removed.
  FClasses.clear();
  FByClass.clear();
}

TOMProp* TOMProps::AddDef(const TMetaClass* Class, const std::string& Name) {
  auto* P = static_cast<TOMProp*>(Add());
  P->OwnerClass = Class;
  P->PropName = Name;
  P->Caption = Name;
  P->SetState(omCreated);
  // The class index keeps definitions in the order they were added.
  FByClass[Class].push_back(P);
  return P;
}

std::vector<TOMProp*> TOMProps::ForClass(const TMetaClass* Class) const {
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  // Definitions leave only through Clear, which empties the index too.
  const auto It = FByClass.find(Class);
  // Returns a copy, so callers can iterate after the lock is released.
  return It == FByClass.end() ? std::vector<TOMProp*>() : It->second;
}

int TOMProps::CountForClass(const TMetaClass* Class) const {
  return static_cast<int>(ForClass(Class).size());
}

TOMProp* TOMProps::GetForClass(const TMetaClass* Class, int N) const {
  const auto Defs = ForClass(Class);
  // An index out of range gives nullptr.
  return N >= 0 && N < static_cast<int>(Defs.size()) ? Defs[static_cast<size_t>(N)] : nullptr;
}

TOMProp* TOMProps::FindForClass(const TMetaClass* Class, const std::string& Name) const {
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  const auto It = FByClass.find(Class);
  if (It == FByClass.end()) return nullptr;
  for (TOMProp* P : It->second)
    if (SameText(P->PropName, Name)) return P;
  return nullptr;
}

bool TOMProps::HasClass(const TMetaClass* Class) const {
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  return FClasses.count(Class) != 0;
}

bool TOMProps::BuildForClass(TPublishedObject* Object, bool StoredOnly) {
  if (!Object) return false;
  const TMetaClass* Class = &Object->ClassType();
  // Checks once without the lock, then again under the lock, so two threads cannot build the same
  // class twice.
  if (HasClass(Class)) return false;
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  if (HasClass(Class)) return false;
  for (const TPropInfo& Info : Class->Props()) {
    const bool Stored = Info.Stored;
    if (StoredOnly && !Stored) continue;
    // Definitions that already exist are left untouched.
    if (FindForClass(Class, Info.Name)) continue;
    // Any registry other than MainProps copies the main definition when one exists.
    if (this != &MainProps()) {
      if (TOMProp* M = MainProps().FindForClass(Class, Info.Name)) {
        // A class is marked as built only once a definition is added. A class whose properties
        // were all skipped is scanned again on the next call.
        FClasses.insert(Class);
        AddDef(Class, Info.Name)->AssignObject(M);
        continue;
      }
    }
    FClasses.insert(Class);
    TOMProp* P = AddDef(Class, Info.Name);
    P->Published = Stored;
    P->SecondName = Info.Name;
    P->SetKind(Info.Kind);
    P->ReadOnly = !Info.Writable();
    if (Info.Kind == tkClass) {
      // ReferredObject is taken from the object passed in at build time. String list objects
      // change the data type to pdStringList.
      P->ReferredObject = Info.GetObj(*Object);
      if (dynamic_cast<TStringList*>(P->ReferredObject))
        P->SetDataType = P->DataType = pdStringList;
    }
    P->DisplayReadOnly = Info.Kind == tkMethod ? false : P->ReadOnly;
    // Boolean enumerations get the names "True" and "False"; other enumerations and sets get their
    // runtime names.
    if (Info.Kind == tkEnumeration && Info.Boolean)
      P->ValueNames.SetLines({"True", "False"});
    else if (Info.Kind == tkEnumeration || Info.Kind == tkSet)
      P->ValueNames.SetLines(Info.ValueNames);
  }
  // Returns true whenever the class has runtime properties, even if every one was already defined.
  return !Class->Props().empty();
}

// --- TPropEngine ---

std::vector<TOMProp*> TPropEngine::GetPropsOfTypes(TPublishedObject* Object, uint32_t TypeSet,
                                                   int Mode) {
  std::vector<TOMProp*> Result;
  if (!Object) return Result;
  // Mode 1 builds only stored properties, and Mode 2 builds without returning anything. TypeSet
  // holds one bit per data type, so types 32 and above never match.
  MainProps().BuildForClass(Object, Mode == 1);
  if (Mode == 2) return Result;
  for (TOMProp* P : MainProps().ForClass(&Object->ClassType()))
    if (P->DataType < 32 && (TypeSet & (1u << P->DataType))) Result.push_back(P);
  return Result;
}

TOMProp* TPropEngine::FindForObject(TPublishedObject* Object, const std::string& Name) {
  return Object ? MainProps().FindForClass(&Object->ClassType(), Name) : nullptr;
}

TOMProp* TPropEngine::RegisterProp(TPublishedObject* Object, const std::string& Name,
                                   int DataType) {
  if (!Object) return nullptr;
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  const TMetaClass* Class = &Object->ClassType();
  TOMProp* P = MainProps().FindForClass(Class, Name);
  if (!P) {
    // A definition created here is unpublished and hidden.
    P = MainProps().AddDef(Class, Name);
    P->Published = false;
    P->Visible = false;
  }
  // Retypes only for a nonzero type that differs from the current one. pdBooleanText stores "1"
  // and "0" shown as True and False, with default "0" and both names as options; registering it
  // again with the same type does not repeat that setup.
  if (DataType != 0 && DataType != P->DataType) {
    P->SetDataType = P->DataType = static_cast<uint8_t>(DataType);
    if (DataType == pdBooleanText) {
      P->DefaultValue = std::string("0");
      P->AddSubstitute(std::string("1"), std::string("True"));
      P->AddSubstitute(std::string("0"), std::string("False"));
      P->AddOption("True");
      P->AddOption("False");
    }
  }
  // A common object property is made available in the common registry too.
  if (const TMetaClass* Common = ObjectLayer().CommonClass;
      Common && Common->FindProp(Name) && Class->InheritsFrom(*Common))
    P->GetCommon();
  return P;
}

TOMProp* TPropEngine::FindForClass(const TMetaClass* Class, const std::string& Name) {
  return MainProps().FindForClass(Class, Name);
}

int TPropEngine::CountForClass(const TMetaClass* Class) {
  return MainProps().CountForClass(Class);
}

std::string TPropEngine::BuildCaption(const TMetaClass* Class, TPublishedObject* Object,
                                      const std::string& Default) {
  std::string Text;
  bool First = true;
  for (TOMProp* P : MainProps().ForClass(Class)) {
    if (!P->InCaption) continue;
    std::string Part;
    if (P->GetKind() == tkClass) {
      const TPropInfo* Info = Object ? Object->ClassType().FindProp(P->PropName) : nullptr;
      TOMObject* Referred = Info && Info->GetObj ? LayerObject(Info->GetObj(*Object)) : nullptr;
      // An object property shows the caption of the referred layer object through the layer's
      // Caption callback, or "(none)".
      Part = Referred && ObjectLayer().Caption ? ObjectLayer().Caption(*Referred) : "(none)";
    } else if (P->DataType == pdDate || P->DataType == pdDateTime || P->DataType == pdTime) {
      double D = 0;
      try {
        // An unconvertible value is shown as day 0, so a date property gives "1899-12-30".
        D = VarToFloat(P->GetValue(Object));
      } catch (const EConvertError&) {
      }
      Part = P->DataType == pdDate   ? DateToText(D)
             : P->DataType == pdTime ? TimeToText(D)
                                     : DateTimeToText(D);
    } else if (P->DataType == pdDuration) {
      double D = 0;
      try {
        D = VarToFloat(P->GetValue(Object));
      } catch (const EConvertError&) {
      }
      // Shows days, hours, minutes and seconds, with zero units skipped.
      Part = DurationText(D, 4 | 8 | 16 | 32, true, false);
    } else {
      Part = P->GetSubstitutedText(Object);
    }
    // Parts are joined by "; ", and empty parts are kept.
    Text = First ? Part : Text + "; " + Part;
    First = false;
  }
  // The default is used only when every part was empty.
  return Text.empty() ? Default : Text;
}

// --- Globals ---

std::recursive_mutex& PropLock() {
  // Recursive because locked methods call each other, such as BuildForClass calling HasClass and
  // FindForClass.
  static std::recursive_mutex Lock;
  return Lock;
}

TOMProps& MainProps() {
  static TOMProps Props(nullptr, "Properties collection");
  return Props;
}

TOMProps& CommonProps() {
  static TOMProps Common(nullptr, "OMProps");
  // The registry is built once, on the first call after CommonClass is set. Calls made before then
  // return it empty and do not use up the flag.
  static std::once_flag Built;
  // Built from a temporary object of the common class once the layer is connected.
  if (const TMetaClass* Class = ObjectLayer().CommonClass)
    std::call_once(Built, [&] { Common.BuildForClass(Class->Create().get(), false); });
  return Common;
}

TPropEngine& PropEngine() {
  static TPropEngine Engine;
  return Engine;
}

namespace {

TPropObjectLayer& TheObjectLayer() {
  static TPropObjectLayer Layer;
  return Layer;
}

}  // namespace

void ConnectObjectLayer(TPropObjectLayer Layer) {
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  TheObjectLayer() = std::move(Layer);
}

const TPropObjectLayer& ObjectLayer() {
  return TheObjectLayer();
}

TOMObject* LayerObject(TPublishedObject* Object) {
  const TMetaClass* Common = ObjectLayer().CommonClass;
  // Only objects whose class inherits from the common class count as layer objects; all others
  // give nullptr.
  if (!Object || !Common || !Object->ClassType().InheritsFrom(*Common)) return nullptr;
  return dynamic_cast<TOMObject*>(Object);
}

}  // namespace vev
