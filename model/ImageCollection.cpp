/*
 * Models a tree of image collections. Each TImageCollection owns a TImageItems list of its images
 * and a TImageCollections list of sub-collections, both created in its constructor with the
 * collection as owner, so each list reaches its parent by casting Owner(). Total counting,
 * locking, item search and thumbnail refresh recurse down the SubFolders lists. Sorting is offered
 * both as a method and as a published "_Sort" property whose value is a callable. Folder sources,
 * collection names and file names compare without regard to case through SameText.
 */
#include "model/ImageCollection.h"

#include <algorithm>
#include <filesystem>

#include "model/ImageGallery.h"
#include "model/ImageModelGlobals.h"
#include "model/ImageModelRoot.h"
#include "model/ResizeSettings.h"
#include "model/core/PropEngine.h"

namespace vev {

namespace {

// Returns the text after the last '/' or '\'. A path with no separator is returned whole, and one
// ending in a separator gives an empty name. Example: "C:\pics\a.jpg" gives "a.jpg".
std::string FileNamePart(const std::string& Path) {
  const size_t Slash = Path.find_last_of("/\\");
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

// Drops any run of trailing separators, so "/pics/" and "/pics" compare equal; a path made only of
// separators becomes empty.
std::string WithoutTrailingSeparators(std::string Path) {
  while (!Path.empty() && (Path.back() == '/' || Path.back() == '\\')) Path.pop_back();
  return Path;
}

}  // namespace

// --- TImageItems ---

const TMetaClass& TImageItems::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TImageItems, TXOMClass>("TImageItems").Prop("_Sort", &TImageItems::Sort);
  return Class;
}

TImageItems::TImageItems(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageItem::StaticClass(), Owner, 0, Name) {}

// Returns nullptr when the owner is not a collection.
TImageCollection* TImageItems::ImageCollection() const {
  return dynamic_cast<TImageCollection*>(Owner());
}

// Holds the list's recursive mutex while reordering. stable_sort keeps items whose names differ
// only in case in their current order.
void TImageItems::SortByName() {
  std::lock_guard<std::recursive_mutex> Guard(Mutex());
  std::stable_sort(FItems.begin(), FItems.end(), [](const auto& A, const auto& B) {
    return UpperCaseText(static_cast<const TImageItem&>(*A).ImageName()) <
           UpperCaseText(static_cast<const TImageItem&>(*B).ImageName());
  });
}

TImageItem* TImageItems::GetImageItem(int Index) const {
  return static_cast<TImageItem*>(GetItem(Index));
}

// Items with an empty graphic are not counted, so the result runs from 0 to Count().
int TImageItems::LoadedCount() const {
  int N = 0;
  for (int I = 0; I < Count(); ++I)
    if (!GetImageItem(I)->Graphic()->IsEmpty()) ++N;
  return N;
}

// The callable holds a raw pointer to this list, so it must not be called after the list is
// destroyed. const_cast lets the const getter hand out a mutating action.
TPublishedMethod TImageItems::Sort() const {
  auto* Self = const_cast<TImageItems*>(this);
  return [Self] { Self->SortByName(); };
}

// Registers _Sort as a method-type property, captioned "&Sort by Name".
void TImageItems::DefineProps() {
  if (TOMProp* P = RegisterProp("_Sort", pdMethod)) P->Caption = "&Sort by Name";
}

// --- TImageCollections ---

const TMetaClass& TImageCollections::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TImageCollections, TXOMClass>("TImageCollections")
          .Prop("GalleryName", &TImageCollections::GalleryName, &TImageCollections::SetGalleryName);
  return Class;
}

TImageCollections::TImageCollections(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageCollection::StaticClass(), Owner, 0, Name) {
  SetTag(45);
}

// The same Owner() is read two ways, and each getter returns nullptr when the owner is the other
// kind.
TImageGallery* TImageCollections::Gallery() const {
  return dynamic_cast<TImageGallery*>(Owner());
}
TImageCollection* TImageCollections::ParentCollection() const {
  return dynamic_cast<TImageCollection*>(Owner());
}

TImageCollection* TImageCollections::GetCollection(int Index) const {
  return static_cast<TImageCollection*>(GetItem(Index));
}

void TImageCollections::SetCollection(int Index, TImageCollection* Collection) {
  SetItem(Index, Collection);
}

TImageCollection* TImageCollections::AddCollection() {
  return static_cast<TImageCollection*>(AddObject());
}

// Only direct children are looked at, by their own Images() count rather than TotalImages.
int TImageCollections::CountWithImages() const {
  int N = 0;
  for (int I = 0; I < Count(); ++I)
    if (GetCollection(I)->Images() > 0) ++N;
  return N;
}

