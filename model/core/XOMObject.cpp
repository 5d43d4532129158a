/*
 * Implements the extended object model layer: objects whose property definitions are built lazily,
 * once per class, in a shared registry under a recursive lock; classes that hold those objects;
 * and a model that keeps registries of its classes and relations. A class forwards each change of
 * its objects to its notifiers, which dispatch through the notify thread found by walking owners
 * up to the model. Destroying an object runs restrict and cascade checks over the model's relation
 * entries, and waits for any callback being delivered before the object is freed. The model saves
 * and loads itself as binary data, optionally zlib-compressed, to streams and files.
 */
#include "model/core/XOMObject.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "model/core/ClassSort.h"
#include "model/core/ComponentStream.h"
#include "model/core/Filter.h"
#include "model/core/ObjectXml.h"
#include "model/core/PropEngine.h"
#include "model/core/Relation.h"
#include "model/core/StringList.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Hands the property engine what it needs of this layer, once, before the
// first object, class or model of this layer exists.
void ConnectToPropEngine() {
  // A function-local static is initialised exactly once, even when the first calls race. Every
  // constructor of this layer calls this function, so whichever object, class or model is created
  // first connects the layer.
  static const bool Connected = [] {
    TPropObjectLayer Layer;
    Layer.CommonClass = &TXOMObject::StaticClass();
    Layer.Caption = [](TPublishedObject& Object) {
      // A reference dynamic_cast throws std::bad_cast when the object is not a TXOMObject.
      return dynamic_cast<TXOMObject&>(Object).GetCaption();
    };
    ConnectObjectLayer(std::move(Layer));
    return true;
  }();
  (void)Connected;
}

}  // namespace

void InitializeObjectModel() {
  // The layer is connected before the shared accessors below are reached for the first time.
  ConnectToPropEngine();
  Trashbin();
  PropLock();
  MainProps();
  CommonProps();
  PropEngine();
}

void CopyPublishedState(TPublishedObject& Dest, const TPublishedObject& Source, int Depth) {
  // Nested published objects are copied at most kMaxStreamDepth levels deep. Anything deeper is
  // left as it was, which also ends cycles between objects.
  if (Depth > kMaxStreamDepth) return;
  for (const TPropInfo& P : Dest.ClassType().Props()) {
    if (!P.Stored) continue;
    if (P.Kind == tkClass) {
      TPublishedObject* D = P.GetObj(Dest);
      const TPublishedObject* S = P.GetObj(Source);
      // Pairs with a missing side, or where both sides are the same object, are skipped so nothing
      // is assigned onto itself.
      if (!D || !S || D == S) continue;
      // Nested classes and string lists use Assign, XOM objects use AssignObject, and other
      // objects of the same class are copied property by property. Objects of differing classes
      // are left alone.
      if (dynamic_cast<TOMClass*>(D) || dynamic_cast<TStringList*>(D))
        D->Assign(S);
      else if (auto* X = dynamic_cast<TXOMObject*>(D))
        X->AssignObject(S);
      else if (&D->ClassType() == &S->ClassType())
        CopyPublishedState(*D, *S, Depth + 1);
      continue;
    }
    if (P.Writable() && P.Kind != tkMethod) CopyPropValue(P, Source, P, Dest);
  }
}

// --- TXOMObject ---

const TMetaClass& TXOMObject::StaticClass() {
  // Marked is published but not stored. The assignment code here copies only stored properties, so
  // an object's mark never travels with its values.
  static const TMetaClass Class = TClassDecl<TXOMObject, TOMObject>("TXOMObject")
                                      .Prop("Marked", &TXOMObject::Marked, &TXOMObject::SetMarked)
                                      .NotStored();
  return Class;
}

TXOMObject::TXOMObject() {
  ConnectToPropEngine();
}

void TXOMObject::AfterConstruction() {
  EnsureClassProps();
}

void TXOMObject::EnsureClassProps() {
  TOMProps& Main = MainProps();
  // This check runs without the lock. Once the lock is held, DefineProps and the hidden Marked
  // registration run only when BuildForClass reports true.
  if (Main.HasClass(&ClassType())) return;
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  if (Main.BuildForClass(this, false)) {
    DefineProps();
    if (TOMProp* P = RegisterProp("Marked", pdBoolean)) P->Visible = false;
  }
}

void TXOMObject::AssignObject(const TPersistent* Source) {
  TOMObject::AssignObject(Source);
  AssignProps(Source, true);
}

void TXOMObject::ApplyDefaults() {
  EnsureClassProps();
  // Called from Notify on evAdded, so an object receives the defaults of every property of its
  // class when it joins a class.
  for (TOMProp* P : MainProps().ForClass(&ClassType())) P->ApplyDefault(this);
}

int TXOMObject::PropCount() {
  EnsureClassProps();
  return MainProps().CountForClass(&ClassType());
}

TOMProp* TXOMObject::GetProp(int Index) {
  EnsureClassProps();
  return MainProps().GetForClass(&ClassType(), Index);
}

void TXOMObject::SetClassItem(int Index, TXOMObject* Object) {
  if (TXOMClass* C = GetXOMClass()) C->SetXItem(Index, Object);
}

TOMProp* TXOMObject::FindProp(const std::string& Name) {
  EnsureClassProps();
  return PropEngine().FindForObject(this, Name);
}

std::string TXOMObject::GetCaption() {
  EnsureClassProps();
  return PropEngine().BuildCaption(&ClassType(), this, "...");
}

std::string TXOMObject::GetSourceCaption() {
  auto* S = dynamic_cast<TXOMObject*>(CachedSource());
  return S ? S->GetCaption() : std::string();
}

std::string TXOMObject::GetTargetCaption() {
  auto* T = dynamic_cast<TXOMObject*>(CachedTarget());
  return T ? T->GetCaption() : std::string();
}

TOMProp* TXOMObject::RegisterProp(const std::string& Name, int DataType) {
  EnsureClassProps();
  return PropEngine().RegisterProp(this, Name, DataType);
}

void TXOMObject::Notify(TObject* Sender, TOMProp* Prop, bool Synchronous, int Event) {
  if (TXOMClass* C = GetXOMClass()) C->Notify(Sender, this, Synchronous, Event, Prop, C);
  // The class hears the event first; the defaults are applied only afterwards.
  if (Event == evAdded) ApplyDefaults();
}

