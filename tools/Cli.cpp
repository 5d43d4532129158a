/*
 * Turns a vev-cli argument list into one command and an exit code. RunCli answers help and version
 * directly, then picks the command by its first word. Some commands receive the rest of the list
 * for their own parser; the others go through ParseArguments with the options they allow, then
 * through the loading and saving helpers here. LoadItem reads a picture by the camera RAW road or
 * a plain load, and SaveGraphicTo writes it. Every error ends as an exception caught in RunCli: a
 * usage error prints a hint and returns kExitUsage, any other error prints one line and returns
 * kExitFailure.
 */
#include "tools/Cli.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

#include "effects/DynamicRangeFiles.h"
#include "effects/EffectProcessor.h"
#include "formats/CameraRawOptions.h"
#include "formats/RawGraphic.h"
#include "formats/TiffGraphic.h"
#include "model/ImageItem.h"
#include "model/ImageModelGlobals.h"
#include "platform/Exception.h"
#include "platform/ProgramInfo.h"
#include "platform/Stream.h"
#include "raster/GraphicRegistry.h"
#include "tools/CliBatch.h"
#include "tools/CliCatalog.h"
#include "tools/CliEffects.h"
#include "tools/CliExif.h"
#include "tools/CliFrame.h"
#include "tools/CliMergeBatch.h"
#include "tools/CliRename.h"
#include "tools/CliThumb.h"
#include "tools/ProgressBar.h"

