// A progress bar on a terminal: shown only once the work has taken more than
// a moment, redrawn when the whole percentage changes, cleared at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace vev {

class TProgressBar {
 public:
  TProgressBar(std::ostream& Out, bool Enabled);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Starts a stage of the work ("Merging"); its percentages run from 0 to 100.
  void Stage(const std::string& Name);
  void Update(uint8_t Percent);
  void Finish();

 private:
  void Draw();

  std::ostream& FOut;
  bool FEnabled;
  bool FShown = false;
  std::string FStage;
  int FPercent = -1;
  std::chrono::steady_clock::time_point FStart;
};

}  // namespace vev
