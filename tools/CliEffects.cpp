/*
 * Turns effect names and values from the command line into entries of an effect list, and runs
 * such a list on one picture. CommandEffects prints each effect with its number, command name,
 * display name and the VALUE text from ParameterText. AddEffectFromText matches NAME against
 * EffectCommandName of each effect and hands VALUE to SetValue, which parses it according to the
 * effect. CommandApply parses its words, loads an optional stored list, appends the --effect
 * entries after it, reads the picture, runs the entries in list order with the progress bar
 * following each one, and saves to OUT with IN's metadata.
 */
#include "tools/CliEffects.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"
#include "platform/Exception.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"
#include "tools/CliFrame.h"
#include "tools/CliOptions.h"

namespace vev {

namespace {

// What VALUE means for each effect; empty: the effect takes none.
const char* ParameterText(TEffect Effect) {
  // This text serves two purposes: it is the help that CommandEffects prints, and SetValue checks
  // it, so an effect that returns an empty text refuses any VALUE.
  switch (Effect) {
    case efBrightness:
      return "percent -100..100 (0 changes nothing)";
    case efContrast:
      return "amount -100..100 (below 0 lowers the contrast)";
    case efGamma:
      return "gamma 0.1..7";
    case efLighten:
      return "strength -5..5 (below 0 darkens; 0 changes nothing)";
    case efFillFlash:
    case efDarkenBackground:
      return "strength 0..256";
    case efAutoColorCorrection:
      return "strength 0..256";
    case efEnrichShadow:
    case efHighKey:
      return "amount 0..255";
    case efGlamour:
      return "amount in percent";
    case efRotateFree:
      return "degrees, clockwise";
    case efCrop:
      return "LEFT,TOP,RIGHT,BOTTOM in pixels";
    case efResize:
      return "WIDTHxHEIGHT in pixels";
    case efSharpen:
    case efSmooth:
      return "amount added to every channel";
    case efGaussianBlur:
      return "radius (times the longer side / 640)";
    case efGray:
      return "amount of midtone darkening";
    case efSephia:
      return "RED,GREEN,BLUE levels in percent (none: plain grey)";
    case efColorCorrection:
      return "RED,GREEN,BLUE changes in percent";
    case efCaption:
      return "TEXT, tags such as %FileName filled in";
    case efFrame:
      return "DESIGN: a frame design file (its first design)";
    case efSaturate:
      return "strength -5..5 (below 0 lowers; 0 changes nothing)";
    case efPolarize:
      return "steps of the gradient";
    case efAutoLevels:
      return "LEVEL[,RED,GREEN,BLUE] in percent";
    case efRename:
    case efSave:
      return "MASK: the new file name, tags filled in";
    case efLoad:
      return "FILE to reload the picture from";
    case efDenoise:
      return "neighbour rule";
    default:
      return "";
  }
}

// Splits at every Separator and keeps empty pieces: "1,,2" gives "1", "", "2", and an empty Text
// gives one empty piece. Numbers then refuses the empty part, so a missing number is caught.
std::vector<std::string> SplitList(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  size_t Start = 0;
  for (size_t At; (At = Text.find(Separator, Start)) != std::string::npos; Start = At + 1)
    Parts.push_back(Text.substr(Start, At - Start));
  Parts.push_back(Text.substr(Start));
  return Parts;
}

std::vector<double> Numbers(const std::string& Name, const std::string& Text, char Separator,
                            size_t Min, size_t Max) {
  std::vector<double> Values;
  for (const std::string& Part : SplitList(Text, Separator)) {
    char* End = nullptr;
    // strtod must use up the whole part. "12px" stops at 'p', so *End is not the terminator and
    // the part is refused; inf and nan are refused through isfinite.
    const double V = std::strtod(Part.c_str(), &End);
    if (Part.empty() || *End != '\0' || !std::isfinite(V))
      throw EUsage(Format("%s: \"%s\" is no number", Name.c_str(), Part.c_str()));
    Values.push_back(V);
  }
  // The count is checked only after every part has parsed, so a bad number is reported before a
  // wrong count.
  if (Values.size() < Min || Values.size() > Max)
    throw EUsage(Format("%s takes %s", Name.c_str(), ParameterText(efNone)));
  return Values;
}

void SetLevels(TAutoLevelColorValues& Levels, const std::vector<int32_t>& V, size_t First) {
  for (size_t I = First; I < V.size(); ++I)
    Levels.AddValue(static_cast<TAutoLevelColor>(I - First), V[I]);
}

void SetValue(TEffectObject& Entry, const std::string& Name, const std::string& Value) {
  // Callers build this value and throw it, so every parse failure of this VALUE reports the
  // effect's parameter text and the rejected text in one message.
  auto Refuse = [&] {
    return EUsage(Format("%s takes %s, not \"%s\"", Name.c_str(), ParameterText(Entry.Effect()),
                         Value.c_str()));
  };
  auto Count = [&](char Separator, size_t Min, size_t Max) {
    // Any EUsage from Numbers, whether from a bad number or a wrong count, is replaced by Refuse's
    // message.
    try {
      return Numbers(Name, Value, Separator, Min, Max);
    } catch (const EUsage&) {
      throw Refuse();
    }
  };
  // Pixels and levels are whole numbers: beyond 32 bits they are refused.
  auto Whole = [&](char Separator, size_t Min, size_t Max) {
    std::vector<int32_t> Out;
    for (double V : Count(Separator, Min, Max)) {
      // The negated form also refuses NaN. 3000000000 lies above INT32_MAX and is refused rather
      // than wrapped. The cast cuts fractions toward zero, so 2.7 becomes 2.
      if (!(V >= INT32_MIN && V <= INT32_MAX)) throw Refuse();
      Out.push_back(static_cast<int32_t>(V));
    }
    return Out;
  };
  switch (Entry.Effect()) {
    case efSephia:
    case efColorCorrection:
      return SetLevels(*Entry.AutoLevelColors(), Whole(',', 3, 3), 0);
    case efAutoLevels: {
      const std::vector<double> V = Count(',', 1, 4);
      // AutoLevels accepts one value or four. For two or three values this second count, with a
      // minimum of four, always throws, so "50,10" is refused while "50" and "50,10,20,30" pass.
      if (V.size() == 2 || V.size() == 3) Count(',', 4, 4);  // all three levels or none
      // The first value is the level itself. Only the values after it go into the colour values,
      // which are read again as whole numbers below.
      Entry.SetEffectValue(V[0]);
      return SetLevels(*Entry.AutoLevelColors(), Whole(',', 1, 4), 1);
    }
    case efCrop: {
      const std::vector<int32_t> V = Whole(',', 4, 4);
      // Whole has already guaranteed exactly four values, so indices 0 to 3 cannot run past the
      // vector.
      return Entry.SetCropRect({V[0], V[1], V[2], V[3]});
    }
    case efResize: {
      // Split at 'x', so "800x600" gives width 800 and height 600. "800,600" is a single part that
      // does not parse and is refused.
      const std::vector<int32_t> V = Whole('x', 2, 2);
      Entry.ResizeSettings()->SetWidth(V[0]);
      return Entry.ResizeSettings()->SetHeight(V[1]);
    }
    case efCaption:
      // Each caption VALUE adds another caption to the entry's frame design.
      return Entry.EffectFrameDesign()->Captions()->AddCaption()->CaptionText()->SetText(Value);
    case efFrame:
      // An empty design name makes LoadFrameDesign take the file's first design.
      return LoadFrameDesign(Value, "", *Entry.EffectFrameDesign());
    case efRename:
    case efSave:
      return Entry.SetEffectStrValue(Value);
    case efLoad:
      return Entry.SaveSettings()->SetFileName(Value);
    default:
      // Effects with no parameter text end up here and refuse any VALUE; every other effect here
      // takes exactly one number.
      if (*ParameterText(Entry.Effect()) == '\0')
        throw EUsage(Format("%s takes no value", Name.c_str()));
      return Entry.SetEffectValue(Count(',', 1, 1)[0]);
  }
}

std::unique_ptr<TDibGraphic> LoadPicture(const std::string& File) {
  // Each failure becomes an Exception naming File, so the command prints one line for a missing
  // file, a reader error, or a file that decoded to an empty graphic.
  if (!std::filesystem::is_regular_file(File))
    throw Exception("Cannot read \"" + File + "\": no such file");
  std::unique_ptr<TDibGraphic> Graphic = CreateDibGraphic(File);
  try {
    Graphic->LoadFromFile(File);
  } catch (const std::exception& E) {
    throw Exception("Cannot read \"" + File + "\": " + E.what());
  }
  if (Graphic->IsEmpty()) throw Exception("Cannot read \"" + File + "\": the file holds no image");
  return Graphic;
}

void LoadList(TEffectListModel& Model, const std::string& File) {
  if (!std::filesystem::is_regular_file(File))
    throw Exception("Cannot read the effect list \"" + File + "\": no such file");
  try {
    Model.LoadFromFile(File, false);
  } catch (const std::exception& E) {
    throw Exception("Cannot read the effect list \"" + File + "\": " + E.what());
  }
}

struct TApplyArguments {
  std::vector<std::string> Positional, Effects;
  std::string Output;
  std::optional<int> Quality;
};

TApplyArguments ParseApply(const std::vector<std::string>& Args) {
  TApplyArguments A;
  // Each -o or --output sets Output anew. --effect values accumulate in the order given, which is
  // the order in which they run.
  SplitOptions(Args, {"-o", "--output", "--effect", "--quality"}, A.Positional,
               [&A](const std::string& Name, const std::string& Value) {
                 if (Name == "--effect")
                   A.Effects.push_back(Value);
                 else if (Name == "--quality")
                   A.Quality = ParseQualityOption(Value);
                 else
                   A.Output = Value;
               });
  return A;
}

}  // namespace

std::string EffectCommandName(TEffect Effect) {
  // The loop starts at index 2 and so skips the first two characters, such as "ef" in
  // "efCropToRatio2_3".
  const std::string& Value = EffectValueNames().at(Effect);
  std::string Name;
  for (size_t I = 2; I < Value.size(); ++I) {
    const char C = Value[I], Previous = Value[I - 1];
    const char Next = I + 1 < Value.size() ? Value[I + 1] : '\0';
    const bool Upper = std::isupper(static_cast<unsigned char>(C));
    const bool Digit = std::isdigit(static_cast<unsigned char>(C));
    // A word starts at a capital after a lower-case letter or a digit, at a capital followed by a
    // lower-case letter (so the last capital of a run begins the next word), or at a digit after a
    // letter. Trace "efCropToRatio2_3": 'T' after 'p', 'R' after 'o' and '2' after 'o' each break;
    // '_' becomes '-'; '3' after '_' does not break. The result is "crop-to-ratio-2-3".
    const bool Break = I > 2 && ((Upper && (std::islower(static_cast<unsigned char>(Previous)) ||
                                            std::isdigit(static_cast<unsigned char>(Previous)) ||
                                            std::islower(static_cast<unsigned char>(Next)))) ||
                                 (Digit && std::isalpha(static_cast<unsigned char>(Previous))));
    if (C == '_') {
      Name += '-';
      continue;
    }
    // The check on the last character stops an underscore followed by a break from giving "--".
    // The I > 2 in Break guarantees Name is not empty here.
    if (Break && Name.back() != '-') Name += '-';
    Name += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  return Name;
}

TEffectObject* AddEffectFromText(TEffectObjects& List, const std::string& Text) {
  // Without '=', Eq is npos, substr takes the whole text as the name, and no value is set.
  const size_t Eq = Text.find('=');
  const std::string Name = Text.substr(0, Eq);
  // This is a linear search over each effect's derived command name, and the first match wins.
  for (int E = 0; E < kEffectCount; ++E) {
    if (EffectCommandName(TEffect(E)) != Name) continue;
    // The entry is added before its value is parsed, so when SetValue raises EUsage the bare entry
    // is already in List.
    TEffectObject* Entry = List.AddEffect(TEffect(E));
    if (Eq != std::string::npos) SetValue(*Entry, Name, Text.substr(Eq + 1));
    return Entry;
  }
  throw EUsage("unknown effect \"" + Name + "\" (see vev-cli effects)");
}

int CommandEffects(std::ostream& Out) {
  for (int E = 0; E < kEffectCount; ++E) {
    const TEffect Effect = TEffect(E);
    std::ostringstream Line;
    // The number is right-aligned in 2 characters. std::left then applies to the padded name (22)
    // and the display name (37).
    Line << std::setw(2) << E << "  " << std::left << std::setw(22) << EffectCommandName(Effect)
         << std::setw(37) << EffectDisplayName(Effect);
    if (*ParameterText(Effect)) Line << "VALUE: " << ParameterText(Effect);
    std::string Text = Line.str();
    // Trailing padding is cut, so the line of an effect without a VALUE does not end in spaces.
    Text.erase(Text.find_last_not_of(' ') + 1);
    Out << Text << "\n";
  }
  return kExitOk;
}

int CommandApply(const std::vector<std::string>& Args, TProgressBar& Bar) {
  const TApplyArguments A = ParseApply(Args);
  // Two positionals mean LIST IN. One positional means IN alone, which needs at least one
  // --effect, since otherwise nothing would run.
  if (A.Positional.empty() || A.Positional.size() > 2 ||
      (A.Positional.size() == 1 && A.Effects.empty()))
    throw EUsage("apply takes LIST IN or IN with --effect NAME[=VALUE]");
  if (A.Output.empty()) throw EUsage("apply needs an output file: -o OUT");
  (void)CreateDibGraphic(A.Output);
  TEffectListModel Model;
  // The stored list's entries are loaded first and the --effect entries are appended, so the
  // latter run after the list.
  if (A.Positional.size() == 2) LoadList(Model, A.Positional[0]);
  for (const std::string& Text : A.Effects) AddEffectFromText(*Model.Effects(), Text);
  const std::string& In = A.Positional.back();

  TImageItem Item;
  Bar.Stage("Reading");
  Item.ReplaceGraphic(LoadPicture(In));
  Item.SetFileName(In);
  TEffectProcessor Processor;
  // The bar shows each effect's percentage, and the Stage call before each effect names it.
  Processor.OnProgress = [&Bar](TObject*, uint8_t Percent) { Bar.Update(Percent); };
  TEffectObjects& List = *Model.Effects();
  // Entries run strictly in list order, each on the same Item, so every effect sees the result of
  // the ones before it.
  for (int I = 0; I < List.Count(); ++I) {
    Bar.Stage(EffectDisplayName(List.Effect(I)->Effect()));
    List.Effect(I)->Execute(&Item, &Processor);
  }
  Bar.Stage("Saving");
  // After the effects, Item.FileName() may name no existing file; in that case IN is the source
  // passed to SaveGraphic.
  const std::string Source =
      std::filesystem::is_regular_file(Item.FileName()) ? Item.FileName() : In;
  TImageItem::SaveGraphic(*Item.Graphic(), Source, TTiffCompression::tcLZW, false, 0,
                          A.Quality.value_or(90), true, true, A.Output);
  return kExitOk;
}

}  // namespace vev
