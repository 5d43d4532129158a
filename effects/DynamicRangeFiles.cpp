#include "effects/DynamicRangeFiles.h"

#include <filesystem>
#include <memory>

#include "effects/DynamicRangeStream.h"
#include "formats/RowStreams.h"
#include "model/MetadataServices.h"
#include "platform/Exception.h"
#include "platform/SafeFile.h"

namespace vev {

namespace {

// A reader whose errors name its file (they may come from another thread).
class TNamedReader : public TRowReader {
 public:
  TNamedReader(std::unique_ptr<TRowReader> Reader, std::string FileName)
      : FReader(std::move(Reader)), FFileName(std::move(FileName)) {
    FWidth = FReader->Width();
    FHeight = FReader->Height();
  }
  void ReadRows(uint8_t* const* Rows, int Count) override {
    try {
      FReader->ReadRows(Rows, Count);
    } catch (const std::exception& E) {
      throw Exception(ReadError(FFileName, E.what()));
    }
  }
  static std::string ReadError(const std::string& File, const std::string& Why) {
    return "Cannot read \"" + File + "\": " + Why;
  }

 private:
  std::unique_ptr<TRowReader> FReader;
  std::string FFileName;
};

// A reader of File, or null when File cannot be read row by row.
std::unique_ptr<TNamedReader> Open(const std::string& File) {
  if (!std::filesystem::is_regular_file(File))
    throw Exception(TNamedReader::ReadError(File, "no such file"));
  std::unique_ptr<TRowReader> Reader;
  try {
    Reader = OpenRowReader(File);
  } catch (const std::exception& E) {
    throw Exception(TNamedReader::ReadError(File, E.what()));
  }
  if (!Reader) return nullptr;
  return std::make_unique<TNamedReader>(std::move(Reader), File);
}

// The header of a JPEG result with the metadata of Source kept, as the
// image item's save writes it; false when only that save can write it.
bool MetadataHeader(const std::string& Source, int Width, int Height, std::string& Header) {
  Header.clear();
  const TMetadataServices S = MetadataServices();
  if (!S.ReadMetadata) return true;
  std::unique_ptr<TMetadataCarrier> Metadata;
  try {
    Metadata = S.ReadMetadata(Source);
  } catch (const std::exception&) {
    return true;  // unreadable metadata: the save writes the picture alone
  }
  if (!Metadata || (!Metadata->ExifRead() && !Metadata->IptcRead())) return true;
  return Metadata->JpegHeader(true, true, Width, Height, Header);
}

}  // namespace

bool TDynamicRangeFiles::Run() {
  if (!CanWriteRows(OutFile)) return false;
  std::unique_ptr<TNamedReader> Dark = Open(DarkFile);
  if (!Dark) return false;
  std::unique_ptr<TNamedReader> Light;
  if (!LightFile.empty()) {
    Light = Open(LightFile);
    if (!Light || Light->Width() != Dark->Width() || Light->Height() != Dark->Height())
      return false;
  }
  std::string Header;
  if (WritesJpeg(OutFile) && !MetadataHeader(DarkFile, Dark->Width(), Dark->Height(), Header))
    return false;

  TDynamicRangeStream Stream(Value, Method);
  Stream.OnProgress = OnProgress;
  try {
    WriteFileSafely(OutFile, [&](TStream& Out) {
      std::unique_ptr<TRowWriter> Writer =
          CreateRowWriter(OutFile, Out, Dark->Width(), Dark->Height(), Quality, Header);
      Stream.Run(*Dark, Light.get(), *Writer);
    });
  } catch (const std::exception& E) {
    const std::string Message = E.what();
    if (Message.rfind("Cannot read \"", 0) == 0) throw;  // names its file already
    throw Exception("Cannot write \"" + OutFile + "\": " + Message);
  }
  return true;
}

}  // namespace vev
