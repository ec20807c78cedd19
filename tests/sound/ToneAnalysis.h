// Measures a recorded tone: what it is made of, so the tests can compare it with what was asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ToneMeasure {
  double seconds = 0;         // length of the recording
  double audibleSeconds = 0;  // from the first to the last sample above a tenth of the peak
  double frequencyHz = 0;     // from the rising zero crossings, interpolated between samples
  int peak = 0;               // largest magnitude
  int firstSample = 0;        // the edges show whether the tone fades in and out
  int lastSample = 0;
  int maxStep = 0;  // largest change from one sample to the next: a seam or click shows here
};

ToneMeasure MeasureTone(const std::vector<std::int16_t>& samples, unsigned sampleRate);

// Reads a raw file of 16-bit little-endian mono samples.
std::vector<std::int16_t> ReadRawSamples(const std::string& path);
