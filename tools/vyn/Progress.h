// TProgressBar: a one-line progress bar on a terminal stream, fed by the
// memory table's progress events (percentages per phase: copying, writing).
//
// Nothing is drawn until the run has lasted Delay (a quick import prints
// nothing) nor when the bar is disabled (standard error is not a terminal).
// Redraws only when the phase or the percentage changes. Finish erases the line
// it drew, so later messages start on a clean line.
//
// Not thread-safe; owned by the command that runs the import.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace vyncli {

class TProgressBar {
 public:
  using Clock = std::chrono::steady_clock;

  TProgressBar(std::FILE* out, bool enabled,
               Clock::duration delay = std::chrono::milliseconds(400));
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Reports `percent` (clamped to 0..100) of the phase named `label`.
  void Update(const char* label, int percent);
  // Erases the bar when one was drawn.
  void Finish();
  bool Drawn() const { return FDrawn; }
  bool Enabled() const { return FEnabled; }

 private:
  std::FILE* FOut;
  bool FEnabled;
  Clock::time_point FShowAfter;
  bool FDrawn = false;
  std::string FLabel;
  int FPercent = -1;
};

}  // namespace vyncli
