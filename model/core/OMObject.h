// The lowest layer of the object model: objects with a GUID identity and a
// change state (TOMObject), the classes that hold them (TOMClass, the extent of
// one kind of object) and the container that is stored in files (TOMModel).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "model/core/MetaClass.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vev {

class TOMClass;
class TOMModel;
class TOMProp;

// Change state of an object (published as State).
enum TObjectState : uint8_t { omCreated = 0, omInserted = 1, omUpdated = 2, omDeleted = 3 };
// Kind of data a model holds; stored, never interpreted.
enum TOMDataType : uint8_t {
  dtSystem,
  dtDataIn,
  dtData,
  dtDataOut,
  dtPendingIn,
  dtTemporary,
  dtEmpty
};

// Error of the object model, with an integer code (100: maximum number of objects reached).
class EXOMError : public Exception {
 public:
  EXOMError(int Code, const std::string& Message) : Exception(Message), FCode(Code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};

// An object could not be destroyed because related objects still exist.
class ERIFailed : public Exception {
 public:
  using Exception::Exception;
};

// A list index outside the list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// A new GUID in registry form: 38 characters, braces, upper-case hexadecimal groups 8-4-4-4-12.
std::string NewGUIDString();
// The object model's clock for CreatedAt and ModifiedAt. It takes the global
// lock and answers the date-time zero, so stamps stay 0 unless set explicitly.
double OMClock();

class TOMObject : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TOMObject();
  ~TOMObject() override;
  TOMObject(const TOMObject&) = delete;
  TOMObject& operator=(const TOMObject&) = delete;

  const std::string& GUID() const { return FGUID; }
  void SetGUID(const std::string& Value);
  const std::string& PreviousGUID() const { return FPreviousGUID; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& Value);
  std::string DisplayName() const { return FName; }
  const std::string& SourceGUID() const { return FSourceGUID; }
  const std::string& TargetGUID() const { return FTargetGUID; }
  const std::string& Target2GUID() const { return FTarget2GUID; }
  virtual void SetSourceGUID(const std::string& Value);
  virtual void SetTargetGUID(const std::string& Value);
  virtual void SetTarget2GUID(const std::string& Value);
  // Cached link objects (not owned); resolving them from the GUIDs is the relations' work.
  TOMObject* CachedSource() const { return FSource; }
  TOMObject* CachedTarget() const { return FTarget; }
  TOMObject* CachedTarget2() const { return FTarget2; }
  void SetCachedLinks(TOMObject* Source, TOMObject* Target, TOMObject* Target2);
  // The object this one was copied from; itself after construction.
  const TOMObject* Origin() const { return FOrigin; }
  TObjectState State() const { return FState; }
  void SetState(TObjectState Value) { FState = Value; }
  double CreatedAt() const { return FCreatedAt; }
  void SetCreatedAt(double Value) { FCreatedAt = Value; }
  double ModifiedAt() const { return FModifiedAt; }
  void SetModifiedAt(double Value) { FModifiedAt = Value; }

  // The collection the object lives in (none for a free-standing object) and its place there.
  TOMClass* Collection() const { return FCollection; }
  int Index() const;
  void SetIndex(int Value);

  virtual TOMClass* GetOMClass() const { return FCollection; }
  // Copies GUID, link GUIDs and cached links, State, origin, Name and ModifiedAt from a TOMObject.
  virtual void AssignObject(const TPersistent* Source);
  virtual void SetLinks(TOMObject* Source, TOMObject* Target, TOMObject* Target2);
  virtual void MarkDeleted() { FState = omDeleted; }
  // A clean object becomes updated; ModifiedAt is stamped; the class hears of the change.
  virtual void Touch(TObject* Sender, TOMProp* Prop);
  // No class (or the trash) destroys the object; otherwise it changes collection.
  virtual void MoveTo(TOMClass* Class);
  virtual TOMObject* CopyTo(TOMClass* Class);
  virtual TOMObject* CloneRefTo(TOMClass* Class);
  // Destroys the object through its class; a free-standing object is left to its owner.
  void Free();

  void Assign(const TPersistent* Source) override { AssignObject(Source); }

 protected:
  // Runs once when the object has entered its first class after construction.
  virtual void AfterConstruction() {}

 private:
  friend class TOMClass;
  TOMClass* FCollection = nullptr;
  std::string FPreviousGUID, FGUID, FName, FSourceGUID, FTargetGUID, FTarget2GUID;
  TOMObject* FSource = nullptr;
  TOMObject* FTarget = nullptr;
  TOMObject* FTarget2 = nullptr;
  const TOMObject* FOrigin;
  TObjectState FState = omCreated;
  double FCreatedAt = 0;
  double FModifiedAt = 0;
  bool FConstructed = false;
};

// The extent of one kind of object: an owned collection of TOMObjects.
class TOMClass : public TCollection {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TOMClass(const TMetaClass& ItemClass, TPersistent* Owner, int Tag, const std::string& Name);
  ~TOMClass() override;
  TOMClass(const TOMClass&) = delete;
  TOMClass& operator=(const TOMClass&) = delete;

