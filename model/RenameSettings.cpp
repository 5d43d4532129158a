/*
 * Registers the four rename properties with the metaclass system so they are stored by name.
 * NumberOffset is set through its setter, which turns 0 or below into 1.
 */
#include "model/RenameSettings.h"

namespace vev {

const TMetaClass& TRenameSettings::StaticClass() {
  using T = TRenameSettings;
  static const TMetaClass Class = TClassDecl<T, TXOMObject>("TRenameSettings")
                                      .Prop("Mask", &T::Mask, &T::SetMask)
                                      .Prop("Unique", &T::Unique, &T::SetUnique)
                                      .Prop("NumberOffset", &T::NumberOffset, &T::SetNumberOffset)
                                      .Prop("NumberLength", &T::NumberLength, &T::SetNumberLength);
  return Class;
}

}  // namespace vev
