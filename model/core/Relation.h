// Relations between classes: a TXOMRelation is the class of the link objects
// between a source, a target and an optional second target class. Its flags
// decide what destroying a linked object does: 2 (restrict) keeps an object
// that still has links, 4 (cascade) destroys its links with it. A relation
// owned by a model registers itself there when SetRelation gives it its
// classes; the registry entry lives as long as the relation.
#pragma once

#include <cstdint>
#include <string>

#include "model/core/XOMObject.h"

namespace vev {

enum : uint8_t { rfRestrict = 2, rfCascade = 4 };

// The separator inside the message of ERIFailed: LF CR LF CR.
inline constexpr char kRISeparator[] = "\n\r\n\r";

class TXOMRelation : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // Flags 0 until SetRelation.
  TXOMRelation(const TMetaClass& ItemClass, TPersistent* Owner, const std::string& Text1,
               const std::string& Text2, const std::string& Name);
  ~TXOMRelation() override;

  // Stores the classes and the flags; in a model, registers the relation there
  // (a second call updates the same entry).
  virtual void SetRelation(TXOMClass* Source, TXOMClass* Target, uint8_t Flags,
                           TXOMClass* Target2 = nullptr);
  uint8_t Flags() const { return FFlags; }
  const std::string& Text1() const { return FText1; }
  const std::string& Text2() const { return FText2; }
  TModelRelation* RegistryEntry() const { return FEntry; }
  bool IsRegistered() const { return FEntry != nullptr; }

  // A new link between the given objects (none for an end that is not given).
  TXOMObject* Link(TOMObject* Source, TOMObject* Target, TOMObject* Target2 = nullptr);
  // The first link whose ends are the given objects (an end not given matches
  // anything); the object the link was copied from, or the link itself.
  virtual TOMObject* FindLinked(TOMObject* Source, TOMObject* Target2, TOMObject* Target);
  // Destroys, last to first, every link from Source to Target (and Target2 when given).
  virtual void Unlink(TOMObject* Source, TOMObject* Target, TOMObject* Target2 = nullptr);
  // Whether a link matches the given ends (GUIDs compared exactly).
  static bool Matches(const TOMObject& Link, const TOMObject* Source, const TOMObject* Target,
                      const TOMObject* Target2);
  // A link's ends, looked up by GUID in the end classes (and cached in the link).
  TOMObject* LinkSource(TOMObject& Link) const;
  TOMObject* LinkTarget(TOMObject& Link) const;
  TOMObject* LinkTarget2(TOMObject& Link) const;

  // Registers the callback here and on the end classes.
  void AddRelationNotifier(const TXOMCallback& Callback);
  void RemoveRelationNotifier(const TXOMCallback& Callback);

 private:
  std::string FText1, FText2;
  uint8_t FFlags = 0;
  TModelRelation* FEntry = nullptr;
};

}  // namespace vev
