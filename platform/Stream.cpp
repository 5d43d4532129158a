/*
 * Implements the shared helpers of TStream and its memory and file streams. ReadBuffer,
 * WriteBuffer and CopyFrom are built on the virtual Read, Write, Seek and Size, so each subclass
 * supplies only those. TMemoryStream keeps its bytes in a vector with a position that Seek may put
 * past the end. TFileStream wraps a stdio FILE that its constructor opens and its destructor
 * closes.
 */
#include "platform/Stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Exception.h"

namespace vev {

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  // A negative count raises at once; a zero count never calls Read, so it succeeds even at the end
  // of the stream.
  if (Count < 0 || (Count != 0 && Read(Buffer, Count) != Count))
    throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0 || (Count != 0 && Write(Buffer, Count) != Count))
    throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    // A count of 0 means the whole source: it is rewound and its full size taken, so an empty
    // source copies nothing.
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const int64_t Total = Count;
  // The buffer holds at most 1 MiB, so copying 2.5 MiB runs three rounds of 1, 1 and 0.5 MiB.
  // Total is returned unchanged because a short round raises instead of returning.
  std::vector<uint8_t> Chunk(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
  while (Count > 0) {
    const int64_t N = std::min<int64_t>(Count, static_cast<int64_t>(Chunk.size()));
    Source.ReadBuffer(Chunk.data(), N);
    WriteBuffer(Chunk.data(), N);
    Count -= N;
  }
  return Total;
}

// --- TMemoryStream ---

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= Size()) return 0;
  // At position 8 of a 10-byte stream, a request for 5 bytes gives 2.
  const int64_t N = std::min(Count, Size() - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = FPosition + Count;
  // Writing beyond the end grows the vector, and resize zero-fills any gap left by a Seek past the
  // end.
  if (End > Size()) FData.resize(static_cast<size_t>(End));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == TSeekOrigin::soCurrent) Base = FPosition;
  if (Origin == TSeekOrigin::soEnd) Base = Size();
  const int64_t Target = Base + Offset;
  if (Target < 0) throw EStreamError("Invalid stream position");
  FPosition = Target;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(NewSize));
  FPosition = std::min(FPosition, NewSize);
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // The file is opened before Clear, so a file that cannot be opened leaves the current contents
  // as they were.
  TFileStream File(FileName, TFileStream::fmOpenRead);
  Clear();
  CopyFrom(File, 0);
  // CopyFrom leaves the position at the end; rewinding lets the loaded bytes be read at once.
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream File(FileName, TFileStream::fmCreate);
  File.WriteBuffer(FData.data(), Size());
  File.Flush();
}

// --- TFileStream ---

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName) {
  const char* ModeText = "rb";
  switch (Mode) {
    case fmOpenRead:
      ModeText = "rb";
      break;
    case fmOpenWrite:
    case fmOpenReadWrite:
      // Both modes open an existing file without truncating it and fail when it is missing, while
      // fmCreate creates or truncates.
      ModeText = "r+b";
      break;
    case fmCreate:
      ModeText = "w+b";
      break;
  }
  FFile = std::fopen(FileName.c_str(), ModeText);
  if (!FFile) {
    const std::string Reason = std::strerror(errno);
    if (Mode == fmCreate)
      throw EFCreateError(
          Format("Cannot create file \"%s\". %s", FileName.c_str(), Reason.c_str()));
    throw EFOpenError(Format("Cannot open file \"%s\". %s", FileName.c_str(), Reason.c_str()));
  }
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == TSeekOrigin::soBeginning
                         ? SEEK_SET
                         : (Origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END);
  if (!(Origin == TSeekOrigin::soCurrent && Offset == 0)) {
    if (fseeko(FFile, static_cast<off_t>(Offset), Whence) != 0)
      throw EStreamError("Invalid stream position");
  }
  return static_cast<int64_t>(ftello(FFile));
}

int64_t TFileStream::Size() const {
  // Size moves the FILE position to the end and puts it back, so it changes state behind its
  // const.
  const off_t Here = ftello(FFile);
  fseeko(FFile, 0, SEEK_END);
  const off_t End = ftello(FFile);
  fseeko(FFile, Here, SEEK_SET);
  return static_cast<int64_t>(End);
}

void TFileStream::SetSize(int64_t NewSize) {
  // Buffered bytes are pushed out first, because if they were written after ftruncate they could
  // lengthen the file again.
  std::fflush(FFile);
  if (NewSize < 0 || ftruncate(fileno(FFile), static_cast<off_t>(NewSize)) != 0)
    throw EStreamError("Invalid stream size");
  if (ftello(FFile) > NewSize) fseeko(FFile, static_cast<off_t>(NewSize), SEEK_SET);
}

void TFileStream::Flush() {
  if (std::fflush(FFile) != 0 || fsync(fileno(FFile)) != 0) throw EWriteError("Stream write error");
}

}  // namespace vev
