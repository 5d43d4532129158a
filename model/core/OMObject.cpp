/*
 * Implements the model's objects, the classes that own them, and the model that loads and saves
 * them. A TOMObject carries a GUID, a change state and up to three links, each kept as a GUID plus
 * a cached pointer. A TOMClass owns its objects through unique_ptr and sets each object's
 * FCollection back-pointer on insert and clears it on extract. Its added, changed and removed
 * hooks mark the owning model as modified. CollectChanges and MergeChanges move objects between
 * classes according to their states. TOMModel reads stored data into a freshly created model of
 * its own class, then moves that model's streamed state over and repoints the class owners.
 */
#include "model/core/OMObject.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "model/core/ComponentStream.h"
#include "model/core/ObjectText.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// Function-local static, created on first use.
std::mutex& GlobalLock() {
  static std::mutex Lock;
  return Lock;
}

// Skips a UTF-8 byte order mark and leading whitespace, then requires one of three keywords
// followed by at least one more byte. For example, "object" alone is 6 bytes and gives false,
// while "  object M" gives true.
bool LooksLikeText(std::span<const uint8_t> Data) {
  size_t I = 0;
  if (Data.size() >= 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF) I = 3;
  while (I < Data.size() &&
         (Data[I] == ' ' || Data[I] == '\t' || Data[I] == '\r' || Data[I] == '\n'))
    ++I;
  const std::string_view Rest(reinterpret_cast<const char*>(Data.data()) + I, Data.size() - I);
  for (const char* K : {"object", "inherited", "inline"})
    if (Rest.size() > std::strlen(K) && Rest.compare(0, std::strlen(K), K) == 0) return true;
  return false;
}

}  // namespace

// Each thread seeds its own generator once from eight random_device values. Two 64-bit draws then
// fill the 16 bytes in host byte order.
std::string NewGUIDString() {
  thread_local std::mt19937_64 Rng([] {
    std::random_device Dev;
    std::seed_seq Seq{Dev(), Dev(), Dev(), Dev(), Dev(), Dev(), Dev(), Dev()};
    return std::mt19937_64(Seq);
  }());
  uint8_t B[16];
  for (int I = 0; I < 16; I += 8) {
    const uint64_t R = Rng();
    std::memcpy(B + I, &R, 8);
  }
  B[6] = static_cast<uint8_t>((B[6] & 0x0F) | 0x40);  // version 4
  B[8] = static_cast<uint8_t>((B[8] & 0x3F) | 0x80);  // variant
  static const char Hex[] = "0123456789ABCDEF";
  std::string G = "{00000000-0000-0000-0000-000000000000}";
  size_t At = 1;
  // The template's dashes are stepped over. Bytes 0 to 3 fill positions 1 to 8; at position 9 the
  // dash is skipped, so byte 4 goes to positions 10 and 11, giving uppercase groups of 8-4-4-4-12
  // inside braces.
  for (int I = 0; I < 16; ++I) {
    if (G[At] == '-') ++At;
    G[At++] = Hex[B[I] >> 4];
    G[At++] = Hex[B[I] & 15];
  }
  return G;
}

double OMClock() {
  std::lock_guard<std::mutex> Guard(GlobalLock());
  return 0;
}

// --- TOMObject ---

const TMetaClass& TOMObject::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TOMObject, TPublishedObject>("TOMObject")
          .Prop("GUID", &TOMObject::GUID, &TOMObject::SetGUID)
          .Prop("Name", &TOMObject::Name, &TOMObject::SetName)
          .Prop("SourceGUID", &TOMObject::SourceGUID, &TOMObject::SetSourceGUID)
          .Prop("TargetGUID", &TOMObject::TargetGUID, &TOMObject::SetTargetGUID)
          .Prop("Target2GUID", &TOMObject::Target2GUID, &TOMObject::SetTarget2GUID)
          .Prop("State", &TOMObject::State, &TOMObject::SetState,
                {"omCreated", "omInserted", "omUpdated", "omDeleted"})
          .Prop("CreatedAt", &TOMObject::CreatedAt, &TOMObject::SetCreatedAt)
          .AsDateTime()
          .Prop("ModifiedAt", &TOMObject::ModifiedAt, &TOMObject::SetModifiedAt)
          .AsDateTime();
  return Class;
}

