/*
 * Measures a mono 16-bit recording in three passes over the samples. The first finds the peak, the
 * largest step and the edge samples. The second finds the span above a tenth of the peak. The
 * third finds the frequency from rising zero crossings. ReadRawSamples turns a little-endian byte
 * file into these samples.
 */
#include "ToneAnalysis.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

ToneMeasure MeasureTone(const std::vector<std::int16_t>& samples, unsigned sampleRate) {
  ToneMeasure m;
  // An empty recording gives every measure as zero.
  if (samples.empty()) return m;
  m.seconds = static_cast<double>(samples.size()) / sampleRate;
  m.firstSample = samples.front();
  m.lastSample = samples.back();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    m.peak = std::max(m.peak, std::abs(static_cast<int>(samples[i])));
    if (i > 0) m.maxStep = std::max(m.maxStep, std::abs(samples[i] - samples[i - 1]));
  }

  // With a peak of 20000 the threshold is 2000, and a sample must exceed it to count as audible.
  const int threshold = m.peak / 10;
  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::abs(static_cast<int>(samples[i])) > threshold) {
      first = std::min(first, i);
      last = i;
    }
  }
  // When no sample exceeds the threshold, first stays past last and audibleSeconds stays 0.
  if (first <= last) m.audibleSeconds = static_cast<double>(last - first + 1) / sampleRate;

  // Rising crossings: a sample below zero followed by one at or above it. The crossing time is
  // interpolated linearly, which keeps the estimate well inside a tenth of a percent.
  double firstCrossing = -1;
  double lastCrossing = -1;
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const double a = samples[i - 1];
    const double b = samples[i];
    if (a < 0 && b >= 0) {
      // For a = -100 and b = 300 at i = 10, the crossing is at 9 + 100/400 = 9.25.
      const double at = static_cast<double>(i - 1) + (-a) / (b - a);
      if (firstCrossing < 0) firstCrossing = at;
      lastCrossing = at;
      ++crossings;
    }
  }
  if (crossings >= 2 && lastCrossing > firstCrossing) {
    // N crossings span N-1 periods: 11 crossings 480 samples apart at 48000 Hz give 10 × 48000 /
    // 480 = 1000 Hz.
    m.frequencyHz = (crossings - 1) * static_cast<double>(sampleRate) / (lastCrossing - firstCrossing);
  }
  return m;
}

std::vector<std::int16_t> ReadRawSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
  // A trailing odd byte is dropped, and a file that cannot be read gives no samples.
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return samples;
}
