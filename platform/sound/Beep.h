// The alert tone: a sine tone on the sound card, the way the program beeps when the address changes.
#pragma once

// Plays a sine tone of frequencyHz for durationMs and returns once it has been played: on Linux on
// ALSA's "default" device, on Windows through the system's own Beep. Gives false, without a sound
// and without a word on stderr, when no device can be opened or the tone cannot be played (also for
// a frequency of 0 or one above what 48 kHz can carry). A duration of 0 plays nothing and gives true.
bool Beep(unsigned frequencyHz, unsigned durationMs);