// A new object is its own origin, and its previous GUID starts out equal to its current GUID.
TOMObject::TOMObject() : FGUID(NewGUIDString()), FOrigin(this), FCreatedAt(OMClock()) {
  FPreviousGUID = FGUID;
}

TOMObject::~TOMObject() = default;

void TOMObject::SetGUID(const std::string& Value) {
  FPreviousGUID = FGUID;
  FGUID = Value;
}

void TOMObject::SetName(const std::string& Value) {
  FName = Value;
}

// A different GUID drops the cached pointer; setting the same value keeps it. The same holds for
// the two target links.
void TOMObject::SetSourceGUID(const std::string& Value) {
  if (Value != FSourceGUID) FSource = nullptr;
  FSourceGUID = Value;
}

void TOMObject::SetTargetGUID(const std::string& Value) {
  if (Value != FTargetGUID) FTarget = nullptr;
  FTargetGUID = Value;
}

void TOMObject::SetTarget2GUID(const std::string& Value) {
  if (Value != FTarget2GUID) FTarget2 = nullptr;
  FTarget2GUID = Value;
}

// Sets only the cached pointers and leaves the GUIDs unchanged, unlike SetLinks.
void TOMObject::SetCachedLinks(TOMObject* Source, TOMObject* Target, TOMObject* Target2) {
  FSource = Source;
  FTarget = Target;
  FTarget2 = Target2;
}

int TOMObject::Index() const {
  return FCollection ? FCollection->IndexOf(this) : -1;
}

// Move ignores an index out of range, and an object outside any class ignores this call.
void TOMObject::SetIndex(int Value) {
  if (FCollection) FCollection->Move(Index(), Value);
}

// A source that is not a TOMObject, or is this object itself, is ignored. The GUID goes through
// SetGUID, so the old GUID becomes the previous one. The cached pointers are shared with the
// source, while FCollection and FCreatedAt are not copied.
void TOMObject::AssignObject(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TOMObject*>(Source);
  if (!S || S == this) return;
  SetGUID(S->FGUID);
  FSourceGUID = S->FSourceGUID;
  FTargetGUID = S->FTargetGUID;
  FTarget2GUID = S->FTarget2GUID;
  FState = S->FState;
  FOrigin = S->FOrigin;
  FName = S->FName;
  FSource = S->FSource;
  FTarget = S->FTarget;
  FTarget2 = S->FTarget2;
  FModifiedAt = S->FModifiedAt;
}

void TOMObject::SetLinks(TOMObject* Source, TOMObject* Target, TOMObject* Target2) {
  FSource = Source;
  FTarget = Target;
  FTarget2 = Target2;
  // A null link clears its GUID as well.
  FSourceGUID = Source ? Source->GUID() : std::string();
  FTargetGUID = Target ? Target->GUID() : std::string();
  FTarget2GUID = Target2 ? Target2->GUID() : std::string();
}

void TOMObject::Touch(TObject* Sender, TOMProp* Prop) {
  // Only omCreated becomes omUpdated; omInserted and omDeleted keep their states.
  if (FState == omCreated) FState = omUpdated;
  FModifiedAt = OMClock();
  if (FCollection) FCollection->ItemChanged(Sender, this, Prop);
}

// A null class or the Trashbin destroys the object; moving into its own class does nothing; an
// object outside any class ignores the call.
void TOMObject::MoveTo(TOMClass* Class) {
  if (!FCollection) return;
  if (!Class || Class == &Trashbin()) {
    FCollection->DestroyObject(this);
    return;
  }
  if (Class == FCollection) return;
  Class->Insert(FCollection->Extract(this));
}

// Add gives the copy omInserted, but AssignObject then replaces that with the source's state.
// Class must not be null.
TOMObject* TOMObject::CopyTo(TOMClass* Class) {
  TOMObject* Copy = Class->Add();
  Copy->AssignObject(this);
  return Copy;
}

