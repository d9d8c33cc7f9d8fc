// The progress bar of long imports.
#include "tools/vyn/Progress.h"

#include <algorithm>

namespace vyncli {

namespace {
constexpr int kBarWidth = 30;
// Must cover the widest line so Finish's blanks erase it all: an 8-wide label, " [", 30 bar
// characters and "] 100%" make 46 columns.
constexpr int kLineWidth = 50;  // "writing  [" + bar + "] 100%"
}  // namespace

TProgressBar::TProgressBar(std::FILE* out, bool enabled, Clock::duration delay)
    : FOut(out), FEnabled(enabled), FShowAfter(Clock::now() + delay) {}

// Erases a bar still on screen when the owner forgets to call Finish.
TProgressBar::~TProgressBar() { Finish(); }

void TProgressBar::Update(const char* label, int percent) {
  if (!FEnabled) return;
  percent = std::clamp(percent, 0, 100);
  // No redraw for an unchanged phase and percentage; Finish resets FPercent to -1 so the next
  // Update always draws.
  if (FLabel == label && FPercent == percent) return;
  // The delay only holds back the first draw; once the bar is shown, every change is drawn.
  if (!FDrawn && Clock::now() < FShowAfter) return;
  FLabel = label;
  FPercent = percent;
  // Integer division rounds down: 45% fills 45*30/100 = 13 cells, and 17 dots follow.
  const int filled = percent * kBarWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), '.');
  // The leading \r returns to the start of the line, so each draw overwrites the last one.
  std::fprintf(FOut, "\r%-8s [%s] %3d%%", label, bar.c_str(), percent);
  std::fflush(FOut);
  FDrawn = true;
}

void TProgressBar::Finish() {
  if (!FDrawn) return;
  // Overwrites the bar with kLineWidth spaces, then returns to the line start for the next
  // message.
  std::fprintf(FOut, "\r%*s\r", kLineWidth, "");
  std::fflush(FOut);
  FDrawn = false;
  FLabel.clear();
  FPercent = -1;
}

}  // namespace vyncli
