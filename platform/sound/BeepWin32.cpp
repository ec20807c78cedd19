// The alert tone on Windows: kernel32's Beep, which plays the tone and returns when it is over.
#include <cstdint>

#include "Beep.h"
#include "ToneSamples.h"

namespace win32sound {

extern "C" {
#if defined(_WIN32) && !defined(_WIN64)
__attribute__((stdcall))
#endif
int Beep(std::uint32_t frequency, std::uint32_t duration);
}

}  // namespace win32sound

bool Beep(unsigned frequencyHz, unsigned durationMs) {
  // The same limits as the sound-card tone, so the program behaves alike everywhere.
  if (frequencyHz == 0 || frequencyHz >= kToneSampleRate / 2) return false;
  if (durationMs == 0) return true;
  return win32sound::Beep(frequencyHz, durationMs) != 0;
}
