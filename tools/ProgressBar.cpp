/*
 * Keeps a one-line terminal bar hidden until 400 ms after construction, then redraws it on each
 * change of percentage and erases it in Finish or the destructor.
 */
#include "tools/ProgressBar.h"

#include <ostream>

namespace vev {

namespace {
constexpr auto kDelay = std::chrono::milliseconds(400);
constexpr int kBarWidth = 30;
}  // namespace

TProgressBar::TProgressBar(std::ostream& Out, bool Enabled)
    : FOut(Out), FEnabled(Enabled), FStart(std::chrono::steady_clock::now()) {}

TProgressBar::~TProgressBar() {
  Finish();
}

void TProgressBar::Stage(const std::string& Name) {
  FStage = Name;
  // Resetting to -1 makes the Update(0) below draw even when the last stage ended at 0.
  FPercent = -1;
  Update(0);
}

void TProgressBar::Update(uint8_t Percent) {
  if (!FEnabled || Percent == FPercent) return;
  FPercent = Percent;
  if (!FShown && std::chrono::steady_clock::now() - FStart < kDelay) return;
  FShown = true;
  Draw();
}

void TProgressBar::Draw() {
  // At 50% this gives 15 '#' and 15 '.'; the trailing escape clears what a longer earlier line
  // left.
  const int Filled = FPercent * kBarWidth / 100;
  FOut << '\r' << std::string(static_cast<size_t>(Filled), '#')
       << std::string(static_cast<size_t>(kBarWidth - Filled), '.') << ' ' << FPercent << "% "
       << FStage << "\x1b[K" << std::flush;
}

void TProgressBar::Finish() {
  if (FShown) FOut << "\r\x1b[K" << std::flush;
  FShown = false;
}

}  // namespace vev
