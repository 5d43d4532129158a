#include "platform/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Exception.h"

namespace vev {

namespace {

// A stream on an already open file descriptor, used for the temporary file.
class TDescriptorStream : public TStream {
 public:
  explicit TDescriptorStream(int Fd) : FFd(Fd) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    int64_t Done = 0;
    while (Done < Count) {
      const ssize_t N =
          ::read(FFd, static_cast<char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += N;
    }
    return Done;
  }
  int64_t Write(const void* Buffer, int64_t Count) override {
    int64_t Done = 0;
    while (Done < Count) {
      const ssize_t N =
          ::write(FFd, static_cast<const char*>(Buffer) + Done, static_cast<size_t>(Count - Done));
      if (N < 0 && errno == EINTR) continue;
      if (N <= 0) break;
      Done += N;
    }
    return Done;
  }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int Whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t R = ::lseek(FFd, static_cast<off_t>(Offset), Whence);
    if (R < 0) throw EStreamError("Invalid stream position");
    return R;
  }
  int64_t Size() const override {
    struct stat St {};
    return ::fstat(FFd, &St) == 0 ? static_cast<int64_t>(St.st_size) : 0;
  }
  void SetSize(int64_t NewSize) override {
    if (::ftruncate(FFd, static_cast<off_t>(NewSize)) != 0)
      throw EStreamError("Invalid stream size");
  }

 private:
  int FFd;
};

}  // namespace

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(TStream& Stream)>& Writer) {
  std::string Template = FileName + ".XXXXXX";
  std::vector<char> Name(Template.begin(), Template.end());
  Name.push_back('\0');
  const int Fd = ::mkstemp(Name.data());
  if (Fd < 0)
    throw EFCreateError(
        Format("Cannot create file \"%s\". %s", FileName.c_str(), std::strerror(errno)));
  const std::string TempName(Name.data());
  bool Open = true;
  try {
    // Keep the permissions of the file being replaced, or the usual ones for a new file.
    struct stat St {};
    if (::stat(FileName.c_str(), &St) == 0) {
      ::fchmod(Fd, St.st_mode & 07777);
    } else {
      const mode_t Mask = ::umask(0);
      ::umask(Mask);
      ::fchmod(Fd, 0666 & ~Mask);
    }
    TDescriptorStream Stream(Fd);
    Writer(Stream);
    if (::fsync(Fd) != 0) throw EWriteError("Stream write error");
    Open = false;
    if (::close(Fd) != 0) throw EWriteError("Stream write error");
  } catch (...) {
    if (Open) ::close(Fd);
    ::unlink(TempName.c_str());
    throw;
  }
  if (std::rename(TempName.c_str(), FileName.c_str()) != 0) {
    const std::string Reason = std::strerror(errno);
    ::unlink(TempName.c_str());
    throw EFCreateError(Format("Cannot create file \"%s\". %s", FileName.c_str(), Reason.c_str()));
  }
}

}  // namespace vev
