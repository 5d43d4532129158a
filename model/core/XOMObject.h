// The extended layer of the object model: objects with property access,
// marking and validation (TXOMObject), classes with a lock, a limit and marking
// (TXOMClass), and models with a class registry and compressed files (TXOMModel).
//
// Relations (model/core/Relation.h) are checked when an object is destroyed
// (TXOMClass::DestroyObject); change notifications go to the class's
// notifiers (model/core/Notifier.h), queued ones through the model's
// notification thread; cursors, filters (model/core/Filter.h), sorting
// (model/core/ClassSort.h) and the XML and text forms (model/core/ObjectXml.h)
// are operations of the object and the class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/core/Notifier.h"
#include "model/core/OMObject.h"

namespace vev {

class TOMFilter;
class TXOMClass;
class TXOMModel;
class TModelClasses;
class TModelRelations;

// Notification events (delivered by the notifier lists).
enum TXOMEvent : uint8_t {
  evAdded = 0,
  evRemoving = 1,
  evValidated = 2,
  evChanged = 3,
  evPropValidated = 4,
  evDestroying = 11
};

class TXOMObject : public TOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  using TValidatePropEvent = std::function<bool(TOMProp* Prop, std::string& Message)>;

  // The first object of this layer connects it to the property engine.
  TXOMObject();

  bool Marked() const { return FMarked; }
  void SetMarked(bool Value) { FMarked = Value; }
  int GetTag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  TValidatePropEvent OnValidateProp;

  // Also copies the property values (AssignProps(Source, true)).
  void AssignObject(const TPersistent* Source) override;

  // Every definition puts its default into the object where the value is still empty.
  virtual void ApplyDefaults();
  virtual int PropCount();
  virtual TOMProp* GetProp(int Index);
  virtual void SetClassItem(int Index, TXOMObject* Object);
  // Definition by name in the registry of object properties.
  virtual TOMProp* FindProp(const std::string& Name);
  // The caption built from the in-caption properties; "..." when empty.
  virtual std::string GetCaption();
  virtual std::string GetSourceCaption();
  virtual std::string GetTargetCaption();
  virtual bool IsUpdated() const { return State() == omUpdated; }
  // Hook run once per class when its definitions are first built.
  virtual TXOMObject* DefineProps() { return this; }
  virtual TOMProp* RegisterProp(const std::string& Name, int DataType);
  // Hands the event to the class; an added object then receives its defaults.
  virtual void Notify(TObject* Sender, TOMProp* Prop, bool Synchronous, int Event);
  TXOMClass* GetXOMClass() const;
  virtual void NewGUID();
  virtual TXOMObject* MoveToClass(TXOMClass* Class, bool Force);
  virtual TXOMObject* CopyInto(TXOMClass* Class, bool Force);
  virtual TXOMObject* CloneInto(TXOMClass* Class, bool Force);
  virtual void AssignBase(const TPersistent* Source) { TOMObject::AssignObject(Source); }
  virtual void AssignProps(const TPersistent* Source, bool Deep);
  virtual void AssignKeepGUID(const TPersistent* Source);
  bool Mark() { return FMarked = true; }
  bool Unmark() { return FMarked = false; }
  // With Prop: that definition's check; without: every definition and OnValidateProp.
  virtual bool Validate(TObject* Sender, std::string& Message, TOMProp* Prop);
  // Definitions of this class whose data type is in TypeSet (bit n: data type n).
  virtual std::vector<TOMProp*> GetPropsOfTypes(uint32_t TypeSet);
  virtual TOMProp* FindPropDef(const std::string& Name);
  // Definitions of object or list data type; Which -1 all, else those with Visible = (Which = 1).
  virtual int CountListProps(int Which);
  // Number of relations registered for its class.
  virtual int RelationCount();
  // The restrict check: false, with the relation's name in Reason, while this
  // object still has links in a relation flagged 2 (mask 2 and 10; mask 8
  // checks nothing). True for an object without a class.
  virtual bool CanDestroy(std::string& Reason);
  virtual bool CanDestroyMask8(std::string& Reason);
  virtual bool CanDestroyMask10(std::string& Reason);
  // "<Type>", one "<Prop>value</Prop>" line per stored published property, "</Type>".
  virtual void WriteXML(std::vector<std::string>& Lines);
  // The lines of WriteXML, each ending in CR LF.
  virtual std::string GetXML();
  // The non-empty stored values as one line of text, and back.
  virtual std::string PropsToText();
  virtual void PropsFromText(const std::string& Text);

