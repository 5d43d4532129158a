// The processor's file and metadata operations: saving, renaming, saving
// under a new name, converting, reloading, and IPTC properties.
#include <filesystem>
#include <string>
#include <system_error>

#include "effects/EffectProcessor.h"
#include "model/IPTCTags.h"
#include "model/ImageModelGlobals.h"
#include "model/SaveSettings.h"
#include "model/TagSubstitution.h"
#include "model/core/MetaClass.h"
#include "raster/GraphicRegistry.h"

namespace vev {

namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& Path) {
  std::error_code Ec;
  return fs::exists(fs::symlink_status(Path, Ec));
}

// A name without an extension (or ending in ".") gets the extension of FileName.
std::string WithExtensionOf(std::string Name, const std::string& FileName) {
  if (!ExtractFileExt(Name).empty() && Name.back() != '.') return Name;
  while (!Name.empty() && Name.back() == '.') Name.pop_back();
  return Name + ExtractFileExt(FileName);
}

std::string FolderOf(const std::string& FileName) {
  return fs::path(FileName).parent_path().string();
}

std::string Join(const std::string& Folder, const std::string& Name) {
  return Folder.empty() ? Name : (fs::path(Folder) / Name).string();
}

// Target itself when free, else Target with "(1)" .. "(9999)" before its extension.
std::string UniqueName(const std::string& Target) {
  if (!Exists(Target)) return Target;
  const std::string Ext = ExtractFileExt(Target);
  const std::string Base = Target.substr(0, Target.size() - Ext.size());
  for (int N = 1; N <= 9999; ++N) {
    const std::string Candidate = Base + "(" + std::to_string(N) + ")" + Ext;
    if (!Exists(Candidate)) return Candidate;
  }
  return Target;
}

// A relative path that stays inside its folder: no empty name, no ".." part.
bool StaysInside(const fs::path& Relative) {
  const std::string Name = Relative.filename().string();
  if (Relative.is_absolute() || Name.size() <= ExtractFileExt(Name).size()) return false;
  for (const fs::path& Part : Relative)
    if (Part == "..") return false;
  return true;
}

// FileName with the extension of Format; a name already of that format keeps
// its own spelling of the extension.
std::string ConvertedName(const std::string& FileName, const std::string& Format) {
  return SameText(ExtractFileExt(FileName), Format) ? FileName : ChangeFileExt(FileName, Format);
}

// The item's file name is put back when the scope ends, also on errors.
struct TKeepFileName {
  TImageItem& Item;
  std::string Name;
  ~TKeepFileName() { Item.SetFileName(Name); }
};

}  // namespace

bool TEffectProcessor::SaveImage(TImageItem* Item) {
  if (!Item) return false;
  return SaveImageWith(*Item, Item->FileName());
}

bool TEffectProcessor::SaveImageWith(TImageItem& Item, const std::string& MetadataSource) {
  const int Quality = FModel ? Options().JPGSaveQuality() : 100;
  if (!Item.SaveInPlace(MetadataSource, "", TTiffCompression::tcLZW, true, true, true, Quality))
    return false;
  TResizeSettings& Thumbs = EffectResizeSettings();
  const TResizeSettings Defaults;
  Thumbs.AssignProps(&Defaults, true);
  Thumbs.SetWidth(Options().ThumbSize());
  Item.MakeThumbnail(Thumbs, true, false, false, false);
  Item.UpdateFileInfo(false);
  if (OnImageFileChanged) OnImageFileChanged(&Item);
  return true;
}

bool TEffectProcessor::Rename(TImageItem* Item, const std::string& Mask, bool Unique, int Offset,
                              int Length) {
  if (!Item) return false;
  const std::string Name =
      WithExtensionOf(Item->FillTemplate(Mask, Offset, Length), Item->FileName());
  const fs::path NamePart = fs::path(Name).filename();
  if (!StaysInside(NamePart)) return false;
  std::string Target = Join(FolderOf(Item->FileName()), NamePart.string());
  if (SameText(Target, Item->FileName())) return false;
  if (Unique) Target = UniqueName(Target);
  // Another file of that name is never replaced.
  if (Exists(Target)) return false;
  const std::string OldName = fs::path(Item->FileName()).filename().string();
  const bool NameFollowsFile = Item->ImageName() == OldName;
  if (!Item->RenameWithSidecars(Target)) return false;
  if (NameFollowsFile) Item->SetImageName(fs::path(Target).filename().string());
  Item->SetFileName(Target);
  return true;
}