  const TMetaClass& ItemClass() const { return *FItemClass; }
  TPersistent* Owner() const { return FOwner; }
  const std::string& GUID() const { return FGUID; }
  // A fixed identity for a class that an owner makes the same way every time.
  void SetGUID(const std::string& Value) { FGUID = Value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  int ClassTag() const { return FClassTag; }
  TOMClass* SourceClass() const { return FSourceClass; }
  TOMClass* TargetClass() const { return FTargetClass; }
  TOMClass* Target2Class() const { return FTarget2Class; }

  int Count() const override { return static_cast<int>(FItems.size()); }
  // Raises EListError "List index out of bounds (N)".
  TOMObject* GetItem(int Index) const;
  virtual void SetItem(int Index, TOMObject* Value);
  TOMObject* operator[](int Index) const { return GetItem(Index); }
  int IndexOf(const TOMObject* Object) const;

  virtual TOMClass* SetLinkClasses(TOMClass* Source, TOMClass* Target, TOMClass* Target2);
  // Each tells the owning model that it was modified.
  virtual void ItemAdded(TObject* Sender, TOMObject* Object);
  virtual void ItemChanged(TObject* Sender, TOMObject* Object, TOMProp* Prop);
  virtual void ItemRemoved(TObject* Sender, TOMObject* Object);
  // The first object whose GUID equals the text exactly, or none.
  TOMObject* FindByGUID(const std::string& GUID) const;
  virtual TOMModel* GetModel() const;
  // A new object through the item class, State omInserted.
  virtual TOMObject* Add();
  virtual void MergeChanges(TOMClass* ChangeSet);
  // No target means the trash.
  virtual void CollectChanges(TOMClass* Target);
  // Copies Name and the link classes.
  void Assign(const TPersistent* Source) override;

  // Destroys every object.
  virtual void Clear();
  // Moves the class to another owner (a loaded model takes over what a fresh one read).
  virtual void ChangeOwner(TPersistent* NewOwner) { FOwner = NewOwner; }
  // Destroys the object at Index / the given object.
  void Delete(int Index);
  virtual void DestroyObject(TOMObject* Object);
  // Takes the object out without destroying it.
  std::unique_ptr<TOMObject> Extract(TOMObject* Object);
  std::unique_ptr<TOMObject> ExtractAt(int Index);
  // Moves every object of Source to the end of this class, in order (Source
  // hears nothing of it: used to take over a freshly read class).
  void TakeAll(TOMClass& Source);
  // Puts an object in at Index (-1: at the end) and returns it.
  TOMObject* Insert(std::unique_ptr<TOMObject> Object, int Index = -1);
  void Move(int From, int To);

  // Collection access for the stream reader and writer.
  TPublishedObject* CollectionItem(int Index) const override { return GetItem(Index); }
  TPublishedObject* AddCollectionItem() override { return NewItem(); }
  void ClearCollection() override { Clear(); }

 protected:
  // A new object through the item class, inserted at the end; its state is left as constructed.
  TOMObject* NewItem();
  std::vector<std::unique_ptr<TOMObject>> FItems;

 private:
  const TMetaClass* FItemClass;
  TPersistent* FOwner;
  std::string FGUID, FName;
  TOMClass* FSourceClass = nullptr;
  TOMClass* FTargetClass = nullptr;
  TOMClass* FTarget2Class = nullptr;
  int FClassTag;
};

// The process-wide trash: moving an object there destroys it.
TOMClass& Trashbin();

// A container that is stored in files as a component stream.
class TOMModel : public TPublishedObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TOMModel();
  ~TOMModel() override;
  TOMModel(const TOMModel&) = delete;
  TOMModel& operator=(const TOMModel&) = delete;

  // The component name, written into the stream header.
  const std::string& Name() const { return FComponentName; }
  void SetName(const std::string& Value) { FComponentName = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(const std::string& Value) { FDescription = Value; }
  TOMDataType OMDataType() const { return FOMDataType; }
  void SetOMDataType(TOMDataType Value) { FOMDataType = Value; }
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }

  // A missing file changes nothing. Plain binary and text files load.
  virtual void LoadFromFile(const std::string& FileName);
  // Writes through a temporary file that replaces the target only when complete.
  virtual void SaveToFile(const std::string& FileName);
  virtual void WriteToStream(TStream& Stream) const;
  virtual void SaveToText(std::string& Text) const;
  // A new memory stream holding the binary form, positioned at 0.
  virtual std::unique_ptr<TMemoryStream> CreateStream() const;
  virtual void LoadFromText(const std::string& Text);
  // Reads the whole stream from position 0 (binary or text form).
  virtual void ReadFromStream(TStream& Stream);

  // The binary form of the model.
  std::vector<uint8_t> ToBinary() const;
  // Reads a stored form (binary or text) into a fresh model of the same class
  // and takes its contents when the whole form was read. On error the model
  // is as it was.
  void ReadStoredForm(std::span<const uint8_t> Data);

 protected:
  // Takes over the state of Fresh, a model of the same class that was just read.
  virtual void TakeContents(TOMModel& Fresh);

 private:
  std::string FComponentName;
  std::string FDescription;
  TOMDataType FOMDataType = dtSystem;
  std::atomic<bool> FModified = false;  // set by any thread that changes an object
};

// Copies the stored state of Source into Dest (same class): scalar properties
// are set, collections hand over their objects, sub-objects recurse, binary
// and other defined values are written and read back. Like the stream
// writer, these walks stop below the deepest nesting a stream may have.
void TakeStoredState(TPublishedObject& Dest, TPublishedObject& Source, int Depth = 0);
// Every class reachable from Root through published properties whose owner is
// From moves to the owner To.
void ChangeClassOwners(TPublishedObject& Root, TPersistent* From, TPersistent* To, int Depth = 0);

}  // namespace vev
