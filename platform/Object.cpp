/*
 * Assign hands the work to Source->AssignTo, so a source class can fill destinations that do not
 * know it; the base AssignTo always raises EConvertError naming both classes.
 */
#include "platform/Object.h"

#include "platform/Exception.h"

namespace vev {

void TPersistent::Assign(const TPersistent* Source) {
  if (Source) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError(Format("Cannot assign a nil to a %s", ClassName().c_str()));
}

void TPersistent::AssignTo(TPersistent* Dest) const {
  throw EConvertError(Format("Cannot assign a %s to a %s", ClassName().c_str(),
                             Dest ? Dest->ClassName().c_str() : "nil"));
}

}  // namespace vev
