// libFuzzer target: a line of a batch log part from any bytes. A line that
// reads as a record must give the same line when written again (records
// are unambiguous); nothing may crash. Anything else is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/BatchLog.h"

using namespace vev;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string Line(reinterpret_cast<const char*>(Data), Size);
  TBatchRecord Record;
  if (!ParseBatchRecord(Line, Record)) return 0;
  if (Record.Index < 0 || Record.Index >= Record.Total) std::abort();
  TBatchRecord Again;
  const std::string Written = FormatBatchRecord(Record);
  if (!ParseBatchRecord(Written.substr(0, Written.size() - 1), Again)) std::abort();
  if (FormatBatchRecord(Again) != Written) std::abort();
  (void)BatchLogLine(Record);
  return 0;
}
