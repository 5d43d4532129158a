// The system clipboard as the code below the program sees it: it holds at most
// one bitmap. The program connects a backend (its toolkit's clipboard) at
// start-up; without one every access raises "No clipboard is available".
#pragma once

#include <memory>

#include "platform/Bitmap.h"
#include "platform/Object.h"

namespace vev {

class TClipboardBackend {
 public:
  virtual ~TClipboardBackend() = default;
  virtual bool HasBitmap() = 0;
  // Fills Bitmap from the clipboard; false when it holds none.
  virtual bool GetBitmap(TBitmap& Bitmap) = 0;
  virtual void SetBitmap(const TBitmap& Bitmap) = 0;
};

class TClipboard : public TPersistent {
 public:
  std::string ClassName() const override { return "TClipboard"; }

  // Open and Close bracket a sequence of accesses; they nest.
  void Open();
  void Close();
  bool HasFormat(uint16_t Format);
  // The clipboard's bitmap into Bitmap; EInvalidGraphic when there is none.
  void GetBitmap(TBitmap& Bitmap);
  // Assigning a graphic places it on the clipboard as a bitmap.
  void Assign(const TPersistent* Source) override;

 private:
  TClipboardBackend& Backend();
  int FOpenCount = 0;
};

TClipboard& Clipboard();
// Connects the toolkit's clipboard (the program does this; tests may too).
// Passing nullptr disconnects it.
void SetClipboardBackend(std::unique_ptr<TClipboardBackend> Backend);

}  // namespace vev
