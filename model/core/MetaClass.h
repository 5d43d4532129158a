// Published properties: the run-time description of a class that the property
// engine, the model files, copying and captions work from.
//
// Every class states its published properties once, in its own .cpp, in
// declaration order (the ancestors' come first by themselves):
//
//   const TMetaClass& TResizeSettings::StaticClass() {
//     static const TMetaClass Class =
//         TClassDecl<TResizeSettings, TXOMObject>("TResizeSettings")
//             .Prop("Width", &TResizeSettings::Width, &TResizeSettings::SetWidth)
//             .Prop("Resolution", &TResizeSettings::Resolution, &TResizeSettings::SetResolution)
//             .Prop("Filter", &TResizeSettings::Filter, &TResizeSettings::SetFilter,
//                   {"ifTriangle", "ifHermite", "ifBell", "ifBSpline", "ifLanczos3", "ifMitchell"})
//             .Prop("Proportional", &TResizeSettings::Proportional,
//                   &TResizeSettings::SetProportional)
//             .Default(1);
//     return Class;
//   }
//
// and its header carries the two lines
//
//   static const TMetaClass& StaticClass();
//   const TMetaClass& ClassType() const override { return StaticClass(); }
//
// The kind of each property follows from its getter's type: bool, whole numbers
// (int64 -> 64-bit integer, uint32 -> cardinal), float (single), double
// (floating), std::string, an enum (value names given, in the enum's order), a
// pointer to a TPublishedObject (an owned sub-object stored as "Sub.Prop", a
// collection stored as an item list, a TStringList stored as "Sub.Strings") or
// TPublishedMethod (never stored). A getter without setter makes a read-only
// property, which files do not hold. Modifiers after a property apply to it:
// NotStored(), Default(v) (ordinals equal to it are left out of files, as the
// platform's "default" directive does), AsDateTime(), AsCurrency(),
// Idents(table) (integers written as names, e.g. colours). SetOf() declares a
// set held as a bit mask; Binary() and Defined() add stored values that are not
// published properties (written after the published ones).
//
// Items of a class are made by the class's item class with their default
// constructor, then put into the class; work that needs the class or the model
// goes into AfterConstruction(). Captions, defaults, limits and option lists
// of the property engine are set in the DefineProps() hook (RegisterProp /
// FindPropDef). A model class must be default-constructible: a file is read
// into a fresh model that the loaded one then takes its contents from.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Object.h"
#include "platform/Stream.h"

namespace vev {

class TMetaClass;
class TValueReader;
class TValueWriter;

// The platform's type kinds, numbered as the property engine stores them.
enum TTypeKind : uint8_t {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,
  tkFloat = 4,
  tkString = 5,
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,
  tkWChar = 9,
  tkLString = 10,
  tkWString = 11,
  tkVariant = 12,
  tkArray = 13,
  tkRecord = 14,
  tkInterface = 15,
  tkInt64 = 16,
  tkDynArray = 17
};

// How a floating property is stored: single (4 bytes), extended (10 bytes),
// date-time (8-byte day count) or currency (scaled 64-bit integer).
enum class TFloatType : uint8_t { ftSingle, ftExtended, ftDateTime, ftCurrency };

// A published method: an action an editor can offer ("Clear Class", "Sort by Name").
using TPublishedMethod = std::function<void()>;

// Root of every class with published properties.
class TPublishedObject : public TPersistent {
 public:
  static const TMetaClass& StaticClass();
  virtual const TMetaClass& ClassType() const;
  std::string ClassName() const override;
  bool InheritsFrom(const TMetaClass& Class) const;
};

// An object whose items are stored as a collection (an item list).
class TCollection : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  virtual int Count() const = 0;
  virtual TPublishedObject* CollectionItem(int Index) const = 0;
  // A new item at the end, as the stream reader asks for it.
  virtual TPublishedObject* AddCollectionItem() = 0;
  virtual void ClearCollection() = 0;
  // Called when the stream reader has read the whole item list.
  virtual void CollectionLoaded() {}
};

// One published property.
struct TPropInfo {
  std::string Name;
  TTypeKind Kind = tkUnknown;
  bool Boolean = false;   // an enumeration False/True
  bool Unsigned = false;  // a 32-bit cardinal
  TFloatType FloatType = TFloatType::ftExtended;
  std::vector<std::string> ValueNames;                     // enumeration values, set elements
  std::vector<std::pair<int64_t, std::string>> IntIdents;  // named integer values (colours)
  bool Stored = true;
  bool HasDefault = false;  // ordinal kinds: skipped in files when equal to Default
  int64_t Default = 0;
  // The declared class of a class-kind property; a function, so that a class may
  // have properties of its own type.
  const TMetaClass& (*ObjectClass)() = nullptr;

