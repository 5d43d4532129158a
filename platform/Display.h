// What the code below the program knows of the screen: its logical resolution,
// its depth, its height and whether it works with a palette. The program sets these from
// its windowing system at start-up; the defaults describe a common desktop.
#pragma once

#include <functional>

namespace vev {

struct TDisplayInfo {
  int LogPixelsX = 96;
  int LogPixelsY = 96;
  int BitsPerPixel = 24;
  bool PaletteDevice = false;  // true on displays of at most 256 colours
  // The screen's height in pixels (a common desktop's without a display).
  int ScreenHeight = 1080;
};

TDisplayInfo& Display();

// Lets pending user-interface events run (the program installs its event loop's
// pump here; without one this does nothing).
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> Hook);

}  // namespace vev