// Copies only the GUIDs and the origin. The clone keeps omInserted from Add and an empty name.
TOMObject* TOMObject::CloneRefTo(TOMClass* Class) {
  TOMObject* Clone = Class->Add();
  Clone->SetGUID(FGUID);
  Clone->FSourceGUID = FSourceGUID;
  Clone->FTargetGUID = FTargetGUID;
  Clone->FTarget2GUID = FTarget2GUID;
  Clone->FOrigin = FOrigin;
  return Clone;
}

void TOMObject::Free() {
  if (FCollection) FCollection->DestroyObject(this);
}

// --- TOMClass ---

const TMetaClass& TOMClass::StaticClass() {
  static const TMetaClass Class = TClassDecl<TOMClass, TCollection>("TOMClass")
                                      .Prop("GUID", &TOMClass::GUID)
                                      .Prop("Name", &TOMClass::Name, &TOMClass::SetName);
  return Class;
}

TOMClass::TOMClass(const TMetaClass& ItemClass, TPersistent* Owner, int Tag,
                   const std::string& Name)
    : FItemClass(&ItemClass), FOwner(Owner), FGUID(NewGUIDString()), FName(Name), FClassTag(Tag) {}

TOMClass::~TOMClass() {
  // Objects go without notifications: the class is going too.
  for (auto& Item : FItems) Item->FCollection = nullptr;
  FItems.clear();
}

TOMObject* TOMClass::GetItem(int Index) const {
  // Throws for anything outside 0 to Count()-1, for example for Index equal to Count().
  if (Index < 0 || Index >= Count())
    throw EListError(Format("List index out of bounds (%d)", Index));
  return FItems[static_cast<size_t>(Index)].get();
}

void TOMClass::SetItem(int Index, TOMObject* Value) {
  // Assigns into the object that is already there instead of replacing it.
  GetItem(Index)->Assign(Value);
}

int TOMClass::IndexOf(const TOMObject* Object) const {
  // Checking the back-pointer first answers -1 for an object of another class without scanning the
  // list.
  if (!Object || Object->FCollection != this) return -1;
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == Object) return static_cast<int>(I);
  return -1;
}

TOMClass* TOMClass::SetLinkClasses(TOMClass* Source, TOMClass* Target, TOMClass* Target2) {
  FSourceClass = Source;
  FTargetClass = Target;
  FTarget2Class = Target2;
  // Returns the class so calls can be chained.
  return this;
}

// These base hooks only mark the model as modified. A class whose owner is not a TOMModel, such as
// the Trashbin with its null owner, changes nothing.
void TOMClass::ItemAdded(TObject*, TOMObject*) {
  if (TOMModel* M = GetModel()) M->SetModified(true);
}

void TOMClass::ItemChanged(TObject*, TOMObject*, TOMProp*) {
  if (TOMModel* M = GetModel()) M->SetModified(true);
}

void TOMClass::ItemRemoved(TObject*, TOMObject*) {
  if (TOMModel* M = GetModel()) M->SetModified(true);
}

TOMObject* TOMClass::FindByGUID(const std::string& GUID) const {
  for (const auto& Item : FItems)
    if (Item->GUID() == GUID) return Item.get();
  return nullptr;
}

TOMModel* TOMClass::GetModel() const {
  return dynamic_cast<TOMModel*>(FOwner);
}

TOMObject* TOMClass::NewItem() {
  std::unique_ptr<TPublishedObject> Created = FItemClass->Create();
  auto* Object = dynamic_cast<TOMObject*>(Created.get());
  // On failure, Created still owns the new instance and frees it when the exception leaves.
  // Ownership is released only after the check passes.
  if (!Object)
    throw EConvertError(Format("%s cannot hold objects of the class %s", ClassName().c_str(),
                               FItemClass->Name().c_str()));
  Created.release();
  return Insert(std::unique_ptr<TOMObject>(Object));
}

