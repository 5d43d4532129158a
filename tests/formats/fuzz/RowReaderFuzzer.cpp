// The row-by-row readers under libFuzzer: any file must be read to its last
// row or raise an exception, never crash, read or write outside a buffer, or
// hang. The input is written to a file of the reader's extension first.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "formats/FormatsLibrary.h"
#include "formats/RowStreams.h"
#include "platform/Warnings.h"

#if defined(VEV_FUZZ_JpegRows)
static const char* const kExtension = ".jpg";
#endif

namespace {
std::string& FileName() {
  static std::string Name;
  return Name;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vev::RegisterFormats();
  vev::SetWarningHandler([](const std::string&, const std::string&) {});
  FileName() = "/tmp/vev-fuzz-rows-" + std::to_string(::getpid()) + kExtension;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  FILE* F = std::fopen(FileName().c_str(), "wb");
  if (!F) return 0;
  std::fwrite(Data, 1, Size, F);
  std::fclose(F);
  try {
    std::unique_ptr<vev::TRowReader> Reader = vev::OpenRowReader(FileName());
    if (!Reader) return 0;
    std::vector<uint8_t> Row(static_cast<size_t>(Reader->Width()) * 3);
    uint8_t* Rows[1] = {Row.data()};
    for (int Y = 0; Y < Reader->Height(); ++Y) Reader->ReadRows(Rows, 1);
  } catch (const std::exception&) {
  }
  return 0;
}