void TEffectProcessor::ConvertFile(TImageItem* Item, TSaveSettings& Settings) {
  if (!Item) return;
  const TKeepFileName Restore{*Item, ConvertedName(Item->FileName(), Settings.OutputFormat())};
  Item->SetFileName(Settings.FileName());
  if (Settings.UseICM() && !Item->Graphic()->IsEmpty()) {
    std::string TargetName, SourceName;
    ICSColors(*Item, *Settings.ICMSettings(), true, false, TargetName, SourceName);
  }
}

bool TEffectProcessor::Save(TImageItem* Item, TSaveSettings& Settings, const std::string& Mask,
                            bool Unique, int Offset, int Length) {
  if (!Item) return false;
  std::string Name = WithExtensionOf(Item->FillTemplate(Mask, Offset, Length), Item->FileName());
  for (char& C : Name)
    if (C == '\\') C = '/';
  if (!Name.empty() && Name.front() == '/') Name.erase(0, 1);
  if (!StaysInside(fs::path(Name))) return false;
  const std::string Source = Item->FileName();
  std::string Target = Join(FolderOf(Source), Name);
  std::error_code Ec;
  fs::create_directories(fs::path(Target).parent_path(), Ec);
  if (Ec || SameText(Target, Source)) return false;
  // The file is written under the name of the format the settings choose for
  // it (a type that cannot be saved becomes JPEG): that name must be free.
  Settings.SetFileName(Target);
  Target = ConvertedName(Target, Settings.OutputFormat());
  if (SameText(Target, Source)) return false;
  if (Unique) Target = UniqueName(Target);
  if (Exists(Target)) return false;
  const TKeepFileName Restore{*Item, Source};
  Item->SetFileName(Target);
  Settings.SetFileName(Target);
  ConvertFile(Item, Settings);
  // The picture's metadata comes from the file it was loaded from.
  return SaveImageWith(*Item, Source);
}

void TEffectProcessor::Load(TImageItem* Item, const std::string& FileName) {
  if (!Item || FileName.empty() || !Exists(FileName)) return;
  struct TRestore {
    TImageItem& Item;
    std::string Name;
    ~TRestore() {
      Item.SetFileName(Name);
      Item.UpdateFileInfo(true);
    }
  } Restore{*Item, Item->FileName()};
  Item->SetFileName(FileName);
  Item->UnloadImage();
  Item->LoadImage(0);
}

void TEffectProcessor::IPTC(TImageItem* Item, const TImageDetail& Detail, bool WithTags,
                            int MergeMode, bool OnlyFilled) {
  if (!Item) return;
  const TImageItem& From = *Detail.ImageItem();
  auto Take = [OnlyFilled](const std::string& Value, auto Set) {
    if (!OnlyFilled || !TrimControls(Value).empty()) Set(Value);
  };
  Take(From.ImageName(), [Item](const std::string& V) { Item->SetImageName(V); });
  Take(From.ImageDescription()->Text(),
       [Item](const std::string& V) { Item->ImageDescription()->SetText(V); });
  Take(From.UDF1(), [Item](const std::string& V) { Item->SetUDF1(V); });
  Take(From.UDF2(), [Item](const std::string& V) { Item->SetUDF2(V); });
  Take(From.UDF3(), [Item](const std::string& V) { Item->SetUDF3(V); });
  Take(From.UDF4(), [Item](const std::string& V) { Item->SetUDF4(V); });
  Take(From.UDF5(), [Item](const std::string& V) { Item->SetUDF5(V); });
  if (!WithTags || !Item->CarriesMetadata()) return;
  TIPTCTags Tags;
  if (MergeMode != 0) Tags.ReadFromFile(Item->MetadataFileName(), false);
  Tags.MergeFrom(*Detail.IPTCTags(), OnlyFilled);
  Tags.WriteToFile(Item->FileName());
}

}  // namespace vev