TXOMClass* TXOMObject::GetXOMClass() const {
  return dynamic_cast<TXOMClass*>(Collection());
}

void TXOMObject::NewGUID() {
  SetGUID(NewGUIDString());
}

TXOMObject* TXOMObject::MoveToClass(TXOMClass* Class, bool Force) {
  if (!Class) {
    MoveTo(nullptr);  // destroys the object
    return nullptr;
  }
  // Without Force, the move is refused when the target already holds an object with the same GUID.
  // The object then stays where it was and the result is null.
  if (!Force && Class->FindByGUID(GUID())) return nullptr;
  MoveTo(Class);
  Touch(nullptr, nullptr);
  // Firing evAdded through the object's own Notify also applies the property defaults in the new
  // class.
  Notify(nullptr, nullptr, false, evAdded);
  return this;
}

TXOMObject* TXOMObject::CopyInto(TXOMClass* Class, bool Force) {
  if (!Class) return nullptr;
  // Without Force, an object with the same GUID in the target receives this object's values and is
  // returned. With Force, a new copy is always added, even if the GUID is then held twice.
  if (!Force)
    if (auto* Existing = dynamic_cast<TXOMObject*>(Class->FindByGUID(GUID()))) {
      Existing->AssignObject(this);
      return Existing;
    }
  return dynamic_cast<TXOMObject*>(CopyTo(Class));
}

TXOMObject* TXOMObject::CloneInto(TXOMClass* Class, bool Force) {
  if (!Class) return nullptr;
  // Unlike CopyInto, an existing object with the same GUID is returned unchanged.
  if (!Force)
    if (auto* Existing = dynamic_cast<TXOMObject*>(Class->FindByGUID(GUID()))) return Existing;
  return dynamic_cast<TXOMObject*>(CloneRefTo(Class));
}

void TXOMObject::AssignProps(const TPersistent* Source, bool Deep) {
  if (!Source) return;
  // The base state is copied for any source; properties are copied only from another TXOMObject.
  AssignBase(Source);
  const auto* S = dynamic_cast<const TXOMObject*>(Source);
  if (!S || S == this) return;
  const TMetaClass& Mine = ClassType();
  for (const TPropInfo& From : S->ClassType().Props()) {
    // Properties are matched by name, so the source may be of a different class. Names missing
    // here, and source properties that are not stored, are skipped.
    const TPropInfo* To = Mine.FindProp(From.Name);
    if (!To || !From.Stored) continue;
    if (To->Kind == tkClass) {
      // A source property that is not object-valued yields no object, so the pair is skipped.
      TPublishedObject* SourceObject = From.Kind == tkClass ? From.GetObj(*S) : nullptr;
      TPublishedObject* MyObject = To->GetObj(*this);
      if (!SourceObject) continue;
      if (MyObject) {
        if (dynamic_cast<TOMClass*>(MyObject)) {
          // A nested class is copied only on a deep assignment; the other object kinds are copied
          // either way.
          if (Deep) MyObject->Assign(SourceObject);
        } else if (auto* X = dynamic_cast<TXOMObject*>(MyObject)) {
          X->AssignObject(SourceObject);
        } else if (&MyObject->ClassType() == &SourceObject->ClassType() &&
                   !dynamic_cast<TStringList*>(MyObject)) {
          CopyPublishedState(*MyObject, *SourceObject);
        } else {
          MyObject->Assign(SourceObject);
        }
      } else if (To->SetObj) {
        // When this object has no object in that property, the source's object pointer is handed
        // to the setter.
        To->SetObj(*this, SourceObject);
      }
      continue;
    }
    // A value is copied only into a writable property, and only when the source has a getter of
    // some kind.
    if (!To->Writable() || (!From.GetOrd && !From.GetFloat && !From.GetStr && !From.GetMethod))
      continue;
    CopyPropValue(From, *S, *To, *this);
  }
}

void TXOMObject::AssignKeepGUID(const TPersistent* Source) {
  const std::string Own = GUID();
  AssignObject(Source);
  // The GUID held before the assignment is written back, whatever AssignObject wrote.
  SetGUID(Own);
}

bool TXOMObject::Validate(TObject* Sender, std::string& Message, TOMProp* Prop) {
  EnsureClassProps();
  if (Prop) {
    // Validating a single property does not consult OnValidateProp, and it notifies only on
    // success.
    const bool Ok = Prop->Validate(this, Message);
    if (Ok) Notify(Sender, Prop, true, evPropValidated);
    return Ok;
  }
  for (TOMProp* P : MainProps().ForClass(&ClassType())) {
    // The first failure ends the loop, so Message describes that failure. OnValidateProp runs only
    // after the built-in check has passed, and evValidated fires only when every property passes.
    bool Ok = P->Validate(this, Message);
    if (Ok && OnValidateProp) Ok = OnValidateProp(P, Message);
    if (!Ok) return false;
  }
  Notify(Sender, nullptr, true, evValidated);
  return true;
}

std::vector<TOMProp*> TXOMObject::GetPropsOfTypes(uint32_t TypeSet) {
  EnsureClassProps();
  return PropEngine().GetPropsOfTypes(this, TypeSet, 0);
}

TOMProp* TXOMObject::FindPropDef(const std::string& Name) {
  EnsureClassProps();
  return MainProps().FindForClass(&ClassType(), Name);
}

int TXOMObject::CountListProps(int Which) {
  EnsureClassProps();
  int N = 0;
  for (TOMProp* P : MainProps().ForClass(&ClassType()))
    if ((P->DataType == pdObject || P->DataType == pdList) &&
        (Which == -1 || P->Visible == (Which == 1)))
      ++N;
  return N;
}

int TXOMObject::RelationCount() {
  TXOMClass* C = GetXOMClass();
  // Returns 0 outside an XOM class or when the class keeps no relations list. GetRelations
  // rebuilds that list on every call.
  TModelRelations* R = C ? C->GetRelations() : nullptr;
  return R ? R->Count() : 0;
}

