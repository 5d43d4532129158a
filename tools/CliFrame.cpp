#include "tools/CliFrame.h"

#include <filesystem>
#include <optional>

#include "effects/EffectProcessor.h"
#include "model/ImageItem.h"
#include "raster/DibGraphic.h"
#include "raster/GraphicRegistry.h"
#include "tools/Cli.h"

namespace vev {

namespace {

struct TFrameArguments {
  std::vector<std::string> Positional;
  std::string Output, Design;
  std::optional<int> Quality;
};

int ParseQuality(const std::string& Text) {
  char* End = nullptr;
  const long Q = std::strtol(Text.c_str(), &End, 10);
  if (Text.empty() || *End != '\0' || Q < 1 || Q > 100)
    throw Exception("--quality must be a whole number from 1 to 100, not \"" + Text + "\"");
  return static_cast<int>(Q);
}

TFrameArguments ParseFrame(const std::vector<std::string>& Args) {
  TFrameArguments A;
  for (size_t I = 0; I < Args.size(); ++I) {
    std::string Name = Args[I], Value;
    if (Name.size() < 2 || Name[0] != '-') {
      A.Positional.push_back(Name);
      continue;
    }
    const size_t Eq = Name.find('=');
    const bool Inline = Name.rfind("--", 0) == 0 && Eq != std::string::npos;
    if (Inline) {
      Value = Name.substr(Eq + 1);
      Name.resize(Eq);
    }
    if (Name != "-o" && Name != "--output" && Name != "--design" && Name != "--quality")
      throw EUsage("unknown option " + Name);
    if (!Inline) {
      if (I + 1 >= Args.size()) throw EUsage("option " + Name + " needs a value");
      Value = Args[++I];
    }
    if (Name == "--design")
      A.Design = Value;
    else if (Name == "--quality")
      A.Quality = ParseQuality(Value);
    else
      A.Output = Value;
  }
  return A;
}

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
  const TFrameDesign* Found =
      Name.empty() ? (Designs.Count() > 0 ? Designs.Design(0) : nullptr) : Designs.FindByName(Name);
  if (!Found)
    throw Exception(What + (Name.empty() ? std::string("the file holds no design")
                                         : "it holds no design named \"" + Name + "\""));
  Dest.AssignKeepGUID(Found);
  Dest.SetDesignGUID(Dest.GUID());
}

int CommandFrame(const std::vector<std::string>& Args, TProgressBar& Bar) {
  const TFrameArguments A = ParseFrame(Args);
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
  TImageItem::SaveGraphic(*Item.Graphic(), In, TTiffCompression::tcLZW, false, 0,
                          A.Quality.value_or(90), true, true, A.Output);
  return kExitOk;
}

}  // namespace vev
