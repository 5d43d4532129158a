// Image collections: the items of one folder or album (TImageItems), the
// collection with its sub-collections (TImageCollection) and a list of
// collections (TImageCollections) as galleries and collections hold them.
//
// A collection's classes are owned by the collection (and a gallery's by the
// gallery), so they stay valid when a model hands its objects over to another
// model after reading a file; the model around them is found by walking up
// the owners (FindImageModel).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/ImageItem.h"
#include "model/ImageModelRoot.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

namespace vev {

class TImageCollection;
class TImageCollections;
class TImageGallery;

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
enum TCollectionSort : uint8_t {
  csNone,
  csImageName,
  csDate,
  csSize,
  csImageSize,
  csLocation,
  csPhotoDate,
  csRating,
  csCataloged,
  csFileName
};

class TImageItems : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // Owner: the collection the items belong to (or none).
  explicit TImageItems(TPersistent* Owner, const std::string& Name = "Items");

  TImageCollection* ImageCollection() const;
  // By ImageName, ascending, without regard to case.
  virtual void SortByName();
  virtual TImageItem* GetImageItem(int Index) const;
  virtual void SetImageItem(int Index, TImageItem* Item) { SetItem(Index, Item); }
  // Items whose graphic is loaded.
  virtual int LoadedCount() const;
  TImageItem* AddItem() { return static_cast<TImageItem*>(AddObject()); }
  TPublishedMethod Sort() const;
  void DefineProps() override;
};

class TImageCollections : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // Owner: the model, a gallery or a collection.
  TImageCollections(TPersistent* Owner, const std::string& Name);

  const std::string& GalleryName() const { return FGalleryName; }
  void SetGalleryName(const std::string& V) { FGalleryName = V; }
  TImageGallery* Gallery() const;
  TImageCollection* ParentCollection() const;

  virtual TImageCollection* GetCollection(int Index) const;
  virtual void SetCollection(int Index, TImageCollection* Collection);
  // Collections holding at least one item.
  virtual int CountWithImages() const;
  // Collections that are not the entry leading to the parent folder.
  virtual int CountReal() const;
  // The first collection showing Folder (trailing separators and case ignored).
  virtual TImageCollection* FindBySource(const std::string& Folder) const;
  virtual TImageCollection* FindByName(const std::string& Name) const;
  TImageCollection* AddCollection();

 private:
  std::string FGalleryName = std::string(1, '\0');
};

class TImageCollection : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TImageCollection();
  ~TImageCollection() override;

  const std::string& CollectionName() const { return FCollectionName; }
  void SetCollectionName(const std::string& V) { FCollectionName = V; }
  TStringList* CollectionDescription() const { return FCollectionDescription.get(); }
  const std::string& CollectionSource() const { return FCollectionSource; }
  void SetCollectionSource(const std::string& V) { FCollectionSource = V; }
  int32_t Images() const { return FItems->Count(); }
  // Items here and in every sub-collection, at any depth.
  int32_t TotalImages() const;
  int32_t SubCollections() const { return FSubFolders->CountReal(); }
  TImageItems* Items() const { return FItems.get(); }
  bool FromExplorer() const { return FFromExplorer; }
  void SetFromExplorer(bool V);
  bool FromCatalog() const { return FFromCatalog; }
  void SetFromCatalog(bool V);
  bool FromGallery() const { return !FFromExplorer; }
  void SetFromGallery(bool V);
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle V) { FViewStyle = V; }
  const std::string& LastUsedTemplate() const { return FLastUsedTemplate; }
  void SetLastUsedTemplate(const std::string& V) { FLastUsedTemplate = V; }
  const std::string& LastUsedTargetDir() const { return FLastUsedTargetDir; }
  void SetLastUsedTargetDir(const std::string& V) { FLastUsedTargetDir = V; }
  const std::string& LastUsedFTPDir() const { return FLastUsedFTPDir; }
  void SetLastUsedFTPDir(const std::string& V) { FLastUsedFTPDir = V; }
  bool IsStatic() const { return FIsStatic; }
  void SetIsStatic(bool V) { FIsStatic = V; }
  TCollectionSort LastSort() const { return FLastSort; }
  void SetLastSort(TCollectionSort V) { FLastSort = V; }
  const std::string& UDF1() const { return FUDF[0]; }
  void SetUDF1(const std::string& V) { FUDF[0] = V; }
  const std::string& UDF2() const { return FUDF[1]; }
  void SetUDF2(const std::string& V) { FUDF[1] = V; }
  const std::string& UDF3() const { return FUDF[2]; }
  void SetUDF3(const std::string& V) { FUDF[2] = V; }
  const std::string& UDF4() const { return FUDF[3]; }
  void SetUDF4(const std::string& V) { FUDF[3] = V; }
  const std::string& UDF5() const { return FUDF[4]; }
  void SetUDF5(const std::string& V) { FUDF[4] = V; }
  TImageCollections* SubFolders() const { return FSubFolders.get(); }
  bool UpToParentEntry() const { return FUpToParentEntry; }
  void SetUpToParentEntry(bool V) { FUpToParentEntry = V; }
  const std::string& Remark() const { return FRemark; }
  void SetRemark(const std::string& V) { FRemark = V; }
  bool Locked() const { return FLocked; }
  // Sets the same value on every sub-collection, at any depth.
  void SetLocked(bool V);
  TPublishedMethod Sort() const;

  // The model the collection belongs to, or none.
  TImageModelRoot* GetImageModel() const { return FindImageModel(this); }

  virtual void SortItems();
  // Last item to first: an item whose file is missing is destroyed, the
  // others get a new thumbnail of the item's thumbnail size (reported to
  // Progress first). Sub-collections too with Recursive. Errors pass on.
  virtual void RefreshThumbnails(bool Recursive, const std::function<void(TImageItem*)>& Progress);
  // Only an item of this collection: with DeleteFile its file and sidecars go first.
  virtual void RemoveItem(TImageItem* Item, bool DeleteFile);
  virtual TImageItem* AddFile(const std::string& FileName, bool MakeThumbnail);
  // Always adds an item; it is opened with OpenFile (which may fail).
  virtual TImageItem* AddFileEx(const std::string& FileName, bool MakeThumbnail, int Flag,
                                int ThumbnailWidth);
  // FullPath compares whole paths, else only the file name parts; case is ignored.
  virtual TImageItem* FindItem(const std::string& FileName, TMediumType MediumType, bool Recursive,
                               bool FullPath, int32_t MediumSerial,
                               const std::string& MediumName) const;

  TXOMObject* DefineProps() override;

 private:
  std::string FCollectionName;
  std::unique_ptr<TStringList> FCollectionDescription = std::make_unique<TStringList>();
  std::string FCollectionSource;
  std::unique_ptr<TImageItems> FItems;
  bool FFromExplorer = false, FFromCatalog = false;
  TViewStyle FViewStyle = vsIcon;
  std::string FLastUsedTemplate, FLastUsedTargetDir, FLastUsedFTPDir;
  bool FIsStatic = false;
  TCollectionSort FLastSort = csImageName;
  std::string FUDF[5];
  std::unique_ptr<TImageCollections> FSubFolders;
  bool FUpToParentEntry = false;
  std::string FRemark;
  bool FLocked = false;
};

}  // namespace vev