namespace {

// The restrict check of Object in Class: the name of the first relation flagged
// 2 in which the object still has a link, in any of the roles Class plays there.
bool RestrictCheck(TXOMObject& Object, TXOMClass& Class, std::string& Reason) {
  TXOMModel* Model = Class.GetXModel();
  if (!Model) return true;
  for (TModelRelation* E : Model->CollectRelations(&Class, 1 | 2 | 4)) {
    auto* Relation = dynamic_cast<TXOMRelation*>(E->Relation);
    // Only entries flagged rfRestrict whose relation class is a TXOMRelation are checked.
    if (!(E->Flags & rfRestrict) || !Relation) continue;
    std::lock_guard<std::recursive_mutex> Guard(Relation->Mutex());
    for (int I = 0; I < Relation->Count(); ++I) {
      const TOMObject& L = *Relation->GetItem(I);
      // A link blocks the destroy only in a role this class plays in that entry. A class that
      // plays several roles is checked in each of them.
      if ((E->SourceClass == &Class && L.SourceGUID() == Object.GUID()) ||
          (E->TargetClass == &Class && L.TargetGUID() == Object.GUID()) ||
          (E->Target2Class == &Class && L.Target2GUID() == Object.GUID())) {
        Reason = E->RelationName;
        return false;
      }
    }
  }
  return true;
}

// Destroys Object's links in every relation flagged 4, in each role Class plays there.
void Cascade(TXOMObject& Object, TXOMClass& Class) {
  TXOMModel* Model = Class.GetXModel();
  if (!Model) return;
  const std::string GUID = Object.GUID();
  for (TModelRelation* E : Model->CollectRelations(&Class, 1 | 2 | 4)) {
    auto* Relation = dynamic_cast<TXOMRelation*>(E->Relation);
    // An entry whose relation is this very class is skipped, so the class never destroys links of
    // its own collection from inside its own DestroyObject.
    if (!(E->Flags & rfCascade) || !Relation || Relation == &Class) continue;
    const bool AsSource = E->SourceClass == &Class, AsTarget = E->TargetClass == &Class,
               AsTarget2 = E->Target2Class == &Class;
    std::lock_guard<std::recursive_mutex> Guard(Relation->Mutex());
    // The loop walks backwards so removals do not shift links still to be visited. A link's own
    // destruction can cascade and remove more than one link, which the bounds check below allows
    // for.
    for (int I = Relation->Count() - 1; I >= 0; --I) {
      if (I >= Relation->Count()) continue;
      TOMObject* L = Relation->GetItem(I);
      if ((AsSource && L->SourceGUID() == GUID) || (AsTarget && L->TargetGUID() == GUID) ||
          (AsTarget2 && L->Target2GUID() == GUID))
        Relation->DestroyObject(L);
    }
  }
}

}  // namespace

bool TXOMObject::CanDestroy(std::string& Reason) {
  TXOMClass* C = GetXOMClass();
  // An object outside an XOM class can always be destroyed.
  return !C || RestrictCheck(*this, *C, Reason);
}

bool TXOMObject::CanDestroyMask8(std::string&) {
  return true;  // only bit 2 of the mask switches the check on
}

bool TXOMObject::CanDestroyMask10(std::string& Reason) {
  return CanDestroy(Reason);
}

void TXOMObject::WriteXML(std::vector<std::string>& Lines) {
  const std::string Type = XmlName(ClassName());
  Lines.push_back("<" + Type + ">");
  for (TOMProp* P : RenderedProps(*this)) {
    const std::string Name = XmlName(P->PropName);
    // Each property becomes one child element holding its escaped text; nothing is written as
    // attributes.
    Lines.push_back("<" + Name + ">" + XmlEscape(P->GetText(this)) + "</" + Name + ">");
  }
  Lines.push_back("</" + Type + ">");
}

std::string TXOMObject::GetXML() {
  std::vector<std::string> Lines;
  WriteXML(Lines);
  std::string Text;
  // Every line ends with CRLF, the last one included.
  for (const std::string& L : Lines) Text += L + "\r\n";
  return Text;
}

std::string TXOMObject::PropsToText() {
  return PropsToTextForm(*this);
}

void TXOMObject::PropsFromText(const std::string& Text) {
  PropsFromTextForm(*this, Text);
}

// --- TXOMClass ---

const TMetaClass& TXOMClass::StaticClass() {
  static const TMetaClass Class = TClassDecl<TXOMClass, TOMClass>("TXOMClass");
  return Class;
}

TXOMClass::TXOMClass(const TMetaClass& ItemClass, TPersistent* Owner, uint8_t Options,
                     const std::string& Name)
    : TOMClass(ItemClass, Owner, 0, Name), FOptions(Options) {
  ConnectToPropEngine();
  // The option bits decide whether a relations list, notifiers and a filter exist. A class whose
  // items are relation entries never gets its own relations list.
  if ((Options & coCreateRelations) && &ItemClass != &TModelRelation::StaticClass())
    FRelations = std::make_unique<TModelRelations>(nullptr, "rels: " + Name);
  if (Options & coCreateNotifiers) FNotifiers = std::make_unique<TXOMNotifiers>();
  if (Options & coCreateFilter) FFilter = std::make_unique<TOMFilter>();
  // The model's own class and relation registries have the model as owner. Excluding their item
  // classes keeps those registries from registering themselves.
  if (auto* Model = dynamic_cast<TXOMModel*>(Owner); Model &&
                                                     &ItemClass != &TModelClass::StaticClass() &&
                                                     &ItemClass != &TModelRelation::StaticClass()) {
    Model->RegisterClass(this);
    FRegistered = true;
  }
}

TXOMClass::~TXOMClass() {
  // The destroying event goes out synchronously while the class is still whole. FClearing then
  // makes ItemRemoved return early, and makes DestroyObject skip the restrict and cascade checks,
  // for the objects removed during teardown.
  Notify(nullptr, this, true, evDestroying, nullptr, this);
  FClearing = true;
  // Nothing queued about this class or its objects outlives them (only its own
  // notifiers queue entries about them).
  if (TXOMNotifyThread* Queue = FNotifiers ? NotifyThread() : nullptr) {
    Queue->RemoveClass(this);
    for (const auto& Item : FItems) Queue->RemoveObject(Item.get());
    Queue->WaitForDelivery();
  }
  // While the model itself is being destroyed, its registry is not touched.
  if (FRegistered)
    if (TXOMModel* Model = GetXModel(); Model && !Model->Destroying()) Model->UnregisterClass(this);
}

