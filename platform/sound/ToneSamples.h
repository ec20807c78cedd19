// The samples of the alert tone, kept apart from the device so that they can be checked on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr unsigned kToneSampleRate = 48000;

// How many mono frames a tone of durationMs lasts at kToneSampleRate.
std::size_t ToneFrameCount(unsigned durationMs);

// Fills out with frames [first, first + out.size()) of a sine tone of frequencyHz that is
// totalFrames long, with short raised-cosine fades at both ends so that it neither starts nor stops
// with a click.
void FillToneFrames(unsigned frequencyHz, std::size_t totalFrames, std::size_t first,
                    std::vector<std::int16_t>& out);
