// Start-up and shut-down of the metadata layer: the tag tables get their
// descriptions, the EXIF reader its maker-note decoder, and the image item's
// metadata hooks and the IPTC services are filled with this layer's readers
// and writers.
#pragma once

namespace vev {

void InitializeMetadata();
void FinalizeMetadata();

}  // namespace vev