void TXOMClass::EnsureClassProps() {
  // This follows the same lazy scheme as the object's, without the hidden Marked property.
  if (MainProps().HasClass(&ClassType())) return;
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  if (MainProps().BuildForClass(this, false)) DefineProps();
}

void TXOMClass::ChangeOwner(TPersistent* NewOwner) {
  // The class leaves the old model's registry before its owner changes, and registers only when
  // the new owner is a model. Unlike the constructor, there is no check on the item class here.
  if (FRegistered)
    if (TXOMModel* Old = GetXModel(); Old && !Old->Destroying()) Old->UnregisterClass(this);
  FRegistered = false;
  TOMClass::ChangeOwner(NewOwner);
  if (auto* Model = dynamic_cast<TXOMModel*>(NewOwner)) {
    Model->RegisterClass(this);
    FRegistered = true;
  }
}

TModelRelations* TXOMClass::GetRelations() {
  if (!FRelations) return nullptr;
  // The list is cleared and refilled with copies of the model's entries in which this class plays
  // any role. The pointer stays owned by the class, and its contents last until the next call.
  FRelations->Clear();
  if (TXOMModel* Model = GetXModel())
    for (TModelRelation* Entry : Model->CollectRelations(this, 1 | 2 | 4))
      FRelations->Add()->AssignObject(Entry);
  return FRelations.get();
}

TXOMObject* TXOMClass::GetXItem(int Index) const {
  return dynamic_cast<TXOMObject*>(GetItem(Index));
}

bool TXOMClass::NotificationsActive() const {
  if (!FNotifications) return false;
  const TXOMModel* Model = GetXModel();
  // A class with no model depends only on its own switch.
  return !Model || Model->NotificationsOn();
}

int TXOMClass::PropCount() {
  EnsureClassProps();
  return MainProps().CountForClass(&ClassType());
}

TOMProp* TXOMClass::GetProp(int Index) {
  EnsureClassProps();
  return MainProps().GetForClass(&ClassType(), Index);
}

std::string TXOMClass::GetCaption() {
  EnsureClassProps();
  return PropEngine().BuildCaption(&ClassType(), this, Name());
}

void TXOMClass::SetDefaultMarked(bool Value) {
  FDefaultMarked = Value;
  // The default mark is also applied to every existing object; AddObject gives it to new ones.
  MarkAll(Value);
}

void TXOMClass::MarkAll(bool Value) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  for (int I = 0; I < Count(); ++I)
    if (TXOMObject* X = GetXItem(I)) X->SetMarked(Value);
}

void TXOMClass::DeleteByGUID(const std::string& GUID) {
  if (TOMObject* O = FindByGUID(GUID)) DestroyObject(O);
}

void TXOMClass::Exchange(int I, int J) {
  if (I < 0 || J < 0 || I >= Count() || J >= Count() || I == J) return;
  const int Lo = std::min(I, J), Hi = std::max(I, J);
  // Taking Move as from and to, items a b c d e with I=1 and J=4 become a e b c d, then a e c d b,
  // so only the two items trade places.
  Move(Hi, Lo);
  Move(Lo + 1, Hi);
}

TXOMObject* TXOMClass::AddObject() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  // The fullness check and the Add happen under FLock, so callers that also take FLock cannot
  // overfill the class between them. A full class raises error 100.
  if (IsFull()) throw EXOMError(100, GetCaption() + ": Maximum number of objects reached.");
  auto* Object = dynamic_cast<TXOMObject*>(Add());
  if (Object) Object->SetMarked(FDefaultMarked);
  return Object;
}

TXOMModel* TXOMClass::GetXModel() const {
  return dynamic_cast<TXOMModel*>(Owner());
}

void TXOMClass::Clear() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  // The previous FClearing is restored on both exits, so a Clear nested inside a destructor leaves
  // the flag set.
  const bool Was = FClearing;
  FClearing = true;
  const bool HadObjects = Count() > 0;
  // Queued entries for the objects are dropped, and the delivery in progress ends, before the
  // objects are freed.
  if (TXOMNotifyThread* Queue = HadObjects && FNotifiers ? NotifyThread() : nullptr) {
    for (const auto& Item : FItems) Queue->RemoveObject(Item.get());
    Queue->WaitForDelivery();
  }
  try {
    TOMClass::Clear();
  } catch (...) {
    FClearing = Was;
    throw;
  }
  FClearing = Was;
  // Only a class that had objects marks its model as modified.
  if (HadObjects)
    if (TOMModel* M = GetModel()) M->SetModified(true);
}

void TXOMClass::CopyMissingTo(TOMClass* Target) {
  if (!Target) return;
  for (int I = 0; I < Count(); ++I) {
    TOMObject* O = GetItem(I);
    // Objects whose GUID the target already holds are left untouched; the rest are added as
    // copies.
    if (!Target->FindByGUID(O->GUID())) Target->Add()->AssignObject(O);
  }
}

bool TXOMClass::MarkAllTrue() {
  SetDefaultMarked(true);
  return FDefaultMarked;
}

bool TXOMClass::MarkAllFalse() {
  SetDefaultMarked(false);
  return FDefaultMarked;
}

int TXOMClass::MarkedCount() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  int N = 0;
  for (int I = 0; I < Count(); ++I)
    if (TXOMObject* X = GetXItem(I); X && X->Marked()) ++N;
  return N;
}

int TXOMClass::UnmarkedCount() {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  // The lock is recursive, so MarkedCount can take FLock again inside it.
  return Count() - MarkedCount();
}

std::vector<TOMProp*> TXOMClass::GetPropsOfTypes(uint32_t TypeSet) {
  EnsureClassProps();
  return PropEngine().GetPropsOfTypes(this, TypeSet, 0);
}

TOMProp* TXOMClass::FindPropDef(const std::string& Name) {
  EnsureClassProps();
  return MainProps().FindForClass(&ClassType(), Name);
}