  // Builds the definitions of this object's class when they do not exist yet.
  void EnsureClassProps();

 protected:
  void AfterConstruction() override;

 private:
  int FTag = -1;
  bool FMarked = false;
};

// Construction options of a class.
enum : uint8_t { coCreateFilter = 1, coCreateRelations = 2, coCreateNotifiers = 4 };

class TXOMClass : public TOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  // Registers itself in Owner when Owner is a TXOMModel.
  TXOMClass(const TMetaClass& ItemClass, TPersistent* Owner, uint8_t Options,
            const std::string& Name);
  ~TXOMClass() override;

  TXOMObject* GetXItem(int Index) const;
  void SetXItem(int Index, TXOMObject* Object) { SetItem(Index, Object); }
  uint8_t Options() const { return FOptions; }
  int Maximum() const { return FMaximum; }
  void SetMaximum(int Value) { FMaximum = Value; }
  bool Clearing() const { return FClearing; }
  bool Notifications() const { return FNotifications; }
  void SetNotifications(bool Value) { FNotifications = Value; }
  bool DefaultMarked() const { return FDefaultMarked; }
  int CursorIndex() const { return FCursor; }
  void SetCursorIndex(int Value) { FCursor = Value; }
  bool Flag1() const { return FFlag1; }
  bool Flag2() const { return FFlag2; }
  void SetFlags(bool Flag1, bool Flag2) { FFlag1 = Flag1, FFlag2 = Flag2; }

  // The notification switch, and false while the owning model's switch is off.
  bool NotificationsActive() const;
  // Number of definitions of the class object itself.
  int PropCount();
  TOMProp* GetProp(int Index);
  // The caption built for the class object; Name when empty.
  std::string GetCaption();
  int GetTag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  void SetDefaultMarked(bool Value);
  void MarkAll(bool Value);
  // Hook run after the class's definitions were built.
  virtual void DefineProps() {}
  // The after-construction step, run again by the registry's Refresh.
  virtual void AfterConstruction() {}
  // The class lock, re-entrant for the same thread.
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  std::recursive_mutex& Mutex() { return FLock; }
  void DeleteByGUID(const std::string& GUID);
  // Swaps the objects at I and J; indexes outside the class or I = J change nothing.
  void Exchange(int I, int J);
  bool IsFull() const { return FMaximum >= 0 && Count() >= FMaximum; }
  // Adds under the lock; raises EXOMError 100 when the maximum is reached.
  TXOMObject* AddObject();
  TXOMModel* GetXModel() const;
  void Clear() override;
  // Copies every object whose GUID Target lacks.
  void CopyMissingTo(TOMClass* Target);
  bool MarkAllTrue();
  bool MarkAllFalse();
  int MarkedCount();
  int UnmarkedCount();
  std::vector<TOMProp*> GetPropsOfTypes(uint32_t TypeSet);
  TOMProp* FindPropDef(const std::string& Name);
  TOMProp* RegisterProp(const std::string& Name, int DataType);
  // Delivery to the class's notifiers; nothing without them or while inactive.
  virtual void Notify(TObject* Sender, TPublishedObject* Object, bool Synchronous, int Event,
                      TOMProp* Prop, TXOMClass* Class);
  // The class's notifier list (option 4), or none.
  TXOMNotifiers* Notifiers() const { return FNotifiers.get(); }
  // Registers a callback once per identity; nothing without a notifier list.
  void AddNotifier(const TXOMCallback& Callback);
  // Unregisters it and drops what it has queued; once this returns, the
  // callback is not running on the main thread (unless called from there).
  void RemoveNotifier(const TXOMCallback& Callback);
  void CopyNotifiersFrom(TXOMClass* Class);
  // The notification thread of the model this class belongs to (through the
  // objects that own it), or none: then queued notifications are delivered at once.
  TXOMNotifyThread* NotifyThread() const;

  // The cursor: objects in index order, with the filter when it is active.
  // Each move answers the object it lands on (and the cursor takes its index),
  // or none (an empty class sets the cursor to -1; else it stays).
  TXOMObject* First();
  TXOMObject* Last();
  TXOMObject* Next();
  TXOMObject* Prior();
  // The filter (option 1), or none.
  TOMFilter* Filter() const { return FFilter.get(); }
  bool FilterActive() const { return FFilterActive; }
  void SetFilterActive(bool Value) { FFilterActive = Value; }

  // Stable sort by the values of the named properties (names the objects lack are skipped).
  void Sort(const std::vector<std::string>& PropNames, bool Descending);
  // "<ClassType>", the lines of every object in index order, "</ClassType>".
  virtual void WriteXML(std::vector<std::string>& Lines);
  virtual std::string GetXML();

  // Referential integrity first (unless the class is being cleared): an object
  // still linked through a restricting relation raises ERIFailed and stays;
  // links of cascading relations go with it.
  void DestroyObject(TOMObject* Object) override;
  // Puts the objects in the order Order gives (a permutation of the indexes).
  void Reorder(const std::vector<int>& Order);

  void Assign(const TPersistent* Source) override;
  // Leaves the registry of the old owning model and joins the new one's.
  void ChangeOwner(TPersistent* NewOwner) override;
  void ItemAdded(TObject* Sender, TOMObject* Object) override;
  void ItemChanged(TObject* Sender, TOMObject* Object, TOMProp* Prop) override;
  void ItemRemoved(TObject* Sender, TOMObject* Object) override;

  // Builds the definitions of the class object when they do not exist yet.
  void EnsureClassProps();

  // The class's own relation list ("rels: " and the class name; option 2), refilled
  // with copies of every registry relation that has this class as an end. None
  // without the option or outside a model.
  TModelRelations* GetRelations();

 private:
  friend class TXOMModel;
  // A cursor move: from Start by Step to the first object the filter lets through.
  TXOMObject* MoveCursor(int Start, int Step, bool Scan);
  std::unique_ptr<TModelRelations> FRelations;
  std::unique_ptr<TXOMNotifiers> FNotifiers;
  std::unique_ptr<TOMFilter> FFilter;
  bool FFilterActive = false;
  std::recursive_mutex FLock;
  uint8_t FOptions;
  int FMaximum = -1;
  bool FFlag1 = true, FFlag2 = false;
  bool FRegistered = false;
  bool FClearing = false;
  bool FNotifications = false;
  int FTag = -1;
  bool FDefaultMarked = false;
  int FCursor = -1;
};