TOMObject* TOMClass::Add() {
  TOMObject* Object = NewItem();
  // The state is set after Insert, so AfterConstruction and ItemAdded see the object's initial
  // state.
  Object->SetState(omInserted);
  return Object;
}

TOMObject* TOMClass::Insert(std::unique_ptr<TOMObject> Object, int Index) {
  TOMObject* Raw = Object.get();
  // Any out-of-range index, including -1, appends. For example, with Count 3 an Index of 7 becomes
  // 3.
  if (Index < 0 || Index > Count()) Index = Count();
  FItems.insert(FItems.begin() + Index, std::move(Object));
  Raw->FCollection = this;
  // FConstructed makes AfterConstruction run once per object, even if the object later moves to
  // another class.
  if (!Raw->FConstructed) {
    Raw->FConstructed = true;
    Raw->AfterConstruction();
  }
  ItemAdded(nullptr, Raw);
  return Raw;
}

std::unique_ptr<TOMObject> TOMClass::Extract(TOMObject* Object) {
  const int I = IndexOf(Object);
  // An object not held by this class gives nullptr, so DestroyObject on such an object does
  // nothing.
  return I < 0 ? nullptr : ExtractAt(I);
}

std::unique_ptr<TOMObject> TOMClass::ExtractAt(int Index) {
  TOMObject* Object = GetItem(Index);
  // The hook runs while the object is still in the list.
  ItemRemoved(nullptr, Object);
  // ItemRemoved may have changed the list (notifying classes take the object out themselves).
  if (Index >= Count() || FItems[static_cast<size_t>(Index)].get() != Object)
    Index = IndexOf(Object);
  // If the hook already took the object out, nothing is returned.
  if (Index < 0) return nullptr;
  std::unique_ptr<TOMObject> Out = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  Out->FCollection = nullptr;
  return Out;
}

void TOMClass::TakeAll(TOMClass& Source) {
  if (&Source == this) return;
  // The items move without ItemRemoved being called on Source; each one triggers ItemAdded here.
  // Source.FItems is cleared because a moved-from vector's contents are unspecified.
  std::vector<std::unique_ptr<TOMObject>> Items = std::move(Source.FItems);
  Source.FItems.clear();
  FItems.reserve(FItems.size() + Items.size());
  for (auto& Item : Items) {
    TOMObject* Raw = Item.get();
    Raw->FCollection = this;
    FItems.push_back(std::move(Item));
    ItemAdded(nullptr, Raw);
  }
}

void TOMClass::DestroyObject(TOMObject* Object) {
  Extract(Object).reset();
}

void TOMClass::Delete(int Index) {
  DestroyObject(GetItem(Index));
}

void TOMClass::Clear() {
  while (!FItems.empty()) ExtractAt(Count() - 1).reset();
}

// Invalid or equal indexes are ignored, and no hook is called. For example, Move(0,2) on [a,b,c]
// first gives [b,c] and then [b,c,a].
void TOMClass::Move(int From, int To) {
  if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
  auto Item = std::move(FItems[static_cast<size_t>(From)]);
  FItems.erase(FItems.begin() + From);
  FItems.insert(FItems.begin() + To, std::move(Item));
}

void TOMClass::Assign(const TPersistent* Source) {
  // From another TOMClass only the name and the link classes are copied, not the objects.
  if (const auto* S = dynamic_cast<const TOMClass*>(Source)) {
    FName = S->FName;
    SetLinkClasses(S->FSourceClass, S->FTargetClass, S->FTarget2Class);
    return;
  }
  TCollection::Assign(Source);
}

void TOMClass::CollectChanges(TOMClass* Target) {
  TOMClass* Dest = Target ? Target : &Trashbin();
  for (int I = 0; I < Count();) {
    TOMObject* Object = GetItem(I);
    switch (Object->State()) {
      case omCreated:
        ++I;
        break;
      case omInserted:
      case omUpdated:
        Object->CopyTo(Dest);
        Object->SetState(omCreated);
        ++I;
        break;
      case omDeleted:
        if (Dest == &Trashbin())
          DestroyObject(Object);
        else
          Dest->Insert(Extract(Object));
        break;
    }
  }
}