TOMProp* TXOMClass::RegisterProp(const std::string& Name, int DataType) {
  EnsureClassProps();
  return PropEngine().RegisterProp(this, Name, DataType);
}

void TXOMClass::Notify(TObject* Sender, TPublishedObject* Object, bool Synchronous, int Event,
                       TOMProp* Prop, TXOMClass* Class) {
  // Nothing is dispatched without notifiers or while notifications are inactive. The thread passed
  // on is null when no model sits up the owner chain.
  if (!FNotifiers || !NotificationsActive()) return;
  FNotifiers->Dispatch(Sender, Object, Synchronous, Event, Prop, Class, NotifyThread());
}

TXOMNotifyThread* TXOMClass::NotifyThread() const {
  // Up through the owners: a class owned by an object of a class of a model, and so on.
  TPersistent* Owner = this->Owner();
  // From a model, its thread is returned. From an object, the walk goes to the owner of its
  // collection; from a class, to its own owner. Anything else ends the walk, and the depth cap
  // ends owner cycles with null.
  for (int Depth = 0; Owner && Depth < 64; ++Depth) {
    if (auto* Model = dynamic_cast<TXOMModel*>(Owner)) return &Model->NotifyThread();
    auto* Object = dynamic_cast<TOMObject*>(Owner);
    TOMClass* Class = Object ? Object->Collection() : dynamic_cast<TOMClass*>(Owner);
    Owner = Class ? Class->Owner() : nullptr;
  }
  return nullptr;
}

void TXOMClass::AddNotifier(const TXOMCallback& Callback) {
  // Invalid callbacks are ignored, as is any callback when the class has no notifiers.
  if (!FNotifiers || !Callback.IsValid()) return;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  FNotifiers->AddNotifier(Callback);
}

void TXOMClass::RemoveNotifier(const TXOMCallback& Callback) {
  if (!FNotifiers || !Callback.Code) return;
  {
    std::lock_guard<std::recursive_mutex> Guard(FLock);
    FNotifiers->RemoveNotifier(Callback);
  }
  // After the callback is unlisted, its queued deliveries are dropped and the delivery in progress
  // is awaited.
  if (TXOMNotifyThread* Queue = NotifyThread()) {
    Queue->RemoveCallback(Callback);
    Queue->WaitForDelivery();
  }
}

void TXOMClass::CopyNotifiersFrom(TXOMClass* Class) {
  if (!Class || !Class->FNotifiers || Class == this) return;
  // Each callback passes through AddNotifier, so invalid ones are skipped here too.
  for (const TXOMCallback& C : Class->FNotifiers->Callbacks()) AddNotifier(C);
}

TXOMObject* TXOMClass::MoveCursor(int Start, int Step, bool Scan) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  if (Count() == 0) {
    // An empty class resets the cursor to -1.
    FCursor = -1;
    return nullptr;
  }
  if (!FFilterActive || !FFilter) {
    // Without an active filter, the start is clamped into range. With 3 items and the cursor at 2,
    // Next asks for 3, is clamped to 2, and returns the last item again.
    const int I = std::clamp(Start, 0, Count() - 1);
    FCursor = I;
    return GetXItem(I);
  }
  // With a filter, the walk goes by Step from Start to the first accepted object. If Scan is
  // false, only Start is tested. When nothing is found, the result is null and the cursor keeps
  // its old value.
  for (int I = Start; I >= 0 && I < Count(); I += Step) {
    TXOMObject* X = GetXItem(I);
    if (X && FFilter->Accepts(*X)) {
      FCursor = I;
      return X;
    }
    if (!Scan) break;
  }
  return nullptr;
}

TXOMObject* TXOMClass::First() {
  return MoveCursor(0, 1, true);
}

TXOMObject* TXOMClass::Last() {
  return MoveCursor(Count() - 1, -1, true);
}

TXOMObject* TXOMClass::Next() {
  // A cursor of -1 counts as 0, so Next after a reset starts at index 1.
  return MoveCursor(std::max(FCursor, 0) + 1, 1, true);
}

TXOMObject* TXOMClass::Prior() {
  return MoveCursor(std::max(FCursor, 0) - 1, -1, true);
}

void TXOMClass::Sort(const std::vector<std::string>& PropNames, bool Descending) {
  TXOMQuickSort Sorter;
  // The last argument is the index of the last property name, -1 for an empty list.
  Sorter.SortClass(*this, PropNames, false, Descending, static_cast<int>(PropNames.size()) - 1);
}

void TXOMClass::Reorder(const std::vector<int>& Order) {
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  // Order must be a permutation of the current indices. A wrong size, an index out of range or a
  // repeated index returns before anything moves. For example, items a b c with Order {2,0,1}
  // become c a b, without notifications.
  if (Order.size() != FItems.size()) return;
  std::vector<std::unique_ptr<TOMObject>> Sorted;
  Sorted.reserve(FItems.size());
  std::vector<bool> Taken(FItems.size());
  for (const int I : Order) {
    if (I < 0 || static_cast<size_t>(I) >= FItems.size() || Taken[static_cast<size_t>(I)]) return;
    Taken[static_cast<size_t>(I)] = true;
  }
  for (const int I : Order) Sorted.push_back(std::move(FItems[static_cast<size_t>(I)]));
  FItems = std::move(Sorted);
}

void TXOMClass::WriteXML(std::vector<std::string>& Lines) {
  // The lock is held across every object, so the listing comes from one consistent state.
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  const std::string Type = XmlName(ClassName());
  Lines.push_back("<" + Type + ">");
  for (int I = 0; I < Count(); ++I)
    if (TXOMObject* X = GetXItem(I)) X->WriteXML(Lines);
  Lines.push_back("</" + Type + ">");
}

std::string TXOMClass::GetXML() {
  std::vector<std::string> Lines;
  WriteXML(Lines);
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\r\n";
  return Text;
}