namespace vev {

namespace {

// Printed to Out for -h, --help and help, and to Err when no command is given.
const char* const kUsage =
    "usage: vev-cli COMMAND ...\n"
    "\n"
    "  merge DARK LIGHT -o OUT [--value 0..255] [--method light|heavy|none]\n"
    "        merge a dark and a light exposure of one scene (value 64, method light)\n"
    "  single PHOTO -o OUT [--value 0..255] [--method light|heavy|none]\n"
    "        derive both exposures from one photo, then merge them\n"
    "  darken IN -o OUT [--amount 0..256]     darken (multiply self blend, amount 100)\n"
    "  lighten IN -o OUT [--amount 0..256]    lighten (screen self blend, amount 100)\n"
    "  convert IN OUT                          load and save in the format of OUT's extension\n"
    "  info FILE                               one line of JSON describing FILE\n"
    "  exif FILE                               the photo's EXIF, GPS and IPTC tags as JSON\n"
    "  thumb IN OUT [--size N]                 the photo's thumbnail as a JPEG, upright\n"
    "        (longer side N, default 120, never enlarged)\n"
    "  rename PATTERN FILE... [--dry-run]      rename files (and their .THM, .WAV, .MP3) by a\n"
    "        pattern of tags: %FileName, %FileExtension, %yyyy %mm %dd %hh %nn %ss,\n"
    "        %ImageNumber, %exif:NAME, %iptc:NAME ... (--dry-run: print old -> new only)\n"
    "  effects                                 the effects of effect lists and their values\n"
    "  apply [LIST] IN -o OUT [--effect NAME[=VALUE]]...\n"
    "        run a stored effect list, then the effects given, in order\n"
    "  frame DESIGN IN -o OUT [--design NAME]\n"
    "        put the picture into a frame design from a design file (its first design,\n"
    "        or the one named NAME)\n"
    // --- batches ---
    "  batch [LIST] FILES|FOLDER... [-o FOLDER] [--jobs N] [--slice K/N] [--resume]\n"
    "        [--effect NAME[=VALUE]]...   run an effect list over many pictures\n"
    "        (--slice K/N: every N-th picture from the K-th; --resume: skip the\n"
    "        pictures an interrupted run finished)\n"
    "  batch --merge-logs FOLDER          join the log parts of slices into FOLDER/vev-batch.log\n"
    "  merge-batch FOLDER -o FOLDER [--pair-by name|time] [--value ..] [--method ..]\n"
    "        [--jobs N] [--slice K/N] [--resume]   merge every bracketed pair of a folder\n"
    // --- end of batches ---
    "  catalog add FILE... [--catalog PATH|URL]  record files and their IPTC values\n"
    "  catalog find FILE [--catalog PATH|URL]    the GUID of FILE's record\n"
    "  catalog show FILE [--catalog PATH|URL]    FILE's record as JSON\n"
    "        (a SQLite file or postgresql://user@host/db; default $VEV_CATALOG,\n"
    "        else ~/.local/share/vev/catalog.sqlite)\n"
    "\n"
    "  --quality 1..100   JPEG quality of OUT (default 90)\n"
    "  --raw-half         camera RAW input: convert at half size\n"
    "  --raw-preview      camera RAW input: take the camera's embedded preview when it has one\n"
    "  -h, --help         this text\n"
    "  --version          the program's version\n"
    "\n"
    "Files are read and written in every format the registry knows, chosen by extension;\n"
    "camera RAW files (CR2, NEF, DNG, ...) are read through the RAW converter and turned\n"
    "upright by their EXIF orientation.\n"
    "A JPEG or TIFF OUT keeps the EXIF and IPTC of IN (of DARK for merge).\n";

// The optionals tell "not given" apart from a given value. The defaults are applied where they are
// used through value_or: quality 90, value 64, amount 100, method light.
struct TOptionsParsed {
  std::vector<std::string> Positional;
  std::string Output;
  std::optional<int> Value, Amount, Quality, Size;
  std::optional<uint8_t> Method;
  bool RawHalf = false, RawPreview = false;
};

// The switches of camera RAW input, accepted by every command that reads a picture.
const std::vector<std::string> kRawSwitches = {"--raw-half", "--raw-preview"};

// Allowed is taken by value, so the caller's list is left alone and the extended copy is returned.
std::vector<std::string> WithRawSwitches(std::vector<std::string> Allowed) {
  Allowed.insert(Allowed.end(), kRawSwitches.begin(), kRawSwitches.end());
  return Allowed;
}

// stoi skips leading whitespace and accepts a sign, and Used must cover the whole text, so "12x"
// is refused. A value too large for int makes stoi throw, which leaves Used at 0 and reports the
// same error. For example, --value 300 fails because 300 > 255.
int ParseNumber(const std::string& Option, const std::string& Text, int Min, int Max) {
  size_t Used = 0;
  int N = 0;
  try {
    N = std::stoi(Text, &Used);
  } catch (const std::exception&) {
    Used = 0;
  }
  if (Used != Text.size() || Text.empty() || N < Min || N > Max)
    throw Exception(Format("%s must be a whole number from %d to %d, not \"%s\"", Option.c_str(),
                           Min, Max, Text.c_str()));
  return N;
}

uint8_t ParseMethod(const std::string& Text) {
  if (Text == "light") return vmLight;
  if (Text == "heavy") return vmHeavy;
  if (Text == "none") return vmNone;
  throw Exception("--method must be light, heavy or none, not \"" + Text + "\"");
}

// Options may stand anywhere after the command; "--" ends them.
TOptionsParsed ParseArguments(const std::vector<std::string>& Args, size_t First,
                              const std::vector<std::string>& Allowed) {
  // A token shorter than two characters or not starting with '-' is positional, so a lone "-" is a
  // file name. An option that takes a value consumes the next token even when it starts with '-'.
  // Repeating an option keeps its last value.
  TOptionsParsed P;
  bool OptionsEnded = false;
  for (size_t I = First; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    if (OptionsEnded || A.size() < 2 || A[0] != '-') {
      P.Positional.push_back(A);
      continue;
    }
    if (A == "--") {
      OptionsEnded = true;
      continue;
    }
    std::string Name = A, Inline;
    const size_t Eq = A.find('=');
    // Only "--" forms may carry an inline value: "--quality=80" gives name "--quality" and value
    // "80". "-o=x" is looked up whole and is rejected as an unknown option.
    const bool HasInline = A.rfind("--", 0) == 0 && Eq != std::string::npos;
    if (HasInline) {
      Name = A.substr(0, Eq);
      Inline = A.substr(Eq + 1);
    }
    if (std::find(Allowed.begin(), Allowed.end(), Name) == Allowed.end())
      throw EUsage("unknown option " + Name);
    if (Name == "--raw-half" || Name == "--raw-preview") {
      if (HasInline) throw EUsage("option " + Name + " takes no value");
      (Name == "--raw-half" ? P.RawHalf : P.RawPreview) = true;
      continue;
    }
    std::string V;
    if (HasInline) {
      V = Inline;
    } else {
      if (I + 1 >= Args.size()) throw EUsage("option " + Name + " needs a value");
      V = Args[++I];
    }
    // Plain ifs, not else-ifs, yet at most one matches because every Name is distinct. A name that
    // is allowed but not listed here is accepted and ignored.
    if (Name == "-o" || Name == "--output") P.Output = V;
    if (Name == "--value") P.Value = ParseNumber(Name, V, 0, 255);
    if (Name == "--amount") P.Amount = ParseNumber(Name, V, 0, 256);
    if (Name == "--quality") P.Quality = ParseNumber(Name, V, 1, 100);
    if (Name == "--size") P.Size = ParseNumber(Name, V, 2, 10000);
    if (Name == "--method") P.Method = ParseMethod(V);
  }
  return P;
}

void NeedPositional(const TOptionsParsed& P, size_t Count, const std::string& Command) {
  // Requires an exact count. For example, "convert takes 2 file names" or "info takes 1 file
  // name".
  if (P.Positional.size() != Count)
    throw EUsage(Format("%s takes %zu file name%s", Command.c_str(), Count, Count == 1 ? "" : "s"));
}

// The output's format is checked before any work is done.
void NeedOutput(const TOptionsParsed& P, const std::string& Command) {
  // The graphic created for the output name is discarded. Creating it is only done so that an
  // unknown extension fails before any loading.
  if (P.Output.empty()) throw EUsage(Command + " needs an output file: -o OUT");
  (void)CreateDibGraphic(P.Output);
}

// A new graphic of the format class of FileName's extension; a clear error
// for extensions no class is registered for. Camera RAW kinds are registered
// only beside the converter: without it, that is what is said.
std::unique_ptr<TDibGraphic> GraphicFor(const std::string& FileName) {
  // This message is given only for a RAW name when the converter is missing and no class is
  // registered for the extension. Every other case is left to CreateDibGraphic.
  if (IsRawFile(FileName) && !RawConverterAvailable() && !GetDibGraphicClass(FileName))
    throw Exception("Cannot read \"" + FileName +
                    "\": Can not locate the RAW converter. Please re-install this software.");
  return CreateDibGraphic(FileName);
}

// A camera RAW file goes the image item's road: converted (or its preview
// taken) and turned upright by its EXIF orientation.
void LoadCameraItem(TImageItem& Item, const std::string& File, std::unique_ptr<TDibGraphic> Graphic,
                    const TOptionsParsed& P) {
  // The reference cast throws std::bad_cast for a graphic without RAW options. Both callers test
  // the same cast on a pointer before calling.
  dynamic_cast<TCameraRawOptions&>(*Graphic).SetForceHalfSize(P.RawHalf);
  Item.SetFileName(File);
  Item.ReplaceGraphic(std::move(Graphic));
  // Argument 1 asks for the embedded preview when --raw-preview was given, and 0 asks for a full
  // conversion.
  Item.LoadImage(P.RawPreview ? 1 : 0);
  if (!Item.LoadProblem().empty())
    throw Exception("Cannot read \"" + File + "\": " + Item.LoadProblem());
}

// Reads File into Item as the window does when a version is chosen: the
// item points at the file and holds a graphic of the file's format class.
void LoadItem(TImageItem& Item, const std::string& File, const TOptionsParsed& P) {
  // A missing path or a folder is refused before any graphic is created.
  if (!std::filesystem::is_regular_file(File))
    throw Exception("Cannot read \"" + File + "\": no such file");
  std::unique_ptr<TDibGraphic> Graphic = GraphicFor(File);
  // The RAW road is taken only when the graphic class has RAW options and the name is a RAW file.
  // Every other case is loaded directly below.
  if (dynamic_cast<TCameraRawOptions*>(Graphic.get()) && IsRawFile(File))
    return LoadCameraItem(Item, File, std::move(Graphic), P);
  try {
    Graphic->LoadFromFile(File);
  } catch (const std::exception& E) {
    throw Exception("Cannot read \"" + File + "\": " + E.what());
  }
  if (Graphic->IsEmpty()) throw Exception("Cannot read \"" + File + "\": the file holds no image");
  // The item is changed only after a successful, non-empty load, so a failure leaves Item as it
  // was.
  Item.SetFileName(File);
  Item.ReplaceGraphic(std::move(Graphic));
}

// Writes Graphic to File in the format of its extension as the window's
// "Save As…" does: with the EXIF and IPTC of MetadataSource where the format
// can hold them, the EXIF sizes following the picture; formats without
// metadata get the picture alone. The file is replaced only when the whole
// image was written.
void SaveGraphicTo(TDibGraphic& Graphic, const std::string& MetadataSource, const std::string& File,
                   std::optional<int> Quality) {
  // TIFF output is LZW-compressed, and JPEG quality falls back to 90 when --quality was not given.
  TImageItem::SaveGraphic(Graphic, MetadataSource, TTiffCompression::tcLZW, false, 0,
                          Quality.value_or(90), true, true, File);
}

int PrintInfo(const TDibGraphic& Graphic, int Pages, std::ostream& Out) {
  // One JSON line. The class name and format name go through JsonBytesString, while the numbers
  // are written bare. Returning kExitOk lets callers return the call directly.
  Out << "{\"class\": " << JsonBytesString(Graphic.ClassName())
      << ", \"width\": " << Graphic.Width() << ", \"height\": " << Graphic.Height()
      << ", \"format\": " << JsonBytesString(ImageFormatName(Graphic.ImageFormat()))
      << ", \"dpi\": [" << Graphic.HorizontalDpi() << ", " << Graphic.VerticalDpi()
      << "], \"pages\": " << Pages << "}\n";
  return kExitOk;
}

int CommandInfo(const TOptionsParsed& P, std::ostream& Out) {
  NeedPositional(P, 1, "info");
  const std::string& File = P.Positional[0];
  if (!std::filesystem::is_regular_file(File))
    throw Exception("Cannot read \"" + File + "\": no such file");
  std::unique_ptr<TDibGraphic> Graphic = GraphicFor(File);
  // A RAW file always reports 1 page, because its pages are never counted.
  int Pages = 1;
  TImageItem Camera;
  if (dynamic_cast<TCameraRawOptions*>(Graphic.get()) && IsRawFile(File)) {
    LoadCameraItem(Camera, File, std::move(Graphic), P);
    return PrintInfo(*Camera.Graphic(), Pages, Out);
  }
  try {
    TFileStream Stream(File, TFileStream::fmOpenRead);
    Pages = Graphic->GetImageCount(Stream);
    // Counting the pages reads the stream, so it is rewound before the full load reads the picture
    // from its start.
    Stream.SetPosition(0);
    Graphic->LoadFromStream(Stream);
  } catch (const std::exception& E) {
    throw Exception("Cannot read \"" + File + "\": " + E.what());
  }
  return PrintInfo(*Graphic, Pages, Out);
}

int CommandConvert(const TOptionsParsed& P) {
  // OUT is the second positional here, not -o, so NeedOutput does not apply. The next line makes
  // the same early check of OUT's extension, and IN serves as the metadata source.
  NeedPositional(P, 2, "convert");
  (void)CreateDibGraphic(P.Positional[1]);
  TImageItem Item;
  LoadItem(Item, P.Positional[0], P);
  SaveGraphicTo(*Item.Graphic(), P.Positional[0], P.Positional[1], P.Quality);
  return kExitOk;
}

int CommandSelfBlend(const TOptionsParsed& P, const std::string& Command, TProgressBar& Bar) {
  NeedPositional(P, 1, Command);
  NeedOutput(P, Command);
  TImageItem Item;
  LoadItem(Item, P.Positional[0], P);
  TEffectProcessor Processor;
  // The processor reports percentages that go straight to the bar. darken runs DarkenBackground,
  // lighten runs FillFlash, and the amount defaults to 100.
  Processor.OnProgress = [&Bar](TObject*, uint8_t Percent) { Bar.Update(Percent); };
  Bar.Stage(Command == "darken" ? "Darkening" : "Lightening");
  if (Command == "darken")
    Processor.DarkenBackground(Item, P.Amount.value_or(100));
  else
    Processor.FillFlash(Item, P.Amount.value_or(100));
  Bar.Stage("Saving");
  SaveGraphicTo(*Item.Graphic(), P.Positional[0], P.Output, P.Quality);
  return kExitOk;
}

int CommandMerge(const TOptionsParsed& P, bool Single, TProgressBar& Bar) {
  NeedPositional(P, Single ? 1 : 2, Single ? "single" : "merge");
  NeedOutput(P, Single ? "single" : "merge");
  // --- streaming road: files to a file a band of rows at a time ---
  {
    // The band-by-band road is tried first. Run returning false falls through to the in-memory
    // road below, and for single the empty LightFile tells it there is only one photo.
    TDynamicRangeFiles Files;
    Files.DarkFile = P.Positional[0];
    Files.LightFile = Single ? std::string() : P.Positional[1];
    Files.OutFile = P.Output;
    Files.Value = static_cast<uint8_t>(P.Value.value_or(64));
    Files.Method = P.Method.value_or(vmLight);
    Files.Quality = P.Quality.value_or(90);
    Files.OnProgress = [&Bar](TObject*, uint8_t Percent) { Bar.Update(Percent); };
    Bar.Stage("Merging");
    if (Files.Run()) return kExitOk;
  }
  // --- end of the streaming road ---
  TImageItem Dark, Light, Result;
  TEffectProcessor Processor;
  Processor.OnProgress = [&Bar](TObject*, uint8_t Percent) { Bar.Update(Percent); };
  Bar.Stage("Reading");
  if (!Single) {
    // The two versions are decoded at the same time, one on each core.
    std::exception_ptr LightError;
    // A std::exception_ptr carries the light file's error out of its thread, because an exception
    // cannot cross threads by itself.
    std::thread LightReader([&] {
      try {
        LoadItem(Light, P.Positional[1], P);
      } catch (...) {
        LightError = std::current_exception();
      }
    });
    try {
      LoadItem(Dark, P.Positional[0], P);
    } catch (...) {
      // The reader is joined before rethrowing, because destroying a std::thread that is still
      // joinable calls std::terminate. A dark error is reported in preference to a light one.
      LightReader.join();
      throw;
    }
    LightReader.join();
    if (LightError) std::rethrow_exception(LightError);
  } else {
    LoadItem(Dark, P.Positional[0], P);
  }
  if (Single) {
    // Both versions from one photo, as the window's "Use Single Version".
    Light.SetFileName(Dark.FileName());
    // Light gets a copy of the dark picture. Dark is then darkened once and light is brightened
    // twice with the same amount of 100.
    Light.Graphic()->Assign(Dark.Graphic());
    Bar.Stage("Deriving");
    Processor.DarkenBackground(Dark, 100);
    Processor.FillFlash(Light, 100);
    Processor.FillFlash(Light, 100);
  }
  Bar.Stage("Merging");
  // Value 64 and method light are the defaults, matching the usage text.
  Processor.DynamicRange(Result, Dark, Light, static_cast<uint8_t>(P.Value.value_or(64)),
                         P.Method.value_or(vmLight));
  Bar.Stage("Saving");
  // The dark version is the metadata source, as in the window.
  SaveGraphicTo(*Result.Graphic(), P.Positional[0], P.Output, P.Quality);
  return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
           bool ShowProgress) {
  if (Args.empty()) {
    Err << kUsage;
    return kExitUsage;
  }
  const std::string& Command = Args[0];
  // Help and version are answered before any option parsing, so further arguments after them are
  // ignored.
  if (Command == "-h" || Command == "--help" || Command == "help") {
    Out << kUsage;
    return kExitOk;
  }
  if (Command == "--version") {
    Out << "vev-cli " << VersionText() << "\n";
    return kExitOk;
  }
  // The bar is created before the try so both handlers can Finish it before the error goes to Err.
  TProgressBar Bar(Err, ShowProgress);
  try {
    if (Command == "info") return CommandInfo(ParseArguments(Args, 1, WithRawSwitches({})), Out);
    if (Command == "exif") {
      const TOptionsParsed P = ParseArguments(Args, 1, {});
      NeedPositional(P, 1, "exif");
      return CommandExif(P.Positional[0], Out, Err);
    }
    if (Command == "thumb") {
      const TOptionsParsed P = ParseArguments(Args, 1, {"--size"});
      NeedPositional(P, 2, "thumb");
      return CommandThumb(P.Positional[0], P.Positional[1], P.Size);
    }
    // These commands get the arguments after the command word unparsed and check them with their
    // own parsers.
    if (Command == "rename") return CommandRename({Args.begin() + 1, Args.end()}, Out);
    if (Command == "effects") {
      NeedPositional(ParseArguments(Args, 1, {}), 0, "effects");
      return CommandEffects(Out);
    }
    if (Command == "apply") return CommandApply({Args.begin() + 1, Args.end()}, Bar);
    if (Command == "frame") return CommandFrame({Args.begin() + 1, Args.end()}, Bar);
    // --- batches ---
    if (Command == "batch") return CommandBatch({Args.begin() + 1, Args.end()}, Out, Err, Bar);
    // The merge-batch command forwards to CommandMergeBatch, which writes only to Err and the bar,
    // not to Out.
    if (Command == "merge-batch")
      return CommandMergeBatch({Args.begin() + 1, Args.end()}, Err, Bar);
    // --- end of batches ---
    if (Command == "catalog") return CommandCatalog({Args.begin() + 1, Args.end()}, Out);
    if (Command == "convert")
      return CommandConvert(ParseArguments(Args, 1, WithRawSwitches({"--quality"})));
    if (Command == "merge" || Command == "single")
      return CommandMerge(
          ParseArguments(Args, 1,
                         WithRawSwitches({"-o", "--output", "--quality", "--value", "--method"})),
          Command == "single", Bar);
    if (Command == "darken" || Command == "lighten")
      return CommandSelfBlend(
          ParseArguments(Args, 1, WithRawSwitches({"-o", "--output", "--quality", "--amount"})),
          Command, Bar);
    // A command word that matches nothing becomes a usage error, so it gets the --help hint.
    throw EUsage("unknown command \"" + Command + "\"");
  } catch (const EUsage& E) {
    Bar.Finish();
    Err << "vev-cli: " << E.what() << "\n"
        << "Try 'vev-cli --help'.\n";
    return kExitUsage;
  } catch (const std::exception& E) {
    Bar.Finish();
    std::string Message = E.what();
    // Line breaks in the message become spaces, so every failure is exactly one "vev-cli: ..."
    // line on Err.
    for (char& C : Message)
      if (C == '\n' || C == '\r') C = ' ';
    Err << "vev-cli: " << Message << "\n";
    return kExitFailure;
  }
}

}  // namespace vev
