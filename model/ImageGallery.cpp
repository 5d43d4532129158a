/*
 * Declares TImageGallery's published properties and builds each gallery around a notifying
 * collections list named "Colls". TImageGalleries holds gallery objects and, after construction,
 * makes sure at least one gallery exists.
 */
#include "model/ImageGallery.h"

#include "platform/Translation.h"

namespace vev {

const TMetaClass& TImageGallery::StaticClass() {
  using T = TImageGallery;
  static const TMetaClass Class =
      TClassDecl<T, TXOMObject>("TImageGallery")
          .Prop("GalleryName", &T::GalleryName, &T::SetGalleryName)
          .Prop("Collections", &T::Collections)
          .Prop("LastUsedTemplate", &T::LastUsedTemplate, &T::SetLastUsedTemplate)
          .Prop("LastUsedTargetDir", &T::LastUsedTargetDir, &T::SetLastUsedTargetDir)
          .Prop("LastUsedFTPDir", &T::LastUsedFTPDir, &T::SetLastUsedFTPDir)
          .Prop("LastOpenState", &T::LastOpenState, &T::SetLastOpenState);
  return Class;
}

TImageGallery::TImageGallery()
    : FGalleryName(Translate("(new gallery)")),
      FCollections(std::make_unique<TImageCollections>(this, "Colls")) {
  // Turned on before any collection is added, so every later change to this list raises
  // notifications.
  FCollections->SetNotifications(true);
}

TImageGallery::~TImageGallery() = default;

const TMetaClass& TImageGalleries::StaticClass() {
  static const TMetaClass Class = TClassDecl<TImageGalleries, TXOMClass>("TImageGalleries");
  return Class;
}

TImageGalleries::TImageGalleries(TPersistent* Owner, const std::string& Name)
    : TXOMClass(TImageGallery::StaticClass(), Owner, 0, Name) {}

void TImageGalleries::AfterConstruction() {
  // A list that already has galleries, for instance after reading a file, is left as it is.
  if (Count() > 0) return;
  auto* Model = dynamic_cast<TOMModel*>(Owner());
  // Adding the default gallery must not count as a user change, so the flag's value from before is
  // put back afterwards.
  const bool Was = Model && Model->Modified();
  AddGallery()->SetGalleryName(Translate("Main Gallery"));
  if (Model) Model->SetModified(Was);
}

}  // namespace vev