void TXOMClass::DestroyObject(TOMObject* Object) {
  // A null object, or one held by another collection, is ignored.
  if (!Object || Object->Collection() != this) return;
  auto* X = dynamic_cast<TXOMObject*>(Object);
  if (X && !FClearing) {
    std::string Reason;
    // The restrict check raises ERIFailed, naming the relation, before anything is removed or
    // cascaded. During Clear or teardown, both checks are skipped.
    if (!RestrictCheck(*X, *this, Reason))
      throw ERIFailed(X->GetCaption() + ": " + kRISeparator + "Referential integrity violated." +
                      kRISeparator + "There are still related objects defined." + kRISeparator +
                      "\"" + Reason + "\".");
    Cascade(*X, *this);
  }
  std::unique_ptr<TOMObject> Gone = Extract(Object);
  // A callback about it that the main thread is delivering just now ends first.
  if (TXOMNotifyThread* Queue = FNotifiers ? NotifyThread() : nullptr) Queue->WaitForDelivery();
  // The object is freed only after the wait, so a callback being delivered never outlives it.
  Gone.reset();
}

void TXOMClass::Assign(const TPersistent* Source) {
  TOMClass::Assign(Source);
  const auto* S = dynamic_cast<const TXOMClass*>(Source);
  if (S == this) return;
  // Clear runs for any source other than this one, so a source that is not a TXOMClass leaves the
  // class without objects.
  Clear();
  if (S)
    for (int I = 0; I < S->Count(); ++I)
      if (TXOMObject* X = S->GetXItem(I)) X->CopyInto(this, true);
}

void TXOMClass::ItemAdded(TObject* Sender, TOMObject* Object) {
  TOMClass::ItemAdded(Sender, Object);
  // evAdded is also what applies the property defaults, so objects added while notifications are
  // inactive do not get them here.
  if (NotificationsActive())
    if (auto* X = dynamic_cast<TXOMObject*>(Object)) X->Notify(Sender, nullptr, false, evAdded);
}

void TXOMClass::ItemChanged(TObject* Sender, TOMObject* Object, TOMProp* Prop) {
  TOMClass::ItemChanged(Sender, Object, Prop);
  if (NotificationsActive())
    if (auto* X = dynamic_cast<TXOMObject*>(Object)) X->Notify(Sender, Prop, false, evChanged);
}

void TXOMClass::ItemRemoved(TObject* Sender, TOMObject* Object) {
  // Objects removed during Clear or teardown bypass this notification entirely.
  if (FClearing) return;
  std::lock_guard<std::recursive_mutex> Guard(FLock);
  TOMClass::ItemRemoved(Sender, Object);
  if (NotificationsActive())
    if (auto* X = dynamic_cast<TXOMObject*>(Object)) X->Notify(Sender, nullptr, true, evRemoving);
  if (TXOMNotifyThread* Queue = FNotifiers ? NotifyThread() : nullptr) Queue->RemoveObject(Object);
}

// --- Registry ---

const TMetaClass& TModelClass::StaticClass() {
  static const TMetaClass Class = TClassDecl<TModelClass, TXOMObject>("TModelClass");
  return Class;
}

const TMetaClass& TModelClasses::StaticClass() {
  static const TMetaClass Class = TClassDecl<TModelClasses, TXOMClass>("TModelClasses");
  return Class;
}

TModelClasses::TModelClasses(TPersistent* Owner)
    : TXOMClass(TModelClass::StaticClass(), Owner, 0, "modelclasses") {}

TModelClass* TModelClasses::FindEntry(const TXOMClass* Class) const {
  for (int I = 0; I < Count(); ++I)
    if (GetClassEntry(I)->RegisteredClass() == Class) return GetClassEntry(I);
  return nullptr;
}

void TModelClasses::ClearAll() {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  // Only the objects of the registered classes are cleared; the registry entries stay.
  for (int I = Count() - 1; I >= 0; --I)
    if (TXOMClass* C = GetClassEntry(I)->RegisteredClass()) C->Clear();
}

void TModelClasses::Refresh(bool ClearFirst) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  if (ClearFirst) ClearAll();
  for (int I = Count() - 1; I >= 0; --I)
    if (TXOMClass* C = GetClassEntry(I)->RegisteredClass()) C->AfterConstruction();
}

void TModelClasses::SetAllNotifications(bool Value) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  for (int I = 0; I < Count(); ++I)
    if (TXOMClass* C = GetClassEntry(I)->RegisteredClass()) C->SetNotifications(Value);
}

const TMetaClass& TModelRelation::StaticClass() {
  static const TMetaClass Class = TClassDecl<TModelRelation, TXOMObject>("TModelRelation");
  return Class;
}

void TModelRelation::AssignObject(const TPersistent* Source) {
  TXOMObject::AssignObject(Source);
  if (const auto* S = dynamic_cast<const TModelRelation*>(Source)) {
    Relation = S->Relation;
    RelationName = S->RelationName;
    Text1 = S->Text1;
    Text2 = S->Text2;
    SourceClass = S->SourceClass;
    TargetClass = S->TargetClass;
    Target2Class = S->Target2Class;
    Flags = S->Flags;
  }
}

const TMetaClass& TModelRelations::StaticClass() {
  static const TMetaClass Class = TClassDecl<TModelRelations, TXOMClass>("TModelRelations");
  return Class;
}

TModelRelations::TModelRelations(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TModelRelation::StaticClass(), Owner, 0, Name) {}

TModelRelation* TModelRelations::FindEntry(const TXOMClass* Source, const TXOMClass* Target,
                                           const TXOMClass* Target2) const {
  for (int I = 0; I < Count(); ++I) {
    TModelRelation* E = GetRelationEntry(I);
    if (E->SourceClass == Source && E->TargetClass == Target && E->Target2Class == Target2)
      return E;
  }
  return nullptr;
}

// --- TXOMModel ---

const TMetaClass& TXOMModel::StaticClass() {
  static const TMetaClass Class = TClassDecl<TXOMModel, TOMModel>("TXOMModel");
  return Class;
}

// Both registries are owned by the model but never register themselves, because of the item-class
// check in the TXOMClass constructor.
TXOMModel::TXOMModel() : FModelClasses(this), FModelRelations(this, "modelrelationships") {
  ConnectToPropEngine();
}

TXOMModel::~TXOMModel() {
  // The classes still registered hear that the model goes; after that no
  // queued notification is delivered, and the thread has ended.
  for (int I = 0; I < FModelClasses.Count(); ++I)
    if (TXOMClass* C = FModelClasses.GetClassEntry(I)->RegisteredClass())
      C->Notify(nullptr, C, true, evDestroying, nullptr, C);
  // FDestroying is set after the notifications, so classes destroyed later skip UnregisterClass,
  // and the relation calls do nothing.
  FDestroying = true;
  FNotifyThread.Terminate();
}

