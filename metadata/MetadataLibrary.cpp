/*
 * Both hooks are empty, so calling them in any order does nothing.
 */
#include "metadata/MetadataLibrary.h"

namespace vev {

void InitializeMetadata() {}

void FinalizeMetadata() {}

}  // namespace vev
