#include "model/ImageModelRoot.h"

#include "model/core/OMObject.h"

namespace vev {

TImageModelRoot* FindImageModel(const TPersistent* P) {
  // Owners never form a cycle; the bound only guards against damage.
  for (int Step = 0; P && Step < 10000; ++Step) {
    if (const auto* M = dynamic_cast<const TImageModelRoot*>(P))
      return const_cast<TImageModelRoot*>(M);
    if (const auto* C = dynamic_cast<const TOMClass*>(P))
      P = C->Owner();
    else if (const auto* O = dynamic_cast<const TOMObject*>(P))
      P = O->Collection();
    else
      return nullptr;
  }
  return nullptr;
}

}  // namespace vev
