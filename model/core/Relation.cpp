/*
 * Implements relations whose link objects hold the GUIDs of their ends. SetRelation records the
 * end classes and flags and, inside a model, creates a registry entry or updates it in place under
 * the model relations' mutex; the destructor removes that entry unless the model is being
 * destroyed. Link makes a link object and sets its ends. FindLinked and Unlink scan the links
 * under the relation's own mutex, comparing ends with Matches. LinkSource, LinkTarget and
 * LinkTarget2 resolve an end by GUID in its end class and refresh that slot of the link's cache.
 */
#include "model/core/Relation.h"

namespace vev {

namespace {

bool EndMatches(const std::string& LinkGUID, const TOMObject* Given) {
  // A null end accepts any link; a given end must have exactly the link's stored GUID.
  return !Given || LinkGUID == Given->GUID();
}

TOMObject* Resolve(const TOMClass* EndClass, const std::string& GUID) {
  // Without an end class or with an empty GUID the end is none and no lookup is made.
  return EndClass && !GUID.empty() ? EndClass->FindByGUID(GUID) : nullptr;
}

}  // namespace

const TMetaClass& TXOMRelation::StaticClass() {
  static const TMetaClass Class = TClassDecl<TXOMRelation, TXOMClass>("TXOMRelation");
  return Class;
}

TXOMRelation::TXOMRelation(const TMetaClass& ItemClass, TPersistent* Owner,
                           const std::string& Text1, const std::string& Text2,
                           const std::string& Name)
    : TXOMClass(ItemClass, Owner, coCreateFilter | coCreateNotifiers, Name),
      FText1(Text1),
      FText2(Text2) {}

TXOMRelation::~TXOMRelation() {
  // A relation that was never registered has no entry to remove.
  if (!FEntry) return;
  // While the model is being destroyed the entry is left alone; FEntry is cleared in both cases.
  if (TXOMModel* Model = GetXModel(); Model && !Model->Destroying()) {
    std::lock_guard<std::recursive_mutex> Guard(Model->ModelRelations().Mutex());
    Model->ModelRelations().DestroyObject(FEntry);
  }
  FEntry = nullptr;
}

void TXOMRelation::SetRelation(TXOMClass* Source, TXOMClass* Target, uint8_t Flags,
                               TXOMClass* Target2) {
  SetLinkClasses(Source, Target, Target2);
  FFlags = Flags;
  TXOMModel* Model = GetXModel();
  if (!Model) return;
  if (!FEntry) {
    // Only the first call in a model creates the entry, with the end classes passed in this order;
    // later calls rewrite the same entry's fields.
    FEntry = Model->RegisterRelation(this, Source, Target2, Target, FText1, FText2, Flags);
    return;
  }
  std::lock_guard<std::recursive_mutex> Guard(Model->ModelRelations().Mutex());
  FEntry->SourceClass = Source;
  FEntry->TargetClass = Target;
  FEntry->Target2Class = Target2;
  FEntry->Flags = Flags;
}

TXOMObject* TXOMRelation::Link(TOMObject* Source, TOMObject* Target, TOMObject* Target2) {
  TXOMObject* L = AddObject();
  // When AddObject gives none, no ends are set and none is returned.
  if (L) L->SetLinks(Source, Target, Target2);
  return L;
}

bool TXOMRelation::Matches(const TOMObject& Link, const TOMObject* Source, const TOMObject* Target,
                           const TOMObject* Target2) {
  return EndMatches(Link.SourceGUID(), Source) && EndMatches(Link.TargetGUID(), Target) &&
         EndMatches(Link.Target2GUID(), Target2);
}

TOMObject* TXOMRelation::FindLinked(TOMObject* Source, TOMObject* Target2, TOMObject* Target) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  for (int I = 0; I < Count(); ++I) {
    TOMObject* L = GetItem(I);
    // The first match in list order wins, and the answer is what its Origin gives.
    if (Matches(*L, Source, Target, Target2)) return const_cast<TOMObject*>(L->Origin());
  }
  return nullptr;
}

void TXOMRelation::Unlink(TOMObject* Source, TOMObject* Target, TOMObject* Target2) {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  // Walking from the end keeps the indexes still to visit valid after each DestroyObject.
  for (int I = Count() - 1; I >= 0; --I) {
    // Skips any index left past the end if the list has shrunk by more than one item.
    if (I >= Count()) continue;
    TOMObject* L = GetItem(I);
    // Source and target must be the given objects; the second target only when given.
    if (!Source || !Target) continue;
    if (Matches(*L, Source, Target, Target2)) DestroyObject(L);
  }
}

// Looked up every time: a cached end may have been destroyed since.
TOMObject* TXOMRelation::LinkSource(TOMObject& Link) const {
  TOMObject* S = Resolve(SourceClass(), Link.SourceGUID());
  // Only the source slot of the cache is replaced; the cached targets stay as they were.
  Link.SetCachedLinks(S, Link.CachedTarget(), Link.CachedTarget2());
  return S;
}

TOMObject* TXOMRelation::LinkTarget(TOMObject& Link) const {
  TOMObject* T = Resolve(TargetClass(), Link.TargetGUID());
  Link.SetCachedLinks(Link.CachedSource(), T, Link.CachedTarget2());
  return T;
}

TOMObject* TXOMRelation::LinkTarget2(TOMObject& Link) const {
  TOMObject* T = Resolve(Target2Class(), Link.Target2GUID());
  Link.SetCachedLinks(Link.CachedSource(), Link.CachedTarget(), T);
  return T;
}

void TXOMRelation::AddRelationNotifier(const TXOMCallback& Callback) {
  AddNotifier(Callback);
  // Ends that are missing or are not TXOMClass are skipped.
  for (TOMClass* End : {SourceClass(), TargetClass(), Target2Class()})
    if (auto* X = dynamic_cast<TXOMClass*>(End)) X->AddNotifier(Callback);
}

void TXOMRelation::RemoveRelationNotifier(const TXOMCallback& Callback) {
  RemoveNotifier(Callback);
  // Removes the callback from the same places AddRelationNotifier added it.
  for (TOMClass* End : {SourceClass(), TargetClass(), Target2Class()})
    if (auto* X = dynamic_cast<TXOMClass*>(End)) X->RemoveNotifier(Callback);
}

}  // namespace vev