void TXOMModel::EnsureClassProps() {
  if (MainProps().HasClass(&ClassType())) return;
  std::lock_guard<std::recursive_mutex> Guard(PropLock());
  if (MainProps().BuildForClass(this, false)) DefineProps();
}

TModelClass* TXOMModel::RegisterClass(TXOMClass* Class) {
  std::lock_guard<std::recursive_mutex> Guard(FModelClasses.Mutex());
  // Nothing checks for duplicates: registering a class twice adds two entries. The entry's name is
  // a copy taken at registration.
  auto* Entry = static_cast<TModelClass*>(FModelClasses.Add());
  Entry->SetRegisteredClass(Class);
  Entry->SetName(Class->Name());
  return Entry;
}

void TXOMModel::UnregisterClass(TXOMClass* Class) {
  if (FDestroying) return;
  std::lock_guard<std::recursive_mutex> Guard(FModelClasses.Mutex());
  if (TModelClass* Entry = FModelClasses.FindEntry(Class)) FModelClasses.DestroyObject(Entry);
  // The entry is removed first; then every relation entry forgets the class.
  ClassRemoved(Class);
}

// The parameters arrive as source, second target, target, and each is stored in its field by name.
// The entry is named after the relation class, or left empty when there is none.
TModelRelation* TXOMModel::RegisterRelation(TXOMClass* Relation, TXOMClass* Source,
                                            TXOMClass* Target2, TXOMClass* Target,
                                            const std::string& Text1, const std::string& Text2,
                                            uint8_t Flags) {
  std::lock_guard<std::recursive_mutex> Guard(FModelRelations.Mutex());
  auto* Entry = static_cast<TModelRelation*>(FModelRelations.Add());
  Entry->Relation = Relation;
  Entry->RelationName = Relation ? Relation->Name() : std::string();
  Entry->SetName(Entry->RelationName);
  Entry->Text1 = Text1;
  Entry->Text2 = Text2;
  Entry->SourceClass = Source;
  Entry->TargetClass = Target;
  Entry->Target2Class = Target2;
  Entry->Flags = Flags;
  return Entry;
}

void TXOMModel::UnregisterRelation(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2) {
  if (FDestroying) return;
  std::lock_guard<std::recursive_mutex> Guard(FModelRelations.Mutex());
  // Only the first entry with exactly this source, target and second target is removed.
  if (TModelRelation* Entry = FModelRelations.FindEntry(Source, Target, Target2))
    FModelRelations.DestroyObject(Entry);
}

void TXOMModel::ClassRemoved(TXOMClass* Class) {
  if (FDestroying) return;
  std::lock_guard<std::recursive_mutex> Guard(FModelRelations.Mutex());
  for (int I = 0; I < FModelRelations.Count(); ++I) {
    TModelRelation* E = FModelRelations.GetRelationEntry(I);
    if (E->SourceClass == Class) E->SourceClass = nullptr;
    if (E->TargetClass == Class) E->TargetClass = nullptr;
    if (E->Target2Class == Class) E->Target2Class = nullptr;
    if (E->Relation == Class) E->Relation = nullptr;
    // The relation itself forgets the class too.
    if (E->Relation) E->Relation->SetLinkClasses(E->SourceClass, E->TargetClass, E->Target2Class);
  }
}

std::vector<TModelRelation*> TXOMModel::CollectRelations(const TXOMClass* Class, int Roles) const {
  std::vector<TModelRelation*> Found;
  for (int I = 0; I < FModelRelations.Count(); ++I) {
    TModelRelation* E = FModelRelations.GetRelationEntry(I);
    // Roles is a bit set: 1 for source, 2 for target, 4 for second target. An entry appears once,
    // even when the class plays several roles in it.
    if (((Roles & 1) && E->SourceClass == Class) || ((Roles & 2) && E->TargetClass == Class) ||
        ((Roles & 4) && E->Target2Class == Class))
      Found.push_back(E);
  }
  return Found;
}

void TXOMModel::NotifyAll(int Event, bool Synchronous) {
  std::lock_guard<std::recursive_mutex> Guard(FModelClasses.Mutex());
  for (int I = 0; I < FModelClasses.Count(); ++I) {
    TXOMClass* C = FModelClasses.GetClassEntry(I)->RegisteredClass();
    if (!C) continue;
    try {
      // Only exceptions derived from std::exception are swallowed; others still end the loop.
      C->Notify(nullptr, nullptr, Synchronous, Event, nullptr, C);
    } catch (const std::exception&) {
      // One class's failure does not keep the others from hearing the event.
    }
  }
}

void TXOMModel::AddNotifierToAll(const TXOMCallback& Callback) {
  std::lock_guard<std::recursive_mutex> Guard(FModelClasses.Mutex());
  for (int I = 0; I < FModelClasses.Count(); ++I)
    if (TXOMClass* C = FModelClasses.GetClassEntry(I)->RegisteredClass()) C->AddNotifier(Callback);
}

void TXOMModel::RemoveNotifierFromAll(const TXOMCallback& Callback) {
  std::lock_guard<std::recursive_mutex> Guard(FModelClasses.Mutex());
  for (int I = 0; I < FModelClasses.Count(); ++I) {
    TXOMClass* C = FModelClasses.GetClassEntry(I)->RegisteredClass();
    if (!C) continue;
    try {
      C->RemoveNotifier(Callback);
    } catch (const std::exception&) {
      // One class's failure does not keep the callback on the others.
    }
  }
}

void TXOMModel::Reset() {
  ClearAll();
  SetModified(false);
  AfterConstruction();
}

TXOMClass* TXOMModel::FindClassByName(const std::string& Name) const {
  for (int I = 0; I < FModelClasses.Count(); ++I) {
    TXOMClass* C = FModelClasses.GetClassEntry(I)->RegisteredClass();
    // Returns the first registered class, in registration order, whose name SameText matches.
    if (C && SameText(C->Name(), Name)) return C;
  }
  return nullptr;
}

