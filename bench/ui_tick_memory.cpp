// Memory of the running program after 100,000 refresh ticks against after 100: it must stay flat.
// The program runs as it starts for a user (RunProgram), on the headless backend with the real
// sockets module; its loop delivers the ticks as the timer would. Every 1000 ticks the text in the
// edit box is changed, as a user typing would, so the next tick takes the change path (beep, the
// address written back); every second such change first puts the window away with "OK", so that
// tick also removes the icon and brings the window back. Both paths run once within the first 100
// ticks too, so that what they set up once (the sound library's configuration, say) is in both
// readings. On a machine without a sound device the beep fails at once and makes no noise.
//
// Reads the resident set (VmRSS) and the heap in use (mallinfo2's uordblks) after 100 ticks and after
// 100,000; prints both and their ratios ("ratio: X" is the heap's; the target is about 1.0).
//
//   ui_tick_memory [TICKS]   TICKS defaults to 100000
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Application.h"
#include "HeadlessBackend.h"
#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Program.h"
#include "Unit1.h"

namespace {

constexpr long kBaselineTicks = 100;
constexpr long kChangeEvery = 1000;
// Within the baseline: one change while shown and one from the tray.
constexpr long kFirstChange = 30, kFirstTrayChange = 60;
const char* const kTypedText = "0.0.0.0 typed";

struct Reading {
  long ticks = 0;
  long rssKiB = 0;
  std::size_t heapBytes = 0;
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

Reading Read(long ticks) {
  return {ticks, ResidentKiB(), mallinfo2().uordblks};
}

struct Run {
  long ticks = 0;
  long wanted = 0;
  long changes = 0, trayChanges = 0;
  long restored = 0;   // changes after which the edit box held the looked-up address again
  long backAgain = 0;  // tray changes after which the window was shown and the icon gone
  std::size_t boxes = 0;
  double beepSeconds = 0;  // the change ticks, which wait for the beep
  double seconds = 0;
  Reading baseline, halfway, last;
};

headless::HeadlessBackend& Backend() {
  return headless::Backend();
}

void OneTick() {
  Backend().Tick();
  Backend().ProcessPosted();
}

// A tick that finds the edit box changed: first "OK" when `fromTray`, then the typing, then the
// tick. Checks that the tick took the change path.
void ChangeTick(Run& run, bool fromTray) {
  if (fromTray) Backend().Click("Form1", "Button1");
  Backend().Type("Form1", "Edit1", kTypedText);
  const auto start = std::chrono::steady_clock::now();
  OneTick();
  run.beepSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++run.changes;
  if (Form1->Edit1->Text() == Form1->IdIPWatch1->CurrentAddress()) ++run.restored;
  if (fromTray) {
    ++run.trayChanges;
    if (Form1->Visible() && !Form1->TrayIcon1->Visible() && Backend().TraysPresent().empty()) ++run.backAgain;
  }
  // The backend's own record of what happened to its native objects is the bench's, not the
  // program's: it is dropped so that it does not count.
  Backend().log.clear();
}

void Ticks(Run& run) {
  const auto start = std::chrono::steady_clock::now();
  long periodic = 0;
  for (long t = 1; t <= run.wanted; ++t) {
    if (t == kFirstChange) {
      ChangeTick(run, false);
    } else if (t == kFirstTrayChange) {
      ChangeTick(run, true);
    } else if (t % kChangeEvery == 0) {
      ChangeTick(run, periodic % 2 == 1);
      ++periodic;
    } else {
      OneTick();
    }
    run.ticks = t;
    if (t == kBaselineTicks) run.baseline = Read(t);
    if (t == run.wanted / 2) run.halfway = Read(t);
  }
  run.last = Read(run.ticks);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.boxes = Backend().boxes.size();
  // Ends the program's loop, as closing the window would.
  Application->Terminate();
}

double Ratio(double a, double b) {
  return b > 0 ? a / b : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  run.wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
  if (run.wanted < 2 * kBaselineTicks) {
    std::fprintf(stderr, "usage: %s [TICKS], at least %ld\n", argv[0], 2 * kBaselineTicks);
    return 2;
  }
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  std::string scratch = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 1;
  std::filesystem::current_path(scratch);

  Backend().loopScript = {[&run] { Ticks(run); }};
  RunProgram();
  Application->Shutdown();
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);

  if (run.ticks < run.wanted) {
    std::printf("ratio: unavailable (the program did not run its ticks: %ld of %ld; error boxes: %zu)\n",
                run.ticks, run.wanted, run.boxes);
    return 0;
  }
  const long plain = run.ticks - run.changes;
  std::printf(
      "ui_tick_memory: %ld ticks in %.1f s; %ld changes (%ld from the tray), %.1f ms each with the beep;"
      " %.1f us per unchanged tick\n",
      run.ticks, run.seconds, run.changes, run.trayChanges,
      run.changes ? run.beepSeconds * 1e3 / static_cast<double>(run.changes) : 0.0,
      plain ? (run.seconds - run.beepSeconds) * 1e6 / static_cast<double>(plain) : 0.0);
  std::printf(
      "  change path taken: address written back %ld of %ld, window back from the tray %ld of %ld;"
      " error boxes: %zu\n",
      run.restored, run.changes, run.backAgain, run.trayChanges, run.boxes);
  for (const Reading* r : {&run.baseline, &run.halfway, &run.last})
    std::printf("  after %6ld ticks: resident %ld KiB, heap in use %zu bytes\n", r->ticks, r->rssKiB,
                r->heapBytes);
  // What the library code under the program sets up once it reaches in the first few dozen changes
  // (the sound library's, for one); a leak would go on growing in the second half as well.
  std::printf("  second half: resident %+ld KiB, heap %+lld bytes\n", run.last.rssKiB - run.halfway.rssKiB,
              static_cast<long long>(run.last.heapBytes) - static_cast<long long>(run.halfway.heapBytes));
  const double rssRatio =
      Ratio(static_cast<double>(run.last.rssKiB), static_cast<double>(run.baseline.rssKiB));
  const double heapRatio =
      Ratio(static_cast<double>(run.last.heapBytes), static_cast<double>(run.baseline.heapBytes));
  std::printf("resident ratio: %.4f (%+ld KiB)\n", rssRatio, run.last.rssKiB - run.baseline.rssKiB);
  std::printf("heap ratio: %.4f (%+lld bytes)\n", heapRatio,
              static_cast<long long>(run.last.heapBytes) - static_cast<long long>(run.baseline.heapBytes));
  std::printf("ratio: %.4f\n", heapRatio);
  return 0;
}
