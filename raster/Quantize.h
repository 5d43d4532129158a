// Colour quantisation: up to 256 colours that represent a true-colour image,
// for displays that work with a palette. The selection step costs about
// N^2 * C distance computations, which is why the image runs it on a thread.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/Object.h"
#include "raster/Palettes.h"

namespace vev {

class TDibGraphic;

// Fills Palette with WantedCount (at most 256) colours chosen from Image by a
// 15-bit colour histogram and farthest-point selection. Returns false, leaving
// Palette untouched, when Cancel became true on the way.
bool BuildQuantizedPalette(const TDibGraphic& Image, int WantedCount, TLogPalette& Palette,
                           const std::atomic<bool>* Cancel = nullptr, TObject* Sender = nullptr,
                           const TProgressEvent& Progress = {});

// The background palette build of one image. The image owns its thread and
// cancels and joins it before its raster is released, re-created or freed, so
// the thread never outlives or races the pixels it reads.
class TQuantizeThread {
 public:
  explicit TQuantizeThread(TDibGraphic& Image, int WantedCount = 256);
  ~TQuantizeThread();
  TQuantizeThread(const TQuantizeThread&) = delete;
  TQuantizeThread& operator=(const TQuantizeThread&) = delete;

  // Starts the work (the thread is created suspended until then).
  void Start();
  void Cancel() { FCancel = true; }
  void WaitFor();
  bool Finished() const { return FFinished; }

 private:
  void Execute();

  TDibGraphic& FImage;
  int FWantedCount;
  std::atomic<bool> FCancel{false};
  std::atomic<bool> FFinished{false};
  std::thread FThread;
};

}  // namespace vev