// A registry entry: one class of a model.
class TModelClass : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TXOMClass* RegisteredClass() const { return FClass; }
  void SetRegisteredClass(TXOMClass* Value) { FClass = Value; }

 private:
  TXOMClass* FClass = nullptr;
};

// A registry entry: one relation of a model, the extent of link objects
// between a source, a target and an optional second target class.
class TModelRelation : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  void AssignObject(const TPersistent* Source) override;

  TXOMClass* Relation = nullptr;
  std::string RelationName, Text1, Text2;
  TXOMClass* SourceClass = nullptr;
  TXOMClass* TargetClass = nullptr;
  TXOMClass* Target2Class = nullptr;
  uint8_t Flags = 0;  // 2 restrict, 4 cascade
};

// The registry of a model's relations ("modelrelationships"), also each class's own list.
class TModelRelations : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TModelRelations(TPersistent* Owner, const std::string& Name);
  TModelRelation* GetRelationEntry(int Index) const {
    return static_cast<TModelRelation*>(GetItem(Index));
  }
  // Exact match of all three ends.
  TModelRelation* FindEntry(const TXOMClass* Source, const TXOMClass* Target,
                            const TXOMClass* Target2) const;
  void ItemAdded(TObject*, TOMObject*) override {}
  void ItemChanged(TObject*, TOMObject*, TOMProp*) override {}
  void ItemRemoved(TObject*, TOMObject*) override {}
};

// The registry of a model's classes ("modelclasses").
class TModelClasses : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  explicit TModelClasses(TPersistent* Owner);

  TModelClass* GetClassEntry(int Index) const { return static_cast<TModelClass*>(GetItem(Index)); }
  TModelClass* FindEntry(const TXOMClass* Class) const;
  // Clears each registered class, last to first.
  void ClearAll();
  // Optionally clears, then runs each class's after-construction step again, last to first.
  void Refresh(bool ClearFirst);
  void SetAllNotifications(bool Value);
  // Registering classes is no change of the model's data.
  void ItemAdded(TObject*, TOMObject*) override {}
  void ItemChanged(TObject*, TOMObject*, TOMProp*) override {}
  void ItemRemoved(TObject*, TOMObject*) override {}
};

