#include "Beep.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ToneSamples.h"

namespace {

// ALSA reports its own troubles on stderr; the program beeps at every address change, and a machine
// without sound would fill the terminal with them. Beep's result says all there is to say.
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaOnce() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
}

// Closes the device however Beep leaves.
struct PcmCloser {
  snd_pcm_t* pcm = nullptr;
  ~PcmCloser() {
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
};

constexpr unsigned kLatencyUs = 50000;
constexpr std::size_t kChunkFrames = 1024;

bool WriteAll(snd_pcm_t* pcm, const std::vector<std::int16_t>& chunk) {
  std::size_t done = 0;
  while (done < chunk.size()) {
    const snd_pcm_sframes_t written =
        snd_pcm_writei(pcm, chunk.data() + done, static_cast<snd_pcm_uframes_t>(chunk.size() - done));
    if (written < 0) {
      // An underrun or a suspend is worth one recovery; anything else ends the tone.
      if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
      continue;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

bool Beep(unsigned frequencyHz, unsigned durationMs) {
  if (frequencyHz == 0 || frequencyHz >= kToneSampleRate / 2) return false;
  const std::size_t totalFrames = ToneFrameCount(durationMs);
  if (totalFrames == 0) return true;

  SilenceAlsaOnce();
  PcmCloser device;
  if (snd_pcm_open(&device.pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
    device.pcm = nullptr;
    return false;
  }
  // Mono 16-bit at 48 kHz; ALSA resamples where the card wants another rate.
  if (snd_pcm_set_params(device.pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kToneSampleRate,
                         1, kLatencyUs) < 0) {
    return false;
  }
  std::vector<std::int16_t> chunk;
  for (std::size_t first = 0; first < totalFrames; first += kChunkFrames) {
    chunk.resize(std::min(kChunkFrames, totalFrames - first));
    FillToneFrames(frequencyHz, totalFrames, first, chunk);
    if (!WriteAll(device.pcm, chunk)) return false;
  }
  // Returns once the device has played the last frame.
  return snd_pcm_drain(device.pcm) >= 0;
}
