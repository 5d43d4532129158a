/*
 * Implements the run-time classes: name comparison that ignores ASCII case, copying one property
 * value between objects, the text forms of enumerations and sets, and TMetaClass. Each TMetaClass
 * constructor copies its parent's finished property lists, then merges its own into them and
 * indexes them by upper-case name. Lookups and copies then work only on these flattened lists.
 */
#include "model/core/MetaClass.h"

#include <algorithm>
#include <cctype>

#include "model/core/Variant.h"
#include "platform/Exception.h"

namespace vev {

namespace {

// Builds the index keys; FindProp upper-cases the query the same way, so lookups ignore case.
std::string UpperCase(std::string_view S) {
  std::string U(S);
  for (char& C : U) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return U;
}

// Only spaces and tabs are removed; text that is all blanks gives an empty string.
std::string Trim(std::string_view S) {
  const auto B = S.find_first_not_of(" \t");
  if (B == std::string_view::npos) return {};
  const auto E = S.find_last_not_of(" \t");
  return std::string(S.substr(B, E - B + 1));
}

}  // namespace

// std::toupper on unsigned char, so only ASCII letters fold in the default locale; texts of
// different lengths never match.
bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) ==
                  std::toupper(static_cast<unsigned char>(Y));
         });
}

void CopyPropValue(const TPropInfo& From, const TPublishedObject& Source, const TPropInfo& To,
                   TPublishedObject& Dest) {
  // Direct copies: the same kind, two ordinals of different kinds where neither is a set, or 32-
  // and 64-bit integers. A set paired with any other kind goes through text, so its bits are read
  // as element names.
  if (From.Kind == To.Kind ||
      (From.IsOrdinal() && To.IsOrdinal() && From.Kind != tkSet && To.Kind != tkSet) ||
      (From.Kind == tkInt64 && To.Kind == tkInteger) ||
      (From.Kind == tkInteger && To.Kind == tkInt64)) {
    switch (To.Kind) {
      case tkFloat:
        To.SetFloat(Dest, From.GetFloat(Source));
        return;
      case tkString:
      case tkLString:
      case tkWString:
        To.SetStr(Dest, From.GetStr(Source));
        return;
      case tkMethod:
        To.SetMethod(Dest, From.GetMethod(Source));
        return;
      // Object properties of the same kind are never copied here.
      case tkClass:
        return;
      default:
        // Two enumerations with different value lists match by name. From's value 2, named
        // "ifBell", lands on the index "ifBell" has in To; a name that To lacks raises
        // EConvertError.
        if (To.Kind == tkEnumeration && From.Kind == tkEnumeration &&
            To.ValueNames != From.ValueNames)
          return To.SetOrd(Dest, To.TextToOrd(From.OrdToText(From.GetOrd(Source))));
        // Otherwise the number is copied as is, so an enumeration copied into an integer gives its
        // index.
        To.SetOrd(Dest, From.GetOrd(Source));
        return;
    }
  }
  // Different kinds: through the text of the value.
  std::string Text;
  // Ordinals become enumeration names, comma-separated set names, or decimal numbers.
  switch (From.Kind) {
    case tkFloat:
      Text = FloatToStr(From.GetFloat(Source));
      break;
    case tkString:
    case tkLString:
    case tkWString:
      Text = From.GetStr(Source);
      break;
    case tkClass:
    case tkMethod:
      return;
    default:
      Text = From.OrdToText(From.GetOrd(Source));
      break;
  }
  switch (To.Kind) {
    case tkFloat:
      To.SetFloat(Dest, VarToFloat(Text));
      break;
    case tkString:
    case tkLString:
    case tkWString:
      To.SetStr(Dest, Text);
      break;
    case tkEnumeration:
    case tkSet:
      // Names are parsed here; an unknown name raises EConvertError before Dest is changed.
      To.SetOrd(Dest, To.TextToOrd(Text));
      break;
    case tkClass:
    case tkMethod:
      break;
    default:
      // The cast truncates toward zero, so a value of 3.7 stores 3.
      To.SetOrd(Dest, static_cast<int64_t>(VarToFloat(Text)));
      break;
  }
}

// --- TPublishedObject ---

const TMetaClass& TPublishedObject::StaticClass() {
  // The root has no parent, no factory and no properties.
  static const TMetaClass Class("TPublishedObject", nullptr, nullptr, {}, {});
  return Class;
}

const TMetaClass& TPublishedObject::ClassType() const {
  return StaticClass();
}

std::string TPublishedObject::ClassName() const {
  return ClassType().Name();
}

bool TPublishedObject::InheritsFrom(const TMetaClass& Class) const {
  return ClassType().InheritsFrom(Class);
}

const TMetaClass& TCollection::StaticClass() {
  static const TMetaClass Class("TCollection", &TPublishedObject::StaticClass(), nullptr, {}, {});
  return Class;
}

// --- TPropInfo ---

