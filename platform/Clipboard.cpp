/*
 * Sends every clipboard call to a backend held in a function-local static slot, so the backend can
 * be connected, swapped or removed at any time. Each access looks the slot up again and raises an
 * Exception when it is empty. Open counts nesting and Close never lets the count drop below zero.
 * Assign wraps its write in Open and Close, even when it throws.
 */
#include "platform/Clipboard.h"

#include "platform/Exception.h"

namespace vev {

namespace {
std::unique_ptr<TClipboardBackend>& BackendSlot() {
  static std::unique_ptr<TClipboardBackend> Slot;
  return Slot;
}
}  // namespace

TClipboard& Clipboard() {
  static TClipboard Instance;
  return Instance;
}

void SetClipboardBackend(std::unique_ptr<TClipboardBackend> Backend) {
  BackendSlot() = std::move(Backend);
}

TClipboardBackend& TClipboard::Backend() {
  if (!BackendSlot()) throw Exception("No clipboard is available");
  return *BackendSlot();
}

void TClipboard::Open() {
  // Called only for its check: when no backend is connected, Open raises before it counts.
  Backend();
  ++FOpenCount;
}

void TClipboard::Close() {
  if (FOpenCount > 0) --FOpenCount;
}

bool TClipboard::HasFormat(uint16_t Format) {
  // Only CF_BITMAP can be reported; for any other format the && stops before Backend(), so there
  // is no exception.
  return Format == CF_BITMAP && Backend().HasBitmap();
}

void TClipboard::GetBitmap(TBitmap& Bitmap) {
  if (!Backend().GetBitmap(Bitmap)) throw EInvalidGraphic("The clipboard holds no picture");
}

void TClipboard::Assign(const TPersistent* Source) {
  const auto* Graphic = dynamic_cast<const TGraphic*>(Source);
  if (!Graphic) {
    TPersistent::Assign(Source);
    return;
  }
  Open();
  try {
    TBitmap Data;
    // The format the graphic reports is not used; only Data reaches the backend.
    uint16_t Format = 0;
    Graphic->SaveToClipboardFormat(Format, Data);
    Backend().SetBitmap(Data);
  } catch (...) {
    // Balances the Open above before the exception goes on.
    Close();
    throw;
  }
  Close();
}

}  // namespace vev
