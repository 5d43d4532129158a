// The batch engine: one effect list run over every image item of a
// collection. Each image gets a working copy that takes the effects in order
// and is written beside the source or into an output folder; a failing image
// leaves one line in Errors and the run goes on with the next. The engine is
// a model, so an effect list with its settings is saved and loaded as a file.
//
// Run works through the images in order on the calling thread; RunParallel
// gives the same files and the same Errors with one job per thread, each job
// with its own copy of the list, its own processor and its own run-wide
// settings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "effects/BatchJobs.h"
#include "effects/EffectList.h"
#include "model/ImageCollection.h"
#include "model/core/StringList.h"
#include "model/core/XOMObject.h"

namespace vev {

class TEffectProcessor;
class TImageModel;
class TImageDetails;
class TSaveSettings;

using TProcessEffectEvent = std::function<void(TEffectObject* Effect)>;
using TProcessImageEvent = std::function<void(TImageItem* Item)>;
// Images finished so far (processed or failed) of Total.
using TBatchProgressEvent = std::function<void(int Finished, int Total)>;

class TBatchEffectProcessor : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TBatchEffectProcessor();
  ~TBatchEffectProcessor() override;

  TEffectObjects* Effects() const { return FEffects.get(); }
  TImageCollection* Collection() const { return FCollection.get(); }
  const std::string& OutputFolder() const { return FOutputFolder; }
  void SetOutputFolder(const std::string& V) { FOutputFolder = V; }
  bool SaveImages() const { return FSaveImages; }
  void SetSaveImages(bool V) { FSaveImages = V; }
  TImageModel* Model() const;
  void SetModel(TImageModel* Value);
  TEffectProcessor& Processor() const { return *FProcessor; }
  // One line per image that failed in the last run.
  TStringList* Errors() const { return FErrors.get(); }

  TProcessEffectEvent OnProcessEffect;
  TProcessImageEvent OnProcessImage;
  TBatchProgressEvent OnImageFinished;

  // Where the result of the image FileName goes: FileName itself without an
  // output folder, else the output folder with FileName's name part.
  std::string OutputName(const std::string& FileName) const;
  // Whether the image FileName is worked on in its own folder.
  bool ProcessedInPlace(const std::string& FileName) const;

  // Processes every image of Collection in order. OutputFiles (may be null)
  // receives the written files. Without SaveResults nothing is written and
  // each item's raster holds its result afterwards.
  void Run(TStringList* OutputFiles, bool SaveResults);
  // As Run with Jobs threads (0: one per core). Lists whose results depend
  // on the order of the images (renaming, saving under masks, two images with
  // one output name) run on one thread. Events fire one at a time, from the
  // jobs' threads.
  void RunParallel(int Jobs, TStringList* OutputFiles, bool SaveResults);
  // Processes only the images Wanted(Index) picks, in order, with Jobs
  // threads, and gives each image's result to Finished (one call at a time,
  // in the order the images finish). Errors and OutputFiles are not touched.
  void RunSelected(int Jobs, bool SaveResults, const std::function<bool(int Index)>& Wanted,
                   const std::function<void(int Index, const TBatchImageResult&)>& Finished);
  // Whether the images of the list may be processed at the same time.
  bool OrderIndependent() const;

  // Moves the images aside, clears every registered class, clears the
  // modified flag.
  void Reset();
  // Without SaveImages the file holds no images, and Collection holds the
  // same items afterwards, also when saving failed.
  void SaveToFile(const std::string& FileName, bool Compressed) override;
  // Without SaveImages Collection holds the images set aside by the last
  // Reset afterwards, also when loading failed.
  void LoadFromFile(const std::string& FileName, bool Compressed) override;

 private:
  struct TRunState;
  class TJob;
  void ProcessImage(TImageItem& Item, TImageCollection& Host, int HostIndex, TRunState& State,
                    bool SaveResults, TBatchImageResult& Result);
  void ApplyEffects(TImageItem& Item, TImageItem& Work, TRunState& State, bool InPlace,
                    TBatchImageResult& Result, bool& LastNotLoad);
  void SaveResult(TImageItem& Item, TImageItem& Work, const std::string& Remembered,
                  TRunState& State, bool InPlace, bool LastNotLoad, TBatchImageResult& Result);
  void PrepareOutputFolder() const;
  std::unique_ptr<TBatchEffectProcessor> CloneForJob() const;

  std::unique_ptr<TEffectProcessor> FProcessor;
  std::unique_ptr<TEffectObjects> FEffects;
  std::unique_ptr<TImageCollection> FCollection;
  std::unique_ptr<TImageCollection> FHolding;
  std::unique_ptr<TStringList> FErrors;
  std::string FOutputFolder;
  bool FSaveImages = false;
};

// The line Errors gets for an image that failed.
std::string BatchErrorLine(const std::string& FileName, const std::string& Message);

}  // namespace vev