// Entries flagged UpToParentEntry are left out of the count.
int TImageCollections::CountReal() const {
  int N = 0;
  for (int I = 0; I < Count(); ++I)
    if (!GetCollection(I)->UpToParentEntry()) ++N;
  return N;
}

// Trailing separators are stripped on both sides and case is ignored, so "D:\Pics\" finds a
// collection whose source is "d:\pics". The first match wins.
TImageCollection* TImageCollections::FindBySource(const std::string& Folder) const {
  const std::string Key = WithoutTrailingSeparators(Folder);
  for (int I = 0; I < Count(); ++I)
    if (SameText(WithoutTrailingSeparators(GetCollection(I)->CollectionSource()), Key))
      return GetCollection(I);
  return nullptr;
}

TImageCollection* TImageCollections::FindByName(const std::string& Name) const {
  for (int I = 0; I < Count(); ++I)
    if (SameText(GetCollection(I)->CollectionName(), Name)) return GetCollection(I);
  return nullptr;
}

// --- TImageCollection ---

const TMetaClass& TImageCollection::StaticClass() {
  using T = TImageCollection;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TImageCollection")
          .Prop("CollectionName", &T::CollectionName, &T::SetCollectionName)
          .Prop("CollectionDescription", &T::CollectionDescription)
          .Prop("CollectionSource", &T::CollectionSource, &T::SetCollectionSource)
          .Prop("Images", &T::Images)
          .Prop("TotalImages", &T::TotalImages)
          .Prop("SubCollections", &T::SubCollections)
          .Prop("Items", &T::Items)
          .Prop("FromExplorer", &T::FromExplorer, &T::SetFromExplorer)
          .Prop("FromCatalog", &T::FromCatalog, &T::SetFromCatalog)
          .Prop("FromGallery", &T::FromGallery, &T::SetFromGallery)
          .Prop("ViewStyle", &T::ViewStyle, &T::SetViewStyle,
                {"vsIcon", "vsSmallIcon", "vsList", "vsReport"})
          .Prop("LastUsedTemplate", &T::LastUsedTemplate, &T::SetLastUsedTemplate)
          .Prop("LastUsedTargetDir", &T::LastUsedTargetDir, &T::SetLastUsedTargetDir)
          .Prop("LastUsedFTPDir", &T::LastUsedFTPDir, &T::SetLastUsedFTPDir)
          .Prop("IsStatic", &T::IsStatic, &T::SetIsStatic)
          .Prop("LastSort", &T::LastSort, &T::SetLastSort,
                {"csNone", "csImageName", "csDate", "csSize", "csImageSize", "csLocation",
                 "csPhotoDate", "csRating", "csCataloged", "csFileName"})
          .Prop("UDF1", &T::UDF1, &T::SetUDF1)
          .Prop("UDF2", &T::UDF2, &T::SetUDF2)
          .Prop("UDF3", &T::UDF3, &T::SetUDF3)
          .Prop("UDF4", &T::UDF4, &T::SetUDF4)
          .Prop("UDF5", &T::UDF5, &T::SetUDF5)
          .Prop("SubFolders", &T::SubFolders)
          .Prop("UpToParentEntry", &T::UpToParentEntry, &T::SetUpToParentEntry)
          .Prop("Remark", &T::Remark, &T::SetRemark)
          .Prop("Locked", &T::Locked, &T::SetLocked)
          .Prop("_Sort", &T::Sort);
  return Class;
}

TImageCollection::TImageCollection()
    : FItems(std::make_unique<TImageItems>(this, "Items")),
      FSubFolders(std::make_unique<TImageCollections>(this, "SubFolders")) {
  SetTag(20);
}

TImageCollection::~TImageCollection() = default;

// Recursive: own images plus the totals of every sub-collection at any depth. Example: 3 own
// images, one child with 2, and another child with 1 plus a grandchild with 4 gives 10.
int32_t TImageCollection::TotalImages() const {
  int32_t N = Images();
  for (int I = 0; I < FSubFolders->Count(); ++I) N += FSubFolders->GetCollection(I)->TotalImages();
  return N;
}

// FromExplorer and FromCatalog exclude each other: setting one true clears the other, while
// setting false touches only that flag.
void TImageCollection::SetFromExplorer(bool V) {
  FFromExplorer = V;
  if (V) FFromCatalog = false;
}

void TImageCollection::SetFromCatalog(bool V) {
  FFromCatalog = V;
  if (V) FFromExplorer = false;
}

void TImageCollection::SetFromGallery(bool V) {
  FFromExplorer = !V;
  if (!V) FFromCatalog = false;
}

// SetLocked calls itself on each sub-collection, so the whole subtree takes the same lock state.
void TImageCollection::SetLocked(bool V) {
  FLocked = V;
  for (int I = 0; I < FSubFolders->Count(); ++I) FSubFolders->GetCollection(I)->SetLocked(V);
}