void TOMClass::MergeChanges(TOMClass* ChangeSet) {
  if (!ChangeSet) return;
  for (int I = 0; I < ChangeSet->Count();) {
    TOMObject* Entry = ChangeSet->GetItem(I);
    TOMObject* Local = FindByGUID(Entry->GUID());
    switch (Entry->State()) {
      case omCreated:
        ++I;
        break;
      case omInserted:
        if (!Local)
          Insert(ChangeSet->Extract(Entry));
        else
          ChangeSet->DestroyObject(Entry);
        break;
      case omUpdated:
        if (!Local) {
          Insert(ChangeSet->Extract(Entry));
        } else if (Local->State() == omCreated) {
          // The copy takes the entry's state, so the next visit discards the entry.
          Local->AssignObject(Entry);
        } else {
          ChangeSet->DestroyObject(Entry);
        }
        break;
      case omDeleted:
        // Only a local object that is still omCreated is marked deleted; the entry is discarded in
        // either case.
        if (Local && Local->State() == omCreated) Local->MarkDeleted();
        ChangeSet->DestroyObject(Entry);
        break;
    }
  }
}

// A process-wide class with a null owner, so its hooks never mark any model as modified.
TOMClass& Trashbin() {
  static TOMClass Trash(TOMObject::StaticClass(), nullptr, 0, "Trashbin");
  return Trash;
}

// --- TOMModel ---

const TMetaClass& TOMModel::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TOMModel, TPublishedObject>("TOMModel")
          .Prop("Description", &TOMModel::Description, &TOMModel::SetDescription)
          .Prop("OMDataType", &TOMModel::OMDataType, &TOMModel::SetOMDataType,
                {"dtSystem", "dtDataIn", "dtData", "dtDataOut", "dtPendingIn", "dtTemporary",
                 "dtEmpty"});
  return Class;
}

TOMModel::TOMModel() = default;
TOMModel::~TOMModel() = default;

// Every save path serializes through this.
std::vector<uint8_t> TOMModel::ToBinary() const {
  return WriteObjectToBinary(*this, FComponentName);
}

void TOMModel::WriteToStream(TStream& Stream) const {
  const std::vector<uint8_t> Data = ToBinary();
  Stream.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
}

std::unique_ptr<TMemoryStream> TOMModel::CreateStream() const {
  auto Stream = std::make_unique<TMemoryStream>(ToBinary());
  // Rewound so that a reader starts at the first byte.
  Stream->SetPosition(0);
  return Stream;
}

void TOMModel::SaveToText(std::string& Text) const {
  Text = ObjectBinaryToText(ToBinary());
}

void TOMModel::LoadFromText(const std::string& Text) {
  const std::vector<uint8_t> Binary = ObjectTextToBinary(Text);
  ReadStoredForm(Binary);
}

// Reads the whole stream from its start, whatever the current position. A negative size or one
// above 2^31 bytes is rejected before anything is allocated.
void TOMModel::ReadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const int64_t Size = Stream.Size();
  if (Size < 0 || Size > (int64_t{1} << 31)) throw EReadError("Model data too large to be read");
  std::vector<uint8_t> Data(static_cast<size_t>(Size));
  Stream.ReadBuffer(Data.data(), Size);
  ReadStoredForm(Data);
}