TOMProp* TXOMModel::RegisterProp(const std::string& Name, int DataType) {
  EnsureClassProps();
  return PropEngine().RegisterProp(this, Name, DataType);
}

std::vector<uint8_t> CompressModelData(std::span<const uint8_t> Data) {
  // compressBound gives the worst-case size, so a single compress2 call always has room. Level 1
  // trades ratio for speed, and the buffer is then shrunk to the actual size.
  uLongf Size = compressBound(static_cast<uLong>(Data.size()));
  std::vector<uint8_t> Out(Size);
  if (compress2(Out.data(), &Size, Data.data(), static_cast<uLong>(Data.size()), 1) != Z_OK)
    throw EWriteError("Cannot compress the model data");
  Out.resize(Size);
  return Out;
}

std::vector<uint8_t> DecompressModelData(std::span<const uint8_t> Data, uint64_t MaxSize) {
  // No valid deflate stream expands more than about 1032 times; more means damage.
  const uint64_t Limit =
      MaxSize ? MaxSize
              : std::min<uint64_t>(uint64_t{Data.size()} * 1100 + (1 << 20), uint64_t{1} << 31);
  z_stream Z{};
  if (inflateInit(&Z) != Z_OK) throw EReadError("Cannot decompress the model data");
  std::vector<uint8_t> Out;
  uint8_t Block[10240];
  Z.next_in = const_cast<Bytef*>(Data.data());
  Z.avail_in = static_cast<uInt>(Data.size());
  int Rc = Z_OK;
  while (Rc != Z_STREAM_END) {
    Z.next_out = Block;
    Z.avail_out = sizeof Block;
    Rc = inflate(&Z, Z_NO_FLUSH);
    if (Rc != Z_OK && Rc != Z_STREAM_END) {
      // Z_BUF_ERROR means inflate could make no progress, which here means the input ran out
      // before the end of the stream.
      const std::string Reason = Rc == Z_BUF_ERROR ? "the data ends early"
                                 : Z.msg           ? Z.msg
                                                   : "unknown error";
      inflateEnd(&Z);
      throw EReadError("The compressed model data is corrupt: " + Reason);
    }
    const size_t Got = sizeof Block - Z.avail_out;
    // The limit is checked before each block is appended, so the output never grows past it.
    if (Out.size() + Got > Limit) {
      inflateEnd(&Z);
      throw EReadError("The compressed model data is corrupt: it expands beyond any valid size");
    }
    Out.insert(Out.end(), Block, Block + Got);
  }
  inflateEnd(&Z);
  return Out;
}

void TXOMModel::SaveToStream(TStream& Stream, bool Compressed) {
  std::vector<uint8_t> Data = ToBinary();
  if (Compressed) {
    // Compressed output first empties and rewinds the stream. Uncompressed output is written at
    // the current position without truncating.
    Data = CompressModelData(Data);
    Stream.SetSize(0);
    Stream.SetPosition(0);
  }
  Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

void TXOMModel::LoadFromStream(TStream& Stream, bool Compressed) {
  // Notifications stay off while the model is read, and come back in every case.
  struct TSwitchOff {
    TXOMModel& M;
    bool Was;
    ~TSwitchOff() { M.FNotificationsOn = Was; }
  } Switch{*this, FNotificationsOn};
  FNotificationsOn = false;
  Stream.SetPosition(0);
  const int64_t Size = Stream.Size();
  // The whole stream is read from the start; sizes above 2 GiB are refused before anything is
  // allocated.
  if (Size < 0 || Size > (int64_t{1} << 31)) throw EReadError("Model data too large to be read");
  std::vector<uint8_t> Data(static_cast<size_t>(Size));
  Stream.ReadBuffer(Data.data(), Size);
  if (Compressed) Data = DecompressModelData(Data);
  ReadStoredForm(Data);
}

void TXOMModel::LoadFromFile(const std::string& FileName, bool Compressed) {
  std::error_code Ec;
  // A missing file returns quietly, leaving the model and its modified flag unchanged.
  if (!std::filesystem::exists(FileName, Ec)) return;
  TMemoryStream Data;
  Data.LoadFromFile(FileName);
  try {
    LoadFromStream(Data, Compressed);
  } catch (const std::exception&) {
    const std::exception_ptr First = std::current_exception();
    try {
      // If the requested form fails, the other form is tried. For example, a plain file loaded as
      // compressed fails to inflate and is then read as uncompressed. When both fail, the first
      // error is raised.
      LoadFromStream(Data, !Compressed);
    } catch (const std::exception&) {
      std::rethrow_exception(First);
    }
  }
  SetModified(false);
}

void TXOMModel::SaveToFile(const std::string& FileName, bool Compressed) {
  namespace fs = std::filesystem;
  const std::string Backup = FileName + ".~bu~";
  std::error_code Ec;
  // The previous file stays in place until the new one replaces it in one
  // step; the backup is a second name for it while the new file is written.
  struct TBackup {
    std::string Name;
    ~TBackup() {
      std::error_code E;
      fs::remove(Name, E);
    }
  } Cleanup{Backup};
  if (fs::exists(FileName, Ec)) {
    // A stale backup is removed first, because create_hard_link fails when the name already
    // exists.
    fs::remove(Backup, Ec);
    fs::create_hard_link(FileName, Backup, Ec);
    // A hard link keeps a second name without copying; a copy is made only when linking fails.
    if (Ec) fs::copy_file(FileName, Backup, fs::copy_options::overwrite_existing, Ec);
  }
  TMemoryStream Data;
  // The model is serialised to memory before the file is touched, so a failure there leaves the
  // file as it was.
  SaveToStream(Data, Compressed);
  try {
    WriteFileSafely(FileName, [&](TStream& S) { S.WriteBuffer(Data.Memory(), Data.Size()); });
  } catch (...) {
    // The target was never touched; should it have gone missing, the backup brings it back.
    if (!fs::exists(FileName, Ec) && fs::exists(Backup, Ec)) fs::rename(Backup, FileName, Ec);
    throw;
  }
  // The modified flag is cleared only after a successful write. The TBackup destructor removes the
  // backup name on every exit.
  SetModified(false);
}

}  // namespace vev
