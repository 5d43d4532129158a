/*
 * Applies a list of effect entries to each image of a collection, writing results to an output
 * folder or over the sources. ProcessImage loads the picture when an entry needs pixels, inserts a
 * working copy named for the output into a host collection, lends it the item's raster, runs
 * ApplyEffects and then SaveResult, and turns any Exception into one error line. Run takes the
 * images in turn with one shared TRunState. RunSelected gives each job a cloned engine and its own
 * state, and drops to one job when entries or output names make order matter. SaveToFile and
 * LoadFromFile park the images in FHolding while SaveImages is off.
 */
#include "effects/BatchEffectProcessor.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "effects/BatchJobs.h"
#include "effects/EffectProcessor.h"
#include "model/IPTCTags.h"
#include "model/ImageModel.h"
#include "model/SaveSettings.h"
#include "platform/Exception.h"

namespace vev {

namespace fs = std::filesystem;

// Settings one run carries from image to image: those a convert-file or
// colour-profile entry set stay in force for the following images.
struct TBatchEffectProcessor::TRunState {
  // Filled by efConvertFile and efICSColors entries and read by SaveResult; ProcessImage never
  // resets it, so later images keep an earlier image's choices.
  TSaveSettings SaveSettings;
  TImageDetails Details;
  // Both flags are cleared at the start of each image, so an IPTC or EXIF-removal entry acts only
  // on the image that ran it.
  bool IptcPending = false;
  bool ExifRemovalPending = false;
};

namespace {

// An empty name stays empty rather than becoming "/"; "out" becomes "out/" and "out/" is left as
// it is.
std::string FolderWithSeparator(std::string Folder) {
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  return Folder;
}

// Two folder names of one folder: the same text, or the same folder on disk
// (reached through "." parts, links or relative names).
bool SameFolder(const std::string& A, const std::string& B) {
  // An empty name counts as the current folder: a file "a.jpg" has parent path "", which becomes
  // "." and then "./", equal to an output folder of "./".
  const fs::path PA = A.empty() ? fs::path(".") : fs::path(A);
  const fs::path PB = B.empty() ? fs::path(".") : fs::path(B);
  if (FolderWithSeparator(PA.string()) == FolderWithSeparator(PB.string())) return true;
  // equivalent reports an error when either path is missing; that case counts as different folders
  // instead of throwing.
  std::error_code Ec;
  const bool Same = fs::equivalent(PA, PB, Ec);
  return !Ec && Same;
}

// The working copy gets the item's raster for the time of the image and
// hands it back (whatever raster the effects left) when the scope ends.
struct TLentRaster {
  TImageItem& Item;
  TImageItem& Work;
  TLentRaster(TImageItem& I, TImageItem& W) : Item(I), Work(W) {
    Work.ReplaceGraphic(Item.ReplaceGraphic(std::make_unique<TDibGraphic>()));
  }
  ~TLentRaster() { Item.ReplaceGraphic(Work.ReplaceGraphic(std::make_unique<TDibGraphic>())); }
};

// Inside ProcessImage these are caught and become the image's error line; from PrepareOutputFolder
// they leave Run or RunSelected.
void Refuse(const std::string& Message) {
  throw Exception(Message);
}

}  // namespace

// For ("a.jpg", "bad\nfile") the line is "a.jpg: bad file (0)"; replacing line breaks keeps each
// error to one log line.
std::string BatchErrorLine(const std::string& FileName, const std::string& Message) {
  // The error classes of this code base carry no help context: it is 0.
  std::string Text = Message;
  for (char& C : Text)
    if (C == '\n' || C == '\r') C = ' ';
  return FileName + ": " + Text + " (0)";
}

const TMetaClass& TBatchEffectProcessor::StaticClass() {
  using T = TBatchEffectProcessor;
  static const TMetaClass Class = TClassDecl<T, TXOMModel>("TBatchEffectProcessor")
                                      .Prop("Effects", &T::Effects)
                                      .Prop("Collection", &T::Collection)
                                      .Prop("OutputFolder", &T::OutputFolder, &T::SetOutputFolder)
                                      .Prop("SaveImages", &T::SaveImages, &T::SetSaveImages);
  return Class;
}

TBatchEffectProcessor::TBatchEffectProcessor()
    : FProcessor(std::make_unique<TEffectProcessor>()),
      FEffects(std::make_unique<TEffectObjects>(this)),
      FCollection(std::make_unique<TImageCollection>()),
      FHolding(std::make_unique<TImageCollection>()),
      FErrors(std::make_unique<TStringList>()) {
  FCollection->SetFromGallery(true);
}

// Releases the members in this fixed order, processor first and holding collection last, whatever
// order they are declared in.
TBatchEffectProcessor::~TBatchEffectProcessor() {
  FProcessor.reset();
  FEffects.reset();
  FCollection.reset();
  FErrors.reset();
  FHolding.reset();
}

TImageModel* TBatchEffectProcessor::Model() const {
  return FProcessor->Model();
}

void TBatchEffectProcessor::SetModel(TImageModel* Value) {
  FProcessor->SetModel(Value);
}

// With folder "out", "/pics/a.jpg" gives "out/a.jpg"; with no folder the result is the source name
// itself, so it is written over the source.
std::string TBatchEffectProcessor::OutputName(const std::string& FileName) const {
  if (FOutputFolder.empty()) return FileName;
  return FolderWithSeparator(FOutputFolder) + fs::path(FileName).filename().string();
}

bool TBatchEffectProcessor::ProcessedInPlace(const std::string& FileName) const {
  return FOutputFolder.empty() ||
         SameFolder(FOutputFolder, fs::path(FileName).parent_path().string());
}

// A named output folder is made when it is missing: results never fall back
// to the source's folder, where they would replace the originals.
void TBatchEffectProcessor::PrepareOutputFolder() const {
  if (FOutputFolder.empty()) return;
  std::error_code Ec;
  fs::create_directories(FOutputFolder, Ec);
  if (!fs::is_directory(FOutputFolder))
    Refuse("The output folder \"" + FOutputFolder + "\" cannot be created" +
           (Ec ? ": " + Ec.message() : std::string()));
}

void TBatchEffectProcessor::Run(TStringList* OutputFiles, bool SaveResults) {
  FErrors->Clear();
  if (SaveResults) PrepareOutputFolder();
  TRunState State;
  const int Total = FCollection->Images();
  for (int I = 0; I < FCollection->Items()->Count(); ++I) {
    TImageItem* Item = FCollection->Items()->GetImageItem(I);
    TBatchImageResult Result;
    ProcessImage(*Item, *FCollection, I, State, SaveResults, Result);
    if (Result.Failed) FErrors->Add(Result.ErrorLine);
    if (OutputFiles)
      for (const std::string& File : Result.OutputFiles) OutputFiles->Add(File);
    SetModified(true);
    if (OnImageFinished) OnImageFinished(I + 1, Total);
  }
}

void TBatchEffectProcessor::ProcessImage(TImageItem& Item, TImageCollection& Host, int HostIndex,
                                         TRunState& State, bool SaveResults,
                                         TBatchImageResult& Result) {
  // Kept before any entry runs, because an efRename in place changes Item's file name; the output
  // name and the in-place test go by the original.
  const std::string Remembered = Item.FileName();
  const bool NeedsImage = FEffects->AnyNeedsImage();
  bool WasLoaded = true;
  try {
    if (OnProcessImage) OnProcessImage(&Item);
    State.IptcPending = State.ExifRemovalPending = false;
    // Recorded so that only a picture loaded here is unloaded at the end, which also happens after
    // an error.
    WasLoaded = !Item.Graphic()->IsEmpty();
    if (!WasLoaded && NeedsImage) {
      Item.LoadImage(0);
      // A file that does not read is an error of this image, never a result.
      if (!Item.LoadProblem().empty()) Refuse("Cannot read the image: " + Item.LoadProblem());
    }
    // The copy takes the item's properties but the output name; Host holds it at HostIndex until
    // TDropWork extracts it on every way out, a throw included.
    auto Owned = std::make_unique<TImageItem>();
    Owned->AssignObject(&Item);
    Owned->SetFileName(OutputName(Remembered));
    TImageItem& Work = *static_cast<TImageItem*>(Host.Items()->Insert(std::move(Owned), HostIndex));
    struct TDropWork {
      TImageCollection& Host;
      TImageItem* Work;
      ~TDropWork() { Host.Items()->Extract(Work); }
    } Drop{Host, &Work};
    // Declared after Drop, so it is destroyed first: the raster goes back to Item before Work
    // leaves Host.
    const TLentRaster Lent(Item, Work);
    const bool InPlace = ProcessedInPlace(Remembered);
    bool LastNotLoad = true;
    // Starts true, so with no entries at all the result still counts as ready to save.
    ApplyEffects(Item, Work, State, InPlace, Result, LastNotLoad);
    if (SaveResults) SaveResult(Item, Work, Remembered, State, InPlace, LastNotLoad, Result);
  } catch (const Exception& E) {
    Result.Failed = true;
    Result.ErrorLine = BatchErrorLine(Item.FileName(), E.what());
  }
  if (!WasLoaded && NeedsImage) Item.UnloadImage();
}

void TBatchEffectProcessor::ApplyEffects(TImageItem& Item, TImageItem& Work, TRunState& State,
                                         bool InPlace, TBatchImageResult& Result,
                                         bool& LastNotLoad) {
  for (int E = 0; E < FEffects->Count(); ++E) {
    TEffectObject& Entry = *FEffects->Effect(E);
    // Each entry's save settings get the item's current name before it runs, so it sees a rename
    // done by an earlier entry.
    Entry.SaveSettings()->SetFileName(Item.FileName());
    if (OnProcessEffect) OnProcessEffect(&Entry);
    Entry.Execute(&Work, FProcessor.get());
    // Only the last entry decides: the result is saved in SaveResult unless the final entry was
    // efLoad.
    LastNotLoad = Entry.Effect() != efLoad;
    switch (Entry.Effect()) {
      case efICSColors:
        State.SaveSettings.ICMSettings()->AssignProps(Entry.ICSSettings(), true);
        State.SaveSettings.SetUseICM(true);
        break;
      case efRename:
        if (InPlace) {
          const std::string OldName = fs::path(Item.FileName()).filename().string();
          // The image name follows the rename only when it still equals the old file name: "a.jpg"
          // becomes "b.jpg", while a name the user set is kept.
          if (Item.ImageName() == OldName)
            Item.SetImageName(fs::path(Work.FileName()).filename().string());
          Item.SetFileName(Work.FileName());
        }
        break;
      case efIPTC:
        Entry.Properties()->CopyInto(&State.Details, false);
        State.IptcPending = true;
        break;
      case efRemoveExif:
        State.ExifRemovalPending = true;
        break;
      case efConvertFile:
        State.SaveSettings.AssignProps(Entry.SaveSettings(), true);
        break;
      case efSave:
        Result.OutputFiles.push_back(Entry.SaveSettings()->FileName());
        break;
      default:
        break;  // efLoad: the reloaded raster is the working copy's, handed back with it
    }
  }
}

void TBatchEffectProcessor::SaveResult(TImageItem& Item, TImageItem& Work,
                                       const std::string& Remembered, TRunState& State,
                                       bool InPlace, bool LastNotLoad, TBatchImageResult& Result) {
  // No entry needs pixels, so the file itself is moved (in place) or copied with its sidecars to
  // the output name; an empty output name falls back to the original.
  if (!FEffects->AnyNeedsImage()) {
    if (Work.FileName().empty()) Work.SetFileName(Remembered);
    // The item's current name: a rename in place has already moved the file.
    TImageItem Source;
    Source.SetFileName(Item.FileName());
    const bool Done = InPlace ? Source.RenameWithSidecars(Work.FileName())
                              : Source.CopyWithSidecars(Work.FileName(), true);
    if (!Done) Refuse("Cannot write \"" + Work.FileName() + "\": " + Source.FileProblem());
    Result.OutputFiles.push_back(Work.FileName());
  } else if (LastNotLoad) {
    const TSaveSettings& S = State.SaveSettings;
    // The target profile is passed only when a colour-profile entry has switched ICM on.
    const std::string Profile = S.UseICM() ? S.ICMSettings()->TargetICSFile() : std::string();
    if (!Work.SaveInPlace(Item.FileName(), Profile, S.TifCompression(), true, S.JPGKeepIPTC(),
                          S.JPGKeepExif(), S.JPGSaveQuality()))
      Refuse("Cannot write \"" + Work.FileName() + "\"");
    Result.OutputFiles.push_back(Work.FileName());
  }
  // These act after the file is written, on the working copy, which carries the output name.
  if (State.IptcPending)
    for (int D = 0; D < State.Details.Count(); ++D)
      FProcessor->IPTC(&Work, *static_cast<TImageDetail*>(State.Details.GetItem(D)), true, 1, true);
  if (State.ExifRemovalPending) Work.RemoveExif();
}

// --- Jobs ---

bool TBatchEffectProcessor::OrderIndependent() const {
  // Rename and save entries rely on the order images come in. Output names that match also force
  // one job: "/a/x.jpg" and "/b/x.jpg" with folder "out" both give "out/x.jpg".
  for (int E = 0; E < FEffects->Count(); ++E) {
    const TEffect Effect = FEffects->Effect(E)->Effect();
    if (Effect == efRename || Effect == efSave) return false;
  }
  std::vector<std::string> Names;
  for (int I = 0; I < FCollection->Images(); ++I) {
    const std::string Name = OutputName(FCollection->Items()->GetImageItem(I)->FileName());
    for (const std::string& Other : Names)
      if (SameText(Other, Name)) return false;
    Names.push_back(Name);
  }
  return true;
}

// Copies the entries, output folder and model but no images or handlers; the clone's own
// collection stays empty and only hosts working copies.
std::unique_ptr<TBatchEffectProcessor> TBatchEffectProcessor::CloneForJob() const {
  auto Clone = std::make_unique<TBatchEffectProcessor>();
  for (int E = 0; E < FEffects->Count(); ++E)
    Clone->FEffects->AddObject()->AssignObject(FEffects->Effect(E));
  Clone->FOutputFolder = FOutputFolder;
  Clone->SetModel(Model());
  return Clone;
}

void TBatchEffectProcessor::RunSelected(
    int Jobs, bool SaveResults, const std::function<bool(int Index)>& Wanted,
    const std::function<void(int Index, const TBatchImageResult&)>& Finished) {
  if (SaveResults) PrepareOutputFolder();
  std::vector<int> Picked;
  for (int I = 0; I < FCollection->Images(); ++I)
    if (!Wanted || Wanted(I)) Picked.push_back(I);
  // Checked after the output folder is prepared, so a refused folder throws before any engine is
  // made.
  if (!OrderIndependent()) Jobs = 1;
  struct TJobData {
    std::unique_ptr<TBatchEffectProcessor> Engine;
    TRunState State;
  };
  std::vector<std::unique_ptr<TJobData>> Data;
  std::mutex EventLock;
  // Wraps a handler so that calls from different jobs run one at a time under EventLock; the
  // handler is captured by value.
  auto Serialised = [&EventLock](auto Handler) {
    return [&EventLock, Handler](auto* Arg) {
      const std::lock_guard<std::mutex> Guard(EventLock);
      Handler(Arg);
    };
  };
  const int Count = EffectiveJobCount(Jobs, static_cast<int>(Picked.size()));
  for (int J = 0; J < Count; ++J) {
    auto D = std::make_unique<TJobData>();
    D->Engine = CloneForJob();
    if (OnProcessEffect) D->Engine->OnProcessEffect = Serialised(OnProcessEffect);
    if (OnProcessImage) D->Engine->OnProcessImage = Serialised(OnProcessImage);
    Data.push_back(std::move(D));
  }
  RunBatchJobs(
      static_cast<int>(Picked.size()), Count,
      [&](int Job, int Slot) {
        // Job picks the engine and state, Slot the position in Picked. The item comes from the
        // shared collection, but its working copy goes into the engine's own collection at index
        // 0.
        TJobData& D = *Data[static_cast<size_t>(Job)];
        TBatchImageResult Result;
        TImageItem& Item = *FCollection->Items()->GetImageItem(Picked[static_cast<size_t>(Slot)]);
        D.Engine->ProcessImage(Item, *D.Engine->FCollection, 0, D.State, SaveResults, Result);
        return Result;
      },
      [&](int Slot, const TBatchImageResult& Result) {
        // Maps the slot back to the image's index in the collection.
        Finished(Picked[static_cast<size_t>(Slot)], Result);
      });
}

void TBatchEffectProcessor::RunParallel(int Jobs, TStringList* OutputFiles, bool SaveResults) {
  FErrors->Clear();
  const int Total = FCollection->Images();
  std::vector<TBatchImageResult> Table(static_cast<size_t>(Total));
  int Done = 0;
  // A null Wanted picks every image; each result is stored at its image's index, whatever order
  // the jobs finish in.
  RunSelected(Jobs, SaveResults, nullptr, [&](int Index, const TBatchImageResult& Result) {
    Table[static_cast<size_t>(Index)] = Result;
    if (OnImageFinished) OnImageFinished(++Done, Total);
  });
  // The log and the list of files follow the order of the images.
  for (const TBatchImageResult& Result : Table) {
    if (Result.Failed) FErrors->Add(Result.ErrorLine);
    if (OutputFiles)
      for (const std::string& File : Result.OutputFiles) OutputFiles->Add(File);
  }
  // Marks the model modified only when there were images, as Run does by marking it once for each
  // image.
  if (Total > 0) SetModified(true);
}

// --- The stored form ---

void TBatchEffectProcessor::Reset() {
  // Replaces what FHolding held with the current images before ClearAll, so those images are kept
  // and not lost.
  FHolding->Items()->Clear();
  FHolding->Items()->TakeAll(*FCollection->Items());
  ClearAll();
  SetModified(false);
}

void TBatchEffectProcessor::SaveToFile(const std::string& FileName, bool Compressed) {
  // With SaveImages off the images are moved into FHolding so the stored form carries none;
  // TBringBack puts them back even when saving throws.
  if (!FSaveImages) FHolding->Items()->TakeAll(*FCollection->Items());
  struct TBringBack {
    TBatchEffectProcessor& B;
    ~TBringBack() {
      if (!B.FSaveImages) B.FCollection->Items()->TakeAll(*B.FHolding->Items());
      B.FHolding->Items()->Clear();
    }
  } Back{*this};
  TXOMModel::SaveToFile(FileName, Compressed);
}

void TBatchEffectProcessor::LoadFromFile(const std::string& FileName, bool Compressed) {
  struct TBringBack {
    TBatchEffectProcessor& B;
    ~TBringBack() {
      // Read after loading, so the value the loaded file set decides. The images put back are
      // those FHolding holds when the load ends, and what the load put in the collection is
      // dropped.
      if (!B.FSaveImages) {
        B.FCollection->Items()->Clear();
        B.FCollection->Items()->TakeAll(*B.FHolding->Items());
      }
      B.FHolding->Items()->Clear();
    }
  } Back{*this};
  TXOMModel::LoadFromFile(FileName, Compressed);
}

}  // namespace vev
