/*
 * Puts one picture into a frame design and saves it. CommandFrame checks its words and loads the
 * design through LoadFrameDesign: the design named by --design, or the file's first. It then reads
 * IN, lets TEffectProcessor frame it with progress going to the bar, and saves the result to OUT
 * with IN as the source of the saved metadata. The effect list's frame entry uses LoadFrameDesign
 * too.
 */
#include "tools/CliFrame.h"

#include <filesystem>
#include <optional>

#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"
#include "tools/CliOptions.h"

namespace vev {

namespace {

struct TFrameArguments {
  std::vector<std::string> Positional;
  std::string Output, Design;
  std::optional<int> Quality;
};

TFrameArguments ParseFrame(const std::vector<std::string>& Args) {
  TFrameArguments A;
  // -o and --output both set Output. --design chooses a design by name; left empty, it means the
  // file's first design.
  SplitOptions(Args, {"-o", "--output", "--design", "--quality"}, A.Positional,
               [&A](const std::string& Name, const std::string& Value) {
                 if (Name == "--design")
                   A.Design = Value;
                 else if (Name == "--quality")
                   A.Quality = ParseQualityOption(Value);
                 else
                   A.Output = Value;
               });
  return A;
}

// Each failure to read IN is raised as one Exception line naming the file.
std::unique_ptr<TDibGraphic> LoadPicture(const std::string& File) {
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

}  // namespace

void LoadFrameDesign(const std::string& File, const std::string& Name, TFrameDesign& Dest) {
  const std::string What = "Cannot read the frame design \"" + File + "\": ";
  if (!std::filesystem::is_regular_file(File)) throw Exception(What + "no such file");
  TFrameDesignModel Model;
  try {
    Model.LoadFromFile(File, false);
  } catch (const std::exception& E) {
    throw Exception(What + E.what());
  }
  const TFrameDesigns& Designs = *Model.Designs();
  // An empty Name takes design 0 and fails only when the file holds no design. A Name that
  // FindByName does not find fails with that name in the message.
  const TFrameDesign* Found =
      Name.empty() ? (Designs.Count() > 0 ? Designs.Design(0) : nullptr) : Designs.FindByName(Name);
  if (!Found)
    throw Exception(What + (Name.empty() ? std::string("the file holds no design")
                                         : "it holds no design named \"" + Name + "\""));
  // The copy keeps Dest's own GUID, and the design GUID is then set to that same GUID.
  Dest.AssignKeepGUID(Found);
  Dest.SetDesignGUID(Dest.GUID());
}

int CommandFrame(const std::vector<std::string>& Args, TProgressBar& Bar) {
  const TFrameArguments A = ParseFrame(Args);
  // Exactly DESIGN and IN are taken as positionals; the output comes only from -o.
  if (A.Positional.size() != 2) throw EUsage("frame takes DESIGN IN");
  if (A.Output.empty()) throw EUsage("frame needs an output file: -o OUT");
  (void)CreateDibGraphic(A.Output);
  TFrameDesign Design;
  LoadFrameDesign(A.Positional[0], A.Design, Design);
  const std::string& In = A.Positional[1];
  TImageItem Item;
  Bar.Stage("Reading");
  Item.ReplaceGraphic(LoadPicture(In));
  Item.SetFileName(In);
  TEffectProcessor Processor;
  Processor.OnProgress = [&Bar](TObject*, uint8_t Percent) { Bar.Update(Percent); };
  Bar.Stage("Framing");
  Processor.Frame(Item, &Design);
  Bar.Stage("Saving");
  // IN, not OUT, is passed as the source file for the saved metadata, and the quality defaults to
  // 90.
  TImageItem::SaveGraphic(*Item.Graphic(), In, TTiffCompression::tcLZW, false, 0,
                          A.Quality.value_or(90), true, true, A.Output);
  return kExitOk;
}

}  // namespace vev
