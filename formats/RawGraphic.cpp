/*
 * Loads camera raw files by loading a converter library with dlopen, calling its read_raw entry to
 * write a temporary PPM file, and loading that PPM into the target graphic. Optional services can
 * supply conversion settings, post-processing and embedded previews. The converter path and
 * services are shared unit state guarded by StateLock, and ConversionLock lets only one conversion
 * run at a time. Each temporary file is recorded in a fixed slot so a signal handler can unlink
 * it. InitializeRawConverter must set the path first; TRawGraphic::LoadFromFile then checks
 * availability and readability, tries a preview, and otherwise converts.
 */
#include "formats/RawGraphic.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "formats/TiffGraphic.h"
#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/Stream.h"

namespace vev {

namespace {

constexpr const char* kMissingConverter =
    "Can not locate the RAW converter. Please re-install this software.";
constexpr const char* kMissingEntry = "An error occured";
constexpr const char* kConversionFailed = "Error while converting RAW file.";

using TReadRaw = int32_t (*)(const char*, const char*, int32_t, int32_t, int32_t, int32_t, float,
                             float, float, float, float);

// StateLock is held only for short reads and writes of the path and services. ConversionLock is
// held for the whole load, call and unload, so path queries are not blocked by a running
// conversion.
struct TRawUnit {
  std::mutex StateLock;  // the path and the services
  std::string ConverterPath;
  TRawServices Services;
  std::mutex ConversionLock;  // library load, call and unload
};

// A function-local static, built on first use and shared by every caller.
TRawUnit& Unit() {
  static TRawUnit U;
  return U;
}

// The dot is kept, so "shot.cr2" gives ".CR2", the form that IsPreviewExtension and LoadRawPreview
// compare against. A name without an extension gives an empty string.
std::string UpperExtension(const std::string& FileName) {
  std::string Ext = std::filesystem::path(FileName).extension().string();
  for (char& C : Ext) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return Ext;
}

// --- Temporary PPM files, removed also when a signal ends the process ---

constexpr size_t kPendingSlots = 8;
// The constructor refuses paths of this length or longer, so a path and its terminating zero
// always fit in a slot.
constexpr size_t kPendingPathSize = 4096;
// A slot is free (0), being filled (1) or names a file to remove (2).
std::array<std::atomic<int>, kPendingSlots> gPendingState{};
// Plain char arrays rather than strings, so the signal handler can read them without allocating.
char gPendingPath[kPendingSlots][kPendingPathSize];
constexpr std::array<int, 4> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// The actions in place before installation, in the same order as kCleanupSignals; CleanupOnSignal
// restores or calls them.
struct sigaction gPreviousActions[kCleanupSignals.size()];

// Only slots in state 2 are used; a slot in state 1 may hold a half-copied path.
void RemovePendingFiles() {
  for (size_t I = 0; I < kPendingSlots; ++I)
    if (gPendingState[I].load() == 2) ::unlink(gPendingPath[I]);
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void CleanupOnSignal(int Signal) {
  RemovePendingFiles();
  // Finds the entry for this signal. If the previous action ignored it, the process goes on. If it
  // was a plain custom handler, that handler is called. Otherwise the earlier action is restored
  // and the signal is raised again, so the process ends as it would have without this handler.
  for (size_t I = 0; I < kCleanupSignals.size(); ++I) {
    if (kCleanupSignals[I] != Signal) continue;
    const struct sigaction& Previous = gPreviousActions[I];
    if (Previous.sa_handler == SIG_IGN) return;
    if (Previous.sa_handler != SIG_DFL && !(Previous.sa_flags & SA_SIGINFO)) {
      Previous.sa_handler(Signal);
      return;
    }
    ::sigaction(Signal, &Previous, nullptr);
    ::raise(Signal);
  }
}

void InstallSignalCleanup() {
  static std::once_flag Once;
  // The previous actions are recorded only once. Installing a second time would record
  // CleanupOnSignal as its own previous handler, and it would then call itself without end.
  std::call_once(Once, [] {
    for (size_t I = 0; I < kCleanupSignals.size(); ++I) {
      struct sigaction Action {};
      Action.sa_handler = CleanupOnSignal;
      sigemptyset(&Action.sa_mask);
      ::sigaction(kCleanupSignals[I], &Action, &gPreviousActions[I]);
    }
  });
}

// A fresh, exclusively created and empty file; removed when the object goes.
class TTemporaryPpm {
 public:
  TTemporaryPpm() {
    InstallSignalCleanup();
    // Up to 16 random names are tried. O_EXCL makes the open fail when the name already exists, so
    // an existing file is never reused or truncated.
    for (int Try = 0; Try < 16 && FPath.empty(); ++Try) {
      const std::string Name = NewRawTemporaryName();
      const int Fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (Fd < 0) continue;
      ::close(Fd);
      FPath = Name;
    }
    if (FPath.empty() || FPath.size() >= kPendingPathSize)
      throw EFCreateError("Cannot create a temporary file in " +
                          std::filesystem::temp_directory_path().string());
    // Claims the first free slot by changing its state from 0 to 1, copies the path, then sets the
    // state to 2. A signal therefore never sees a partly written path. When all 8 slots are taken,
    // FSlot stays -1: the destructor still removes the file, but a signal does not.
    for (size_t I = 0; I < kPendingSlots && FSlot < 0; ++I) {
      int Free = 0;
      if (!gPendingState[I].compare_exchange_strong(Free, 1)) continue;
      std::memcpy(gPendingPath[I], FPath.c_str(), FPath.size() + 1);
      gPendingState[I].store(2);
      FSlot = static_cast<int>(I);
    }
  }
  ~TTemporaryPpm() { Remove(); }
  TTemporaryPpm(const TTemporaryPpm&) = delete;
  TTemporaryPpm& operator=(const TTemporaryPpm&) = delete;

  const std::string& Path() const { return FPath; }
  // Clears FPath, so a second call, or the destructor after an explicit call, does nothing.
  void Remove() {
    if (FPath.empty()) return;
    ::unlink(FPath.c_str());
    if (FSlot >= 0) gPendingState[static_cast<size_t>(FSlot)].store(0);
    FSlot = -1;
    FPath.clear();
  }

 private:
  std::string FPath;
  int FSlot = -1;
};

// --- The converter call ---

// Opened and closed around each call. The library stays mapped after the
// close (RTLD_NODELETE): LibRaw's OpenMP worker threads outlive the call, and
// unmapping their code under them would crash the process.
class TLoadedLibrary {
 public:
  explicit TLoadedLibrary(const std::string& Path)
      : FHandle(::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
  ~TLoadedLibrary() {
    if (FHandle) ::dlclose(FHandle);
  }
  TLoadedLibrary(const TLoadedLibrary&) = delete;
  TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;
  bool Loaded() const { return FHandle != nullptr; }
  void* Symbol(const char* Name) const { return ::dlsym(FHandle, Name); }

 private:
  void* FHandle;
};

void RunConverter(const std::string& RawFile, const std::string& PpmFile,
                  const TRawConversionSettings& S) {
  // The path is read before ConversionLock is taken, so a change of path affects only later calls.
  const std::string Path = RawConverterPath();
  if (Path.empty()) throw Exception(kMissingConverter);
  std::lock_guard<std::mutex> Guard(Unit().ConversionLock);
  const TLoadedLibrary Library(Path);
  if (!Library.Loaded()) throw Exception(kMissingConverter);
  const auto ReadRaw = reinterpret_cast<TReadRaw>(Library.Symbol("read_raw"));
  if (!ReadRaw) throw Exception(kMissingEntry);
  // Each flag is passed as an int32 of 0 or 1; any nonzero result counts as a failed conversion.
  const int32_t Result = ReadRaw(RawFile.c_str(), PpmFile.c_str(), S.HalfSize ? 1 : 0,
                                 S.AutoWB ? 1 : 0, S.CustomWB ? 1 : 0, S.QuickInterpolation ? 1 : 0,
                                 S.Gamma, S.Brightness, S.RedScale, S.GreenScale, S.BlueScale);
  if (Result != 0) throw Exception(kConversionFailed);
}

// The converted picture into Target: straight into a pixmap graphic, through
// a pixmap otherwise. A file the converter left empty or broken is a failure.
void LoadConvertedPicture(TDibGraphic& Target, const std::string& PpmFile) {
  std::error_code Ec;
  // The error_code overload reports a missing file through Ec, so both a missing file and an empty
  // file are refused.
  if (std::filesystem::file_size(PpmFile, Ec) == 0 || Ec) throw Exception(kConversionFailed);
  // Any exception while loading releases the target's image and is rethrown as kConversionFailed,
  // so the target is not left half loaded.
  try {
    if (dynamic_cast<TPpmGraphic*>(&Target)) {
      Target.TGraphic::LoadFromFile(PpmFile);
      return;
    }
    TPpmGraphic Picture;
    Picture.LoadFromFile(PpmFile);
    Target.Assign(&Picture);
  } catch (const std::exception&) {
    Target.ReleaseImage();
    throw Exception(kConversionFailed);
  }
}

// The camera file must be there and readable before anything else is done.
void CheckReadable(const std::string& FileName) {
  std::error_code Ec;
  // A directory gets its own message before the file is opened for reading.
  if (std::filesystem::is_directory(FileName, Ec))
    throw EFOpenError(Format("Cannot open file \"%s\". Is a directory", FileName.c_str()));
  TFileStream Probe(FileName, TFileStream::fmOpenRead);
}

bool IsPreviewExtension(const std::string& Ext) {
  for (const char* E : {".CR2", ".NEF", ".RAF", ".ORF", ".PEF", ".SRF", ".CRW", ".DNG"})
    if (Ext == E) return true;
  return false;
}

}  // namespace

// --- Unit ---

TRawServices SetRawServices(TRawServices Services) {
  // The new services are swapped in and the old ones returned, so a caller can restore them later.
  std::lock_guard<std::mutex> Guard(Unit().StateLock);
  std::swap(Unit().Services, Services);
  return Services;
}

TRawServices RawServices() {
  std::lock_guard<std::mutex> Guard(Unit().StateLock);
  return Unit().Services;
}

void InitializeRawConverter() {
  std::string Path;
  // The environment variable wins over the executable's folder. A path that is not a regular file
  // is cleared, which makes RawConverterAvailable false.
  if (const char* FromEnvironment = std::getenv("VEV_RAW_CONVERTER"))
    Path = FromEnvironment;
  else if (!ExecutableFolder().empty())
    Path = ExecutableFolder() + "tools/raw/libvevraw.so";
  std::error_code Ec;
  if (!Path.empty() && !std::filesystem::is_regular_file(Path, Ec)) Path.clear();
  SetRawConverterPath(Path);
}

void FinalizeRawConverter() {
  SetRawConverterPath("");
}

std::string RawConverterPath() {
  std::lock_guard<std::mutex> Guard(Unit().StateLock);
  return Unit().ConverterPath;
}

void SetRawConverterPath(const std::string& Path) {
  std::lock_guard<std::mutex> Guard(Unit().StateLock);
  Unit().ConverterPath = Path;
}

bool RawConverterAvailable() {
  return !RawConverterPath().empty();
}

const std::vector<TRawExtension>& RawExtensions() {
  static const std::vector<TRawExtension> List = {
      {"CRW", "Canon RAW file"},   {"CR2", "Canon RAW v2 file"}, {"NEF", "Nikon RAW file"},
      {"PEF", "Pentax RAW file"},  {"RAW", "RAW file"},          {"X3F", "Sigma RAW file"},
      {"MRW", "Minolta RAW file"}, {"ORF", "Olympus RAW file"},  {"RAF", "Fuji RAW file"},
      {"DCR", "Kodak RAW file"},   {"SRF", "Sony RAW file"},
  };
  return List;
}

// Four random words, each giving 8 hexadecimal digits, form a 32-digit name with ".ppm" in the
// temporary directory; the lock serialises use of the shared device.
std::string NewRawTemporaryName() {
  static std::mutex Lock;
  static std::random_device Device;
  std::lock_guard<std::mutex> Guard(Lock);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string Name;
  for (int I = 0; I < 4; ++I) {
    const uint32_t Word = Device();
    for (int Shift = 28; Shift >= 0; Shift -= 4) Name += kHex[(Word >> Shift) & 0xF];
  }
  return (std::filesystem::temp_directory_path() / (Name + ".ppm")).string();
}

// --- Loading ---

void LoadRawFile(TDibGraphic& Target, const std::string& FileName,
                 const TCameraRawOptions& Options) {
  const TRawServices Services = RawServices();
  std::unique_ptr<TRawConversion> Conversion;
  if (Services.BeginConversion) Conversion = Services.BeginConversion(FileName);
  // Settings come from the service conversion if there is one, otherwise from defaults;
  // ForceHalfSize can only switch HalfSize on.
  TRawConversionSettings Settings = Conversion ? Conversion->Settings() : TRawConversionSettings{};
  if (Options.ForceHalfSize()) Settings.HalfSize = true;
  TTemporaryPpm Temporary;
  RunConverter(FileName, Temporary.Path(), Settings);
  LoadConvertedPicture(Target, Temporary.Path());
  // The temporary file is removed before post-processing. If an exception leaves early, the
  // destructor removes it instead.
  Temporary.Remove();
  if (Conversion) Conversion->PostProcess(Target);
}

void TRawGraphic::LoadFromFile(const std::string& FileName) {
  if (!RawConverterAvailable()) throw Exception(kMissingConverter);
  CheckReadable(FileName);
  // A preview is tried only in preview mode; when none is found, the full conversion runs.
  if (PreviewOnly() && LoadRawPreview(*this, FileName)) return;
  LoadRawFile(*this, FileName, *this);
}

bool LoadRawPreview(TDibGraphic& Target, const std::string& FileName) {
  const std::string Ext = UpperExtension(FileName);
  try {
    if (Ext == ".XEF") {
      TTiffGraphic Tiff;
      TFileStream Stream(FileName, TFileStream::fmOpenRead);
      const int Pages = Tiff.GetImageCount(Stream);
      if (Pages < 1) return false;
      Stream.SetPosition(0);
      Tiff.ReadImage(Stream, Pages);  // the last page: the largest preview
      Target.Assign(&Tiff);
      return !Target.IsEmpty();
    }
    const TRawServices Services = RawServices();
    if (!IsPreviewExtension(Ext) || !Services.ReadPreview) return false;
    TDibGraphic Preview;
    if (!Services.ReadPreview(FileName, Preview) || Preview.IsEmpty()) return false;
    Target.Assign(&Preview);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace vev