// Data is read into a fresh model of the same runtime class. If reading throws, TakeContents is
// never reached and this model is left unchanged.
void TOMModel::ReadStoredForm(std::span<const uint8_t> Data) {
  std::unique_ptr<TPublishedObject> Created = ClassType().Create();
  auto* Fresh = dynamic_cast<TOMModel*>(Created.get());
  if (!Fresh)
    throw EConvertError(Format("Cannot create a fresh %s to read into", ClassName().c_str()));
  if (LooksLikeText(Data)) {
    const std::vector<uint8_t> Binary = ObjectTextToBinary(
        std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
    Fresh->FComponentName = ReadObjectFromBinary(Binary, *Fresh);
  } else {
    Fresh->FComponentName = ReadObjectFromBinary(Data, *Fresh);
  }
  TakeContents(*Fresh);
}

void TOMModel::TakeContents(TOMModel& Fresh) {
  FComponentName = Fresh.FComponentName;
  TakeStoredState(*this, Fresh);
  // Objects that were read may own classes made with the fresh model as owner.
  ChangeClassOwners(*this, &Fresh, this);
}

// Walks the class-typed properties down to kMaxStreamDepth levels, skipping self-references.
// Classes owned by From are given To as owner, and each object inside a class is walked as well.
void ChangeClassOwners(TPublishedObject& Root, TPersistent* From, TPersistent* To, int Depth) {
  if (Depth > kMaxStreamDepth) return;
  for (const TPropInfo& P : Root.ClassType().Props()) {
    if (P.Kind != tkClass) continue;
    TPublishedObject* Sub = P.GetObj(Root);
    if (!Sub || Sub == &Root) continue;
    if (auto* C = dynamic_cast<TOMClass*>(Sub)) {
      if (C->Owner() == From) C->ChangeOwner(To);
      for (int I = 0; I < C->Count(); ++I) ChangeClassOwners(*C->GetItem(I), From, To, Depth + 1);
    } else {
      ChangeClassOwners(*Sub, From, To, Depth + 1);
    }
  }
}

void TOMModel::LoadFromFile(const std::string& FileName) {
  // A missing file does nothing and leaves FModified unchanged.
  if (!std::filesystem::exists(FileName)) return;
  TFileStream File(FileName, TFileStream::fmOpenRead);
  ReadFromStream(File);
  // Cleared last, because TakeAll calls ItemAdded during loading, which marks the model as
  // modified.
  FModified = false;
}

void TOMModel::SaveToFile(const std::string& FileName) {
  // The data is built before WriteFileSafely is called, so an exception while serializing happens
  // before the file is touched.
  const std::vector<uint8_t> Data = ToBinary();
  WriteFileSafely(
      FileName, [&](TStream& S) { S.WriteBuffer(Data.data(), static_cast<int64_t>(Data.size())); });
  FModified = false;
}

// Copies only streamed properties. A TOMClass property is cleared and then given the source's
// objects; other object properties are copied recursively only when both sides have the same
// class. Method properties are skipped, and every ordinal kind is handled by the default case.
void TakeStoredState(TPublishedObject& Dest, TPublishedObject& Source, int Depth) {
  if (Depth > kMaxStreamDepth) return;
  const TMetaClass& Class = Dest.ClassType();
  for (const TPropInfo& P : Class.Props()) {
    if (!P.Streamed()) continue;
    switch (P.Kind) {
      case tkClass: {
        TPublishedObject* D = P.GetObj(Dest);
        TPublishedObject* S = P.GetObj(Source);
        if (!D || !S) break;
        auto* DC = dynamic_cast<TOMClass*>(D);
        auto* SC = dynamic_cast<TOMClass*>(S);
        if (DC && SC) {
          // Clear calls ItemRemoved for each object the destination held before.
          DC->Clear();
          DC->TakeAll(*SC);
        } else if (&D->ClassType() == &S->ClassType()) {
          TakeStoredState(*D, *S, Depth + 1);
        }
        break;
      }
      case tkFloat:
        P.SetFloat(Dest, P.GetFloat(Source));
        break;
      case tkString:
      case tkLString:
      case tkWString:
        P.SetStr(Dest, P.GetStr(Source));
        break;
      case tkMethod:
        break;
      default:
        P.SetOrd(Dest, P.GetOrd(Source));
        break;
    }
  }
  for (const TDefinedProp& D : Class.DefinedProps()) {
    // A defined property without HasData is always copied, by writing it from Source and reading
    // the bytes back into Dest.
    if (D.HasData && !D.HasData(Source)) continue;
    TValueWriter W;
    D.Write(Source, W);
    TValueReader R(W.Data());
    D.Read(Dest, R);
  }
}

}  // namespace vev