  // Accessors; only the family of the kind is set. Setters are empty when read-only.
  std::function<int64_t(const TPublishedObject&)> GetOrd;
  std::function<void(TPublishedObject&, int64_t)> SetOrd;
  std::function<double(const TPublishedObject&)> GetFloat;
  std::function<void(TPublishedObject&, double)> SetFloat;
  std::function<std::string(const TPublishedObject&)> GetStr;
  std::function<void(TPublishedObject&, const std::string&)> SetStr;
  std::function<TPublishedObject*(const TPublishedObject&)> GetObj;
  std::function<void(TPublishedObject&, TPublishedObject*)> SetObj;
  std::function<TPublishedMethod(const TPublishedObject&)> GetMethod;
  std::function<void(TPublishedObject&, TPublishedMethod)> SetMethod;
  // Enumerations: receives a stored value that names no value of the type
  // (a number or a name as text) instead of the reader failing on it.
  std::function<void(TPublishedObject&, const std::string&)> UnknownValue;

  bool IsOrdinal() const {
    return Kind == tkInteger || Kind == tkEnumeration || Kind == tkSet || Kind == tkChar;
  }
  bool Writable() const;
  // Stored in files: stored flag set, and writable or an object (written by its contents).
  bool Streamed() const { return Stored && (Writable() || Kind == tkClass); }

  // Text forms of enumerations and sets ("vsIcon", "a,b"); raise EConvertError for unknown names.
  std::string OrdToText(int64_t Value) const;
  int64_t TextToOrd(std::string_view Text) const;
};

// A stored value that is not a published property (binary blocks, string-list lines).
struct TDefinedProp {
  std::string Name;
  std::function<bool(const TPublishedObject&)> HasData;
  std::function<void(const TPublishedObject&, TValueWriter&)> Write;
  std::function<void(TPublishedObject&, TValueReader&)> Read;
};

// The run-time class: name, ancestor, creation and published properties.
class TMetaClass {
 public:
  using TFactory = std::unique_ptr<TPublishedObject> (*)();

  TMetaClass(std::string Name, const TMetaClass* Parent, TFactory Factory,
             std::vector<TPropInfo> OwnProps, std::vector<TDefinedProp> OwnDefined);
  TMetaClass(const TMetaClass&) = delete;
  TMetaClass& operator=(const TMetaClass&) = delete;
  TMetaClass(TMetaClass&&) = default;

  const std::string& Name() const { return FName; }
  const TMetaClass* Parent() const { return FParent; }
  bool InheritsFrom(const TMetaClass& Other) const;
  // Published properties, ancestors' first, each in declaration order.
  const std::vector<TPropInfo>& Props() const { return FProps; }
  const std::vector<TDefinedProp>& DefinedProps() const { return FDefined; }
  // Property by name, ignoring case; nullptr when there is none.
  const TPropInfo* FindProp(std::string_view Name) const;
  const TDefinedProp* FindDefinedProp(std::string_view Name) const;
  bool CanCreate() const { return FFactory != nullptr; }
  // A new default-constructed instance; raises EConvertError for abstract classes.
  std::unique_ptr<TPublishedObject> Create() const;

 private:
  std::string FName;
  const TMetaClass* FParent;
  TFactory FFactory;
  std::vector<TPropInfo> FProps;
  std::vector<TDefinedProp> FDefined;
  std::unordered_map<std::string, size_t> FIndex;  // upper-case name -> index in FProps
};

namespace detail {

template <class T>
struct IsPublishedPointer : std::false_type {};
template <class T>
struct IsPublishedPointer<T*> : std::is_base_of<TPublishedObject, T> {};

template <class C>
const C& Self(const TPublishedObject& O) {
  return static_cast<const C&>(O);
}
template <class C>
C& Self(TPublishedObject& O) {
  return static_cast<C&>(O);
}

}  // namespace detail

// The declaration of a class's published properties (see the top of this file).
template <class C, class Parent>
class TClassDecl {
  static_assert(std::is_base_of_v<TPublishedObject, C>,
                "published classes derive from TPublishedObject");
  static_assert(std::is_base_of_v<Parent, C>, "the ancestor must be a base class");

 public:
  explicit TClassDecl(const char* Name) : FName(Name) {}

