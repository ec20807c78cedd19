#include "ToneSamples.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// 5 ms of fade at each end; a very short tone fades over half its length instead.
constexpr std::size_t kFadeFrames = kToneSampleRate / 200;
// A little below full scale: loud enough to be heard, far from clipping after resampling.
constexpr double kAmplitude = 0.4 * 32767.0;

double Envelope(std::size_t frame, std::size_t totalFrames) {
  const std::size_t fade = std::min(kFadeFrames, totalFrames / 2);
  if (fade == 0) return 1.0;
  const std::size_t fromEdge = std::min(frame, totalFrames - 1 - frame);
  if (fromEdge >= fade) return 1.0;
  // 0 at the very first and last frame, rising to 1 over the fade.
  return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(fromEdge) / static_cast<double>(fade));
}

}  // namespace

std::size_t ToneFrameCount(unsigned durationMs) {
  return static_cast<std::size_t>(durationMs) * kToneSampleRate / 1000;
}

void FillToneFrames(unsigned frequencyHz, std::size_t totalFrames, std::size_t first,
                    std::vector<std::int16_t>& out) {
  const double step = 2.0 * std::numbers::pi * static_cast<double>(frequencyHz) / kToneSampleRate;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t frame = first + i;
    if (frame >= totalFrames) {
      out[i] = 0;
      continue;
    }
    // The phase comes from the frame's own index, so chunks join without a seam.
    const double phase = step * static_cast<double>(frame % kToneSampleRate);
    out[i] =
        static_cast<std::int16_t>(std::lround(kAmplitude * Envelope(frame, totalFrames) * std::sin(phase)));
  }
}
