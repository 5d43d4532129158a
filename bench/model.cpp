// Saving and loading a model of 100 000 small objects, each with five string
// and number properties, in the binary form, compressed, and as text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/core/XOMObject.h"

using namespace vev;

namespace {

// An item with two string and three number properties; ClassType reports StaticClass, so the
// properties registered there describe each object.
class TBenchItem : public TXOMObject {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& V) { FTitle = V; }
  const std::string& Path() const { return FPath; }
  void SetPath(const std::string& V) { FPath = V; }
  int32_t Width() const { return FWidth; }
  void SetWidth(int32_t V) { FWidth = V; }
  int32_t Height() const { return FHeight; }
  void SetHeight(int32_t V) { FHeight = V; }
  double Rating() const { return FRating; }
  void SetRating(double V) { FRating = V; }

 private:
  std::string FTitle, FPath;
  int32_t FWidth = 0, FHeight = 0;
  double FRating = 0;
};

// Built on the first call and shared after that; C++ makes that first initialisation happen once,
// even with several threads.
const TMetaClass& TBenchItem::StaticClass() {
  static const TMetaClass Class = TClassDecl<TBenchItem, TXOMObject>("TBenchItem")
                                      .Prop("Title", &TBenchItem::Title, &TBenchItem::SetTitle)
                                      .Prop("Path", &TBenchItem::Path, &TBenchItem::SetPath)
                                      .Prop("Width", &TBenchItem::Width, &TBenchItem::SetWidth)
                                      .Prop("Height", &TBenchItem::Height, &TBenchItem::SetHeight)
                                      .Prop("Rating", &TBenchItem::Rating, &TBenchItem::SetRating);
  return Class;
}

// A model whose one property, Items, is a collection declared with TBenchItem's class.
class TBenchModel : public TXOMModel {
 public:
  static const TMetaClass& StaticClass();
  const TMetaClass& ClassType() const override { return StaticClass(); }
  TXOMClass* Items() const { return FItems.get(); }

 private:
  // Made at construction with the model passed in, so Items() points at it for the model's whole
  // life.
  std::unique_ptr<TXOMClass> FItems =
      std::make_unique<TXOMClass>(TBenchItem::StaticClass(), this, 0, "Items");
};

const TMetaClass& TBenchModel::StaticClass() {
  static const TMetaClass Class =
      TClassDecl<TBenchModel, TXOMModel>("TBenchModel").Prop("Items", &TBenchModel::Items);
  return Class;
}

constexpr int kObjects = 100000;

// For I = 12 the title is "Image 12", the path ends in "img_12.jpg", Height is 2000 + 12 % 7 =
// 2005 and Rating 12 % 5 + 0.5 = 2.5. Heights run from 2000 to 2006 and ratings from 0.5 to 4.5.
std::unique_ptr<TBenchModel> MakeModel() {
  auto M = std::make_unique<TBenchModel>();
  for (int I = 0; I < kObjects; ++I) {
    // The cast relies on the collection being declared with TBenchItem's class.
    auto* O = static_cast<TBenchItem*>(M->Items()->AddObject());
    O->SetTitle("Image " + std::to_string(I));
    O->SetPath("/home/user/Pictures/2004/holiday/img_" + std::to_string(I) + ".jpg");
    O->SetWidth(3008);
    O->SetHeight(2000 + I % 7);
    O->SetRating(I % 5 + 0.5);
  }
  return M;
}

// The model is built before the loop, so only saving is timed; a fresh stream in each iteration
// puts its buffer growth into every run.
void BM_SaveBinary(benchmark::State& State) {
  const auto M = MakeModel();
  for (auto _ : State) {
    TMemoryStream S;
    M->SaveToStream(S, false);
    benchmark::DoNotOptimize(S.Size());
  }
  // Items per second then count objects: iterations × 100 000.
  State.SetItemsProcessed(State.iterations() * kObjects);
}

// The stream is written once outside the loop, and every iteration loads that one stream into the
// same model M.
void BM_LoadBinary(benchmark::State& State) {
  TMemoryStream S;
  MakeModel()->SaveToStream(S, false);
  TBenchModel M;
  for (auto _ : State) {
    M.LoadFromStream(S, false);
    benchmark::DoNotOptimize(M.Items()->Count());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
  // The stored size, for comparing the binary form with the compressed one.
  State.counters["bytes"] = static_cast<double>(S.Size());
}

// As BM_SaveBinary, but with the second argument true, the compressed form.
void BM_SaveCompressed(benchmark::State& State) {
  const auto M = MakeModel();
  for (auto _ : State) {
    TMemoryStream S;
    M->SaveToStream(S, true);
    benchmark::DoNotOptimize(S.Size());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
}

void BM_LoadCompressed(benchmark::State& State) {
  TMemoryStream S;
  MakeModel()->SaveToStream(S, true);
  TBenchModel M;
  for (auto _ : State) {
    M.LoadFromStream(S, true);
    benchmark::DoNotOptimize(M.Items()->Count());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
  State.counters["bytes"] = static_cast<double>(S.Size());
}

void BM_SaveText(benchmark::State& State) {
  const auto M = MakeModel();
  for (auto _ : State) {
    std::string Text;
    M->SaveToText(Text);
    benchmark::DoNotOptimize(Text.size());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
}

// Unlike the stream loads, this reports no byte counter.
void BM_LoadText(benchmark::State& State) {
  std::string Text;
  MakeModel()->SaveToText(Text);
  TBenchModel M;
  for (auto _ : State) {
    M.LoadFromText(Text);
    benchmark::DoNotOptimize(M.Items()->Count());
  }
  State.SetItemsProcessed(State.iterations() * kObjects);
}

}  // namespace

BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);
