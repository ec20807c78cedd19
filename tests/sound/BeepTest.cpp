// The tone is checked where it ends up: ALSA's "default" device is pointed at a file through the
// user's ~/.asoundrc (a temporary HOME), and the samples written there are measured.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "Beep.h"
#include "Scratch.h"
#include "StderrCapture.h"
#include "ToneAnalysis.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kRate = 48000;

class BeepTest : public ::testing::Test {
 protected:
  void TearDown() override { snd_config_update_free_global(); }

  // Makes `definition` the default device. ALSA keeps its configuration once read, so it is dropped
  // here and read afresh, with the new ~/.asoundrc, by the next open.
  void UseDefaultDevice(const std::string& definition) {
    std::ofstream(home_ / ".asoundrc") << "pcm.!default " << definition << "\n";
    snd_config_update_free_global();
  }
  fs::path UseFileDevice() {
    const fs::path file = home_ / "tone.raw";
    UseDefaultDevice("{ type file; slave.pcm \"null\"; file \"" + file.string() + "\"; format \"raw\" }");
    return file;
  }

  TempDir scratch_;
  const fs::path home_ = scratch_.Path();
  ScopedEnv homeIsScratch_{"HOME", scratch_.Path()};
};

struct ToneCase {
  unsigned frequencyHz;
  unsigned durationMs;
  friend std::ostream& operator<<(std::ostream& out, const ToneCase& c) {
    return out << c.frequencyHz << " Hz for " << c.durationMs << " ms";
  }
};

class BeepToneTest : public BeepTest, public ::testing::WithParamInterface<ToneCase> {};

TEST_P(BeepToneTest, PlaysTheRequestedToneAndNothingElse) {
  const auto [frequency, duration] = GetParam();
  const fs::path file = UseFileDevice();

  ASSERT_TRUE(Beep(frequency, duration));

  const auto samples = ReadRawSamples(file.string());
  const ToneMeasure m = MeasureTone(samples, kRate);
  // Exactly the requested length: no padding up to a period, nothing cut off.
  EXPECT_EQ(samples.size(), std::size_t{duration} * kRate / 1000);
  EXPECT_NEAR(m.seconds, duration / 1000.0, 0.002);
  EXPECT_NEAR(m.frequencyHz, frequency, frequency * 0.02);
  // Loud for all but the fades (5 ms at each end) and a margin.
  EXPECT_GE(m.audibleSeconds, duration / 1000.0 - 0.012);
  EXPECT_GT(m.peak, 8000);
  // Fades: the tone starts and ends near silence ...
  EXPECT_LT(std::abs(m.firstSample), m.peak / 20);
  EXPECT_LT(std::abs(m.lastSample), m.peak / 20);
  // ... and nowhere jumps further than a sine of this frequency and peak can move in one sample.
  const double sineStep = m.peak * 2 * std::numbers::pi * frequency / kRate;
  EXPECT_LE(m.maxStep, sineStep * 1.05 + 2);
}

INSTANTIATE_TEST_SUITE_P(Tones, BeepToneTest,
                         ::testing::Values(ToneCase{500, 100},     // the program's alert
                                           ToneCase{1000, 250},    // spans many write chunks
                                           ToneCase{440, 37},      // not a whole number of periods
                                           ToneCase{3000, 1000}),  // a long one
                         [](const auto& testCase) {
                           return std::to_string(testCase.param.frequencyHz) + "Hz_" +
                                  std::to_string(testCase.param.durationMs) + "ms";
                         });

TEST_F(BeepTest, ZeroDurationPlaysNothing) {
  const fs::path file = UseFileDevice();
  EXPECT_TRUE(Beep(500, 0));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(BeepTest, FrequencyThatCannotBePlayedFailsWithoutOpeningTheDevice) {
  const fs::path file = UseFileDevice();
  EXPECT_FALSE(Beep(0, 100));
  EXPECT_FALSE(Beep(kRate / 2, 100));
  EXPECT_FALSE(fs::exists(file));
}

// Devices that cannot be opened: Beep says so, and ALSA says nothing on stderr.
class BeepNoDeviceTest : public BeepTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(BeepNoDeviceTest, GivesFalseAndStaysQuiet) {
  UseDefaultDevice(GetParam());
  bool played = true;
  const std::string errors = CaptureStderr([&] { played = Beep(500, 100); });
  EXPECT_FALSE(played);
  EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(Devices, BeepNoDeviceTest,
                         ::testing::Values("{ type hw; card 99 }",                    // no such card
                                           "{ type no_such_plugin }",                 // no such plugin
                                           "{ type plug; slave.pcm \"nothere\" }"));  // undefined slave

TEST_F(BeepTest, DeviceThatFailsWhilePlayingDoesNotWriteToStderr) {
  // The file device opens, but its file cannot be written: ALSA would complain on every write.
  UseDefaultDevice("{ type file; slave.pcm \"null\"; file \"" + (home_ / "missing" / "tone.raw").string() +
                   "\"; format \"raw\" }");
  const std::string errors = CaptureStderr([] { Beep(500, 100); });
  EXPECT_EQ(errors, "");
}

}  // namespace