  // Read-only property.
  template <class G>
  TClassDecl& Prop(const char* Name, G (C::*Getter)() const) {
    return Add<G, G>(Name, Getter, nullptr, {});
  }
  // Read-write property.
  template <class G, class S>
  TClassDecl& Prop(const char* Name, G (C::*Getter)() const, void (C::*Setter)(S)) {
    return Add<G, S>(Name, Getter, Setter, {});
  }
  // Enumeration with its value names, in the order of the enum's values.
  template <class G, class S>
  TClassDecl& Prop(const char* Name, G (C::*Getter)() const, void (C::*Setter)(S),
                   std::vector<std::string> ValueNames) {
    static_assert(std::is_enum_v<std::remove_cvref_t<G>>, "value names belong to an enum property");
    return Add<G, S>(Name, Getter, Setter, std::move(ValueNames));
  }
  // A set held as a bit mask: bit i is the element ElementNames[i].
  template <class G, class S>
  TClassDecl& SetOf(const char* Name, G (C::*Getter)() const, void (C::*Setter)(S),
                    std::vector<std::string> ElementNames) {
    static_assert(std::is_unsigned_v<std::remove_cvref_t<G>>, "a set is an unsigned bit mask");
    TPropInfo P = Base(Name, tkSet);
    P.ValueNames = std::move(ElementNames);
    P.HasDefault = true;  // an empty set is not written
    P.GetOrd = [Getter](const TPublishedObject& O) {
      return static_cast<int64_t>((detail::Self<C>(O).*Getter)());
    };
    if (Setter)
      P.SetOrd = [Setter](TPublishedObject& O, int64_t V) {
        (detail::Self<C>(O).*Setter)(static_cast<std::remove_cvref_t<G>>(V));
      };
    FProps.push_back(std::move(P));
    return *this;
  }

  // Modifiers of the property declared last.
  TClassDecl& NotStored() { return Last().Stored = false, *this; }
  TClassDecl& Default(int64_t Value) {
    Last().HasDefault = true;
    Last().Default = Value;
    return *this;
  }
  // A stored enumeration value outside the type goes to Handler instead of failing the read.
  TClassDecl& OnUnknownValue(void (C::*Handler)(const std::string&)) {
    Last().UnknownValue = [Handler](TPublishedObject& O, const std::string& Text) {
      (detail::Self<C>(O).*Handler)(Text);
    };
    return *this;
  }
  TClassDecl& AsDateTime() { return Last().FloatType = TFloatType::ftDateTime, *this; }
  TClassDecl& AsCurrency() { return Last().FloatType = TFloatType::ftCurrency, *this; }
  // Named integer values written as identifiers (for example colour names).
  TClassDecl& Idents(std::vector<std::pair<int64_t, std::string>> Table) {
    Last().IntIdents = std::move(Table);
    return *this;
  }

  // A block of bytes stored under Name after the published properties. Write
  // puts the bytes into the stream; Read receives them in a stream at position 0.
  TClassDecl& Binary(const char* Name, void (C::*Write)(TStream&) const, void (C::*Read)(TStream&));
  // A stored value with its own reader and writer; HasData tells whether it is written.
  TClassDecl& Defined(const char* Name, std::function<bool(const C&)> HasData,
                      std::function<void(const C&, TValueWriter&)> Write,
                      std::function<void(C&, TValueReader&)> Read) {
    TDefinedProp D;
    D.Name = Name;
    D.HasData = [HasData](const TPublishedObject& O) { return HasData(detail::Self<C>(O)); };
    D.Write = [Write](const TPublishedObject& O, TValueWriter& W) { Write(detail::Self<C>(O), W); };
    D.Read = [Read](TPublishedObject& O, TValueReader& R) { Read(detail::Self<C>(O), R); };
    FDefined.push_back(std::move(D));
    return *this;
  }

  operator TMetaClass() {  // NOLINT: the declaration turns into the class
    TMetaClass::TFactory Factory = nullptr;
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      Factory = []() -> std::unique_ptr<TPublishedObject> { return std::make_unique<C>(); };
    return TMetaClass(FName, &Parent::StaticClass(), Factory, std::move(FProps),
                      std::move(FDefined));
  }

 private:
  TPropInfo& Last();
  static TPropInfo Base(const char* Name, TTypeKind Kind) {
    TPropInfo P;
    P.Name = Name;
    P.Kind = Kind;
    return P;
  }