TPublishedMethod TImageCollection::Sort() const {
  auto* Self = const_cast<TImageCollection*>(this);
  return [Self] { Self->SortItems(); };
}

void TImageCollection::SortItems() {
  FItems->SortByName();
}

// Walks items from last to first, so destroying one does not shift the indices still to visit.
// Items whose file is no longer a regular file are removed; the others get a fresh thumbnail at
// their own thumb size, with Progress called before each.
void TImageCollection::RefreshThumbnails(bool Recursive,
                                         const std::function<void(TImageItem*)>& Progress) {
  TResizeSettings Resize;
  for (int I = FItems->Count() - 1; I >= 0; --I) {
    // Guards against an index past the end if the list shrank during the previous step, for
    // example through the Progress callback.
    if (I >= FItems->Count()) continue;
    TImageItem* Item = FItems->GetImageItem(I);
    std::error_code Ec;
    if (std::filesystem::is_regular_file(Item->FileName(), Ec)) {
      if (Progress) Progress(Item);
      // The single TResizeSettings is reused for all items, so it is reset each time to keep one
      // item's settings from carrying over to the next.
      Resize.Reset();
      Resize.SetWidth(Item->GetThumbSize());
      Item->MakeThumbnail(Resize, false, false, false, false);
    } else {
      FItems->DestroyObject(Item);
    }
  }
  // Sub-collections are refreshed only after this collection's own items.
  if (Recursive)
    for (int I = FSubFolders->Count() - 1; I >= 0; --I)
      FSubFolders->GetCollection(I)->RefreshThumbnails(true, Progress);
}

// Ignores null and items of other lists, so no file of a foreign item is deleted here.
void TImageCollection::RemoveItem(TImageItem* Item, bool DeleteFile) {
  if (!Item || FItems->IndexOf(Item) < 0) return;
  if (DeleteFile) Item->DeleteFile();
  FItems->DestroyObject(Item);
}

TImageItem* TImageCollection::AddFile(const std::string& FileName, bool MakeThumbnail) {
  return AddFileEx(FileName, MakeThumbnail, 0, -1);
}

// The item is appended before the file is opened and is returned whatever OpenFile does.
TImageItem* TImageCollection::AddFileEx(const std::string& FileName, bool MakeThumbnail, int Flag,
                                        int ThumbnailWidth) {
  TImageItem* Item = FItems->AddItem();
  Item->OpenFile(FileName, MakeThumbnail, false, false, Flag, ThumbnailWidth);
  return Item;
}

// An item matches only when medium type, serial and name (ignoring case) agree and the file name
// matches too. With FullPath the whole path is compared; without it, only the name part, so
// "a/x.jpg" matches "b/X.JPG". Own items are searched before sub-collections, depth first.
TImageItem* TImageCollection::FindItem(const std::string& FileName, TMediumType MediumType,
                                       bool Recursive, bool FullPath, int32_t MediumSerial,
                                       const std::string& MediumName) const {
  const std::string Key = FullPath ? FileName : FileNamePart(FileName);
  for (int I = 0; I < FItems->Count(); ++I) {
    TImageItem* Item = FItems->GetImageItem(I);
    if (Item->MediumType() == MediumType && SameText(Item->MediumName(), MediumName) &&
        Item->MediumSerial() == MediumSerial &&
        SameText(FullPath ? Item->FileName() : FileNamePart(Item->FileName()), Key))
      return Item;
  }
  if (Recursive)
    for (int I = 0; I < FSubFolders->Count(); ++I)
      if (TImageItem* Found = FSubFolders->GetCollection(I)->FindItem(
              FileName, MediumType, true, FullPath, MediumSerial, MediumName))
        return Found;
  return nullptr;
}

// Adjusts display details of the property definitions: captions, a read-only source, and hidden
// Items, ViewStyle, FromExplorer and FromCatalog. Returns this.
TXOMObject* TImageCollection::DefineProps() {
  if (TOMProp* P = FindPropDef("CollectionName"))
    P->Caption = "Collection Name", P->InCaption = true;
  if (TOMProp* P = FindPropDef("CollectionSource"))
    P->Caption = "Collection Source", P->SetDisplayReadOnly(true);
  if (TOMProp* P = RegisterProp("CollectionDescription", pdStringList))
    P->Caption = "Collection Description";
  if (TOMProp* P = RegisterProp("Items", pdList)) P->Caption = "Images", P->Visible = false;
  if (TOMProp* P = FindPropDef("ViewStyle")) P->Caption = "View Style", P->Visible = false;
  RegisterProp("Images", 0);
  if (TOMProp* P = RegisterProp("_Sort", pdMethod)) P->Caption = "&Sort by Name";
  for (const char* Name : {"FromExplorer", "FromCatalog"})
    if (TOMProp* P = FindPropDef(Name)) P->Visible = false;
  return this;
}

}  // namespace vev
