// The image model as the items, collections and galleries below it reach it:
// the owner at the top of their chain, holding the user's options. The image
// model (model/ImageModel.h) is the one; this keeps the classes below it free
// of it.
#pragma once

#include "model/core/MetaClass.h"

namespace vev {

class TOptions;

class TImageModelRoot {
 public:
  virtual TOptions* Options() const = 0;

 protected:
  ~TImageModelRoot() = default;
};

// The image model above Owner (a class, a collection, a gallery or the model
// itself), or none.
TImageModelRoot* FindImageModel(const TPersistent* Owner);

}  // namespace vev
