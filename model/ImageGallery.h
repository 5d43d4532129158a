// Galleries: named groups of collections, the top level of an image model.
#pragma once

#include <memory>
#include <string>

#include "model/ImageCollection.h"
#include "model/core/XOMObject.h"

namespace vev {

// One gallery: a name, its own list of collections, and the target folders and template used last.
class TImageGallery : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  // GalleryName is the translated "(new gallery)".
  TImageGallery();
  ~TImageGallery() override;

  const std::string& GalleryName() const { return FGalleryName; }
  void SetGalleryName(const std::string& V) { FGalleryName = V; }
  TImageCollections* Collections() const { return FCollections.get(); }
  const std::string& LastUsedTemplate() const { return FLastUsedTemplate; }
  void SetLastUsedTemplate(const std::string& V) { FLastUsedTemplate = V; }
  const std::string& LastUsedTargetDir() const { return FLastUsedTargetDir; }
  void SetLastUsedTargetDir(const std::string& V) { FLastUsedTargetDir = V; }
  const std::string& LastUsedFTPDir() const { return FLastUsedFTPDir; }
  void SetLastUsedFTPDir(const std::string& V) { FLastUsedFTPDir = V; }
  bool LastOpenState() const { return FLastOpenState; }
  void SetLastOpenState(bool V) { FLastOpenState = V; }

  TImageModelRoot* GetImageModel() const { return FindImageModel(this); }

 private:
  std::string FGalleryName;
  // Created by the constructor with the gallery as its owner, so the collections go with the
  // gallery wherever the gallery is handed.
  std::unique_ptr<TImageCollections> FCollections;
  std::string FLastUsedTemplate, FLastUsedTargetDir, FLastUsedFTPDir;
  // Starts as true for a new gallery.
  bool FLastOpenState = true;
};

// A list whose items are created as TImageGallery, because the constructor passes
// TImageGallery::StaticClass().
class TImageGalleries : public TXOMClass {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TImageGalleries(TPersistent* Owner, const std::string& Name = "Galls");

  // The static_cast relies on the item class the list was constructed with; an index outside the
  // list is handled by GetItem.
  virtual TImageGallery* GetGallery(int Index) const {
    return static_cast<TImageGallery*>(GetItem(Index));
  }
  virtual void SetGallery(int Index, TImageGallery* Gallery) { SetItem(Index, Gallery); }
  // Creates the item through the list, so the list owns the new gallery and returns it for further
  // setup, as AfterConstruction does with its name.
  TImageGallery* AddGallery() { return static_cast<TImageGallery*>(AddObject()); }
  // Adds the gallery "Main Gallery" (translated) when there is none, leaving
  // the model's modified flag as it was.
  void AfterConstruction() override;
};

}  // namespace vev