  template <class G, class S>
  TClassDecl& Add(const char* Name, G (C::*Getter)() const, void (C::*Setter)(S),
                  std::vector<std::string> ValueNames) {
    using V = std::remove_cvref_t<G>;
    TPropInfo P;
    P.Name = Name;
    if constexpr (std::is_same_v<V, bool>) {
      P.Kind = tkEnumeration;
      P.Boolean = true;
      P.ValueNames = {"False", "True"};
      P.GetOrd = [Getter](const TPublishedObject& O) -> int64_t {
        return (detail::Self<C>(O).*Getter)();
      };
      if (Setter)
        P.SetOrd = [Setter](TPublishedObject& O, int64_t X) {
          (detail::Self<C>(O).*Setter)(X != 0);
        };
    } else if constexpr (std::is_enum_v<V>) {
      static_assert(sizeof(V) <= 4, "enumerations fit 32 bits");
      P.Kind = tkEnumeration;
      P.ValueNames = std::move(ValueNames);
      P.GetOrd = [Getter](const TPublishedObject& O) {
        return static_cast<int64_t>((detail::Self<C>(O).*Getter)());
      };
      if (Setter)
        P.SetOrd = [Setter](TPublishedObject& O, int64_t X) {
          (detail::Self<C>(O).*Setter)(static_cast<V>(X));
        };
    } else if constexpr (std::is_integral_v<V>) {
      static_assert(!std::is_same_v<V, uint64_t>, "use int64_t for 64-bit integers");
      P.Kind = sizeof(V) == 8 ? tkInt64 : tkInteger;
      P.Unsigned = std::is_same_v<V, uint32_t>;
      P.GetOrd = [Getter](const TPublishedObject& O) {
        return static_cast<int64_t>((detail::Self<C>(O).*Getter)());
      };
      if (Setter)
        P.SetOrd = [Setter](TPublishedObject& O, int64_t X) {
          (detail::Self<C>(O).*Setter)(static_cast<V>(X));
        };
    } else if constexpr (std::is_floating_point_v<V>) {
      P.Kind = tkFloat;
      P.FloatType = std::is_same_v<V, float> ? TFloatType::ftSingle : TFloatType::ftExtended;
      P.GetFloat = [Getter](const TPublishedObject& O) {
        return static_cast<double>((detail::Self<C>(O).*Getter)());
      };
      if (Setter)
        P.SetFloat = [Setter](TPublishedObject& O, double X) {
          (detail::Self<C>(O).*Setter)(static_cast<V>(X));
        };
    } else if constexpr (std::is_same_v<V, std::string>) {
      P.Kind = tkLString;
      P.GetStr = [Getter](const TPublishedObject& O) -> std::string {
        return (detail::Self<C>(O).*Getter)();
      };
      if (Setter)
        P.SetStr = [Setter](TPublishedObject& O, const std::string& X) {
          (detail::Self<C>(O).*Setter)(X);
        };
    } else if constexpr (detail::IsPublishedPointer<V>::value) {
      using T = std::remove_pointer_t<V>;
      P.Kind = tkClass;
      P.ObjectClass = &std::remove_cv_t<T>::StaticClass;
      P.GetObj = [Getter](const TPublishedObject& O) -> TPublishedObject* {
        return const_cast<std::remove_cv_t<T>*>((detail::Self<C>(O).*Getter)());
      };
      if (Setter)
        P.SetObj = [Setter](TPublishedObject& O, TPublishedObject* X) {
          (detail::Self<C>(O).*Setter)(dynamic_cast<std::remove_cv_t<T>*>(X));
        };
    } else if constexpr (std::is_same_v<V, TPublishedMethod>) {
      P.Kind = tkMethod;
      P.Stored = false;
      P.GetMethod = [Getter](const TPublishedObject& O) { return (detail::Self<C>(O).*Getter)(); };
      if (Setter)
        P.SetMethod = [Setter](TPublishedObject& O, TPublishedMethod X) {
          (detail::Self<C>(O).*Setter)(std::move(X));
        };
    } else {
      static_assert(sizeof(V) == 0, "unsupported property type");
    }
    FProps.push_back(std::move(P));
    return *this;
  }

  std::string FName;
  std::vector<TPropInfo> FProps;
  std::vector<TDefinedProp> FDefined;
};

// Equal texts ignoring the case of ASCII letters, as property and value names compare.
bool SameText(std::string_view A, std::string_view B);
// Copies one published value between objects, converting through its text when
// the kinds differ; objects and methods of different kinds are left alone.
void CopyPropValue(const TPropInfo& From, const TPublishedObject& Source, const TPropInfo& To,
                   TPublishedObject& Dest);

// Helpers that need the full reader and writer live in ComponentStream.h.
void DefineBinaryProp(TDefinedProp& D, std::function<void(const TPublishedObject&, TStream&)> Write,
                      std::function<void(TPublishedObject&, TStream&)> Read);
[[noreturn]] void RaiseNoPropertyToModify(const std::string& ClassName);

template <class C, class Parent>
TPropInfo& TClassDecl<C, Parent>::Last() {
  if (FProps.empty()) RaiseNoPropertyToModify(FName);
  return FProps.back();
}

template <class C, class Parent>
TClassDecl<C, Parent>& TClassDecl<C, Parent>::Binary(const char* Name,
                                                     void (C::*Write)(TStream&) const,
                                                     void (C::*Read)(TStream&)) {
  TDefinedProp D;
  D.Name = Name;
  DefineBinaryProp(
      D, [Write](const TPublishedObject& O, TStream& S) { (detail::Self<C>(O).*Write)(S); },
      [Read](TPublishedObject& O, TStream& S) { (detail::Self<C>(O).*Read)(S); });
  FDefined.push_back(std::move(D));
  return *this;
}

}  // namespace vev