bool TPropInfo::Writable() const {
  // Each kind tests the setter of the accessor family it uses; Booleans, 64-bit integers and sets
  // all share SetOrd.
  switch (Kind) {
    case tkFloat:
      return static_cast<bool>(SetFloat);
    case tkString:
    case tkLString:
    case tkWString:
      return static_cast<bool>(SetStr);
    case tkClass:
      return static_cast<bool>(SetObj);
    case tkMethod:
      return static_cast<bool>(SetMethod);
    default:
      return static_cast<bool>(SetOrd);
  }
}

std::string TPropInfo::OrdToText(int64_t Value) const {
  if (Kind == tkSet) {
    std::string Text;
    for (size_t I = 0; I < ValueNames.size() && I < 64; ++I)
      if (Value & (int64_t{1} << I)) Text += (Text.empty() ? "" : ",") + ValueNames[I];
    return Text;
  }
  // An enumeration value out of range prints as its number, so 7 on a three-value type gives "7".
  if (Kind == tkEnumeration && Value >= 0 && static_cast<size_t>(Value) < ValueNames.size())
    return ValueNames[static_cast<size_t>(Value)];
  return std::to_string(Value);
}

int64_t TPropInfo::TextToOrd(std::string_view Text) const {
  auto IndexOf = [&](std::string_view Value) -> int64_t {
    for (size_t I = 0; I < ValueNames.size(); ++I)
      if (SameText(ValueNames[I], Value)) return static_cast<int64_t>(I);
    throw EConvertError(Format("Invalid property value: '%s' is not a value of %s",
                               std::string(Value).c_str(), Name.c_str()));
  };
  // Brackets are optional and empty items are skipped, so "[a, c]" gives 5 and "[]" gives 0. An
  // element index of 64 or more does not fit the mask and raises.
  if (Kind == tkSet) {
    std::string_view T = Text;
    if (!T.empty() && T.front() == '[') T.remove_prefix(1);
    if (!T.empty() && T.back() == ']') T.remove_suffix(1);
    int64_t Mask = 0;
    while (!T.empty()) {
      const size_t Comma = T.find(',');
      const std::string Item = Trim(T.substr(0, Comma));
      if (!Item.empty()) {
        const int64_t I = IndexOf(Item);
        if (I >= 64) throw EConvertError("Invalid property value: set element out of range");
        Mask |= int64_t{1} << I;
      }
      if (Comma == std::string_view::npos) break;
      T.remove_prefix(Comma + 1);
    }
    return Mask;
  }
  // Only names are accepted; text such as "2" raises unless a value has that name.
  if (Kind == tkEnumeration) return IndexOf(Trim(Text));
  throw EConvertError(Format("Invalid property value: %s is not an enumeration", Name.c_str()));
}

void RaiseNoPropertyToModify(const std::string& ClassName) {
  throw EConvertError(Format("%s: a modifier comes before any property", ClassName.c_str()));
}

// --- TMetaClass ---

TMetaClass::TMetaClass(std::string Name, const TMetaClass* Parent, TFactory Factory,
                       std::vector<TPropInfo> OwnProps, std::vector<TDefinedProp> OwnDefined)
    : FName(std::move(Name)), FParent(Parent), FFactory(Factory) {
  // The ancestors' lists come first, so inherited properties keep their order, and a redeclared
  // property replaces the inherited one at its old position.
  if (FParent) {
    FProps = FParent->FProps;
    FDefined = FParent->FDefined;
  }
  for (auto& P : OwnProps) {
    // A class may redeclare an inherited property (to change its default or stored flag).
    auto Same = std::find_if(FProps.begin(), FProps.end(),
                             [&](const TPropInfo& Q) { return SameText(Q.Name, P.Name); });
    if (Same != FProps.end())
      *Same = std::move(P);
    else
      FProps.push_back(std::move(P));
  }
  for (auto& D : OwnDefined) FDefined.push_back(std::move(D));
  // The merge leaves names unique ignoring case, so every index key maps to exactly one entry.
  for (size_t I = 0; I < FProps.size(); ++I) FIndex.emplace(UpperCase(FProps[I].Name), I);
}

bool TMetaClass::InheritsFrom(const TMetaClass& Other) const {
  // Walks the parent chain by object identity; a class counts as inheriting from itself.
  for (const TMetaClass* C = this; C; C = C->FParent)
    if (C == &Other) return true;
  return false;
}

const TPropInfo* TMetaClass::FindProp(std::string_view Name) const {
  // Exact spelling first: it is what files hold, and it needs no copy.
  for (const TPropInfo& P : FProps)
    if (P.Name == Name) return &P;
  const auto It = FIndex.find(UpperCase(Name));
  return It == FIndex.end() ? nullptr : &FProps[It->second];
}

const TDefinedProp* TMetaClass::FindDefinedProp(std::string_view Name) const {
  for (const TDefinedProp& D : FDefined)
    if (SameText(D.Name, Name)) return &D;
  return nullptr;
}

std::unique_ptr<TPublishedObject> TMetaClass::Create() const {
  // The factory is null for classes that are abstract or not default-constructible.
  if (!FFactory)
    throw EConvertError(Format("Cannot create an instance of the class %s", FName.c_str()));
  return FFactory();
}

}  // namespace vev