class TXOMModel : public TOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }

  TXOMModel();
  ~TXOMModel() override;

  bool Destroying() const { return FDestroying; }
  bool NotificationsOn() const { return FNotificationsOn; }
  void SetNotificationsOn(bool Value) { FNotificationsOn = Value; }
  int GetTag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  int ResultCode = 0;
  std::string ResultText;
  TModelClasses& ModelClasses() { return FModelClasses; }
  // The notification thread that hands queued notifications to the main thread.
  TXOMNotifyThread& NotifyThread() { return FNotifyThread; }
  // Delivers the queued notifications; call it on the main thread.
  int DeliverPending() { return FNotifyThread.DeliverPending(); }
  TModelRelations& ModelRelations() { return FModelRelations; }

  TModelClass* RegisterClass(TXOMClass* Class);
  void UnregisterClass(TXOMClass* Class);
  // Adds a relation entry with the relation's name, texts and flags.
  TModelRelation* RegisterRelation(TXOMClass* Relation, TXOMClass* Source, TXOMClass* Target2,
                                   TXOMClass* Target, const std::string& Text1,
                                   const std::string& Text2, uint8_t Flags);
  void UnregisterRelation(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2);
  // Every relation entry loses the ends that are Class.
  void ClassRemoved(TXOMClass* Class);
  // Relation entries in which Class is the source (Roles bit 1), target (2) or second target (4).
  std::vector<TModelRelation*> CollectRelations(const TXOMClass* Class, int Roles) const;
  // Every registered class hears Event; an error of one class does not stop the others.
  void NotifyAll(int Event, bool Synchronous);
  // On every registered class (an error of one class does not stop the others).
  void AddNotifierToAll(const TXOMCallback& Callback);
  void RemoveNotifierFromAll(const TXOMCallback& Callback);
  // Hook run after the model's definitions were built.
  virtual void DefineProps() {}
  // The after-construction step, run again by Reset.
  virtual void AfterConstruction() {}
  void ClearAll() { FModelClasses.ClearAll(); }
  void Reset();
  TXOMClass* FindClassByName(const std::string& Name) const;
  TOMProp* RegisterProp(const std::string& Name, int DataType);

  using TOMModel::LoadFromFile;
  using TOMModel::SaveToFile;
  // Compressed: the whole stream is zlib data (level 1). Raises on failure with
  // the model unchanged.
  virtual void SaveToStream(TStream& Stream, bool Compressed);
  virtual void LoadFromStream(TStream& Stream, bool Compressed);
  // Tries the other compression setting when the first fails; raises the first
  // error when both fail. A missing file changes nothing.
  virtual void LoadFromFile(const std::string& FileName, bool Compressed);
  // The previous file is kept as FileName + ".~bu~" while the new one is
  // written and is never lost: on failure the target holds the previous
  // content and the error is raised. The backup is removed in every case.
  virtual void SaveToFile(const std::string& FileName, bool Compressed);

  void EnsureClassProps();

 private:
  bool FDestroying = false;
  bool FNotificationsOn = true;
  int FTag = -1;
  // Declared before the registries, so it outlives them.
  TXOMNotifyThread FNotifyThread;
  TModelClasses FModelClasses;
  TModelRelations FModelRelations;
};

// Start-up of the object model: the trash, the property engine connected to
// this layer, its registries and the common registry.
void InitializeObjectModel();

// zlib data of Data at compression level 1.
std::vector<uint8_t> CompressModelData(std::span<const uint8_t> Data);
// Inflates a zlib stream in blocks of 10240 bytes; raises EReadError for corrupt
// data or output beyond MaxSize (0: what the input can legitimately give,
// deflate expanding at most about 1032 times, and never beyond 2 GiB).
std::vector<uint8_t> DecompressModelData(std::span<const uint8_t> Data, uint64_t MaxSize = 0);
// Copies the stored published state of Source into Dest (same class), recursing into sub-objects.
void CopyPublishedState(TPublishedObject& Dest, const TPublishedObject& Source, int Depth = 0);

}  // namespace vev
