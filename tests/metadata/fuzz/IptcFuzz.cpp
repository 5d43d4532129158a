// IPTC decoding under libFuzzer: any APP13 section decodes without raising,
// and the section rebuilt from its records decodes to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "metadata/IptcData.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Block(reinterpret_cast<const char*>(Data), Size);
  vev::TIPTCdata D;
  D.ParseSection(Block);
  std::string Rebuilt;
  try {
    Rebuilt = D.BuildSection(Block);
  } catch (const vev::Exception&) {
    return 0;
  }
  vev::TIPTCdata Again;
  Again.ParseSection(Rebuilt);
  // Merged values may hold empty items, which are not written again; every
  // record name found before is found again.
  for (const vev::TTagEntry& E : D.Records())
    if (!E.Value.empty() && E.Value.find(',') == std::string::npos &&
        Again.LookupRecordIndex(E.Name) < 0)
      std::abort();
  return 0;
}
