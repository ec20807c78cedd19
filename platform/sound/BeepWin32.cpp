// The alert tone on Windows: kernel32's Beep, which plays the tone and returns when it is over.
#include <windows.h>

#include "Beep.h"
#include "ToneSamples.h"

bool Beep(unsigned frequencyHz, unsigned durationMs) {
  // The same limits as the sound-card tone, so the program behaves alike everywhere.
  if (frequencyHz == 0 || frequencyHz >= kToneSampleRate / 2) return false;
  if (durationMs == 0) return true;
  // The system's Beep takes DWORDs, which tells it from the program's own of the same name.
  return ::Beep(static_cast<DWORD>(frequencyHz), static_cast<DWORD>(durationMs)) != FALSE;
}
