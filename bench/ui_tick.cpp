// One refresh tick of the main window against its floor: the one host-name and two address lookups
// the tick makes, called straight. The tick adds only caption and edit-box writes, so the ratio
// should stay close to 1. Runs on the headless backend with the real sockets module; prints
// "ratio: X".
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Unit1.h"

namespace {

template <typename F>
double MedianMicroseconds(int rounds, int calls, F&& f) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const auto stop = std::chrono::steady_clock::now();
    samples.push_back(std::chrono::duration<double, std::micro>(stop - start).count() / calls);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

}  // namespace

int main() {
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  std::string scratch = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
  if (!mkdtemp(scratch.data())) return 1;
  std::filesystem::current_path(scratch);

  Application->Initialize();
  Application->SetTitle("Quorvel");
  Application->CreateForm(Form1);
  if (!Form1) return 1;
  Form1->Edit1->SetText(Form1->IdIPWatch1->CurrentAddress());

  constexpr int kRounds = 7, kCalls = 200;
  volatile std::size_t sink = 0;
  const double floor = MedianMicroseconds(kRounds, kCalls, [&] {
    sink = sink + Form1->IdIPWatch1->HostName().size() + Form1->IdIPWatch1->CurrentAddress().size() +
           Form1->IdIPWatch1->CurrentAddress().size();
  });
  const double tick = MedianMicroseconds(kRounds, kCalls, [&] { Form1->Timer1Timer(Form1->Timer1); });

  std::printf("ui_tick: tick %.2f us, floor (1 host-name and 2 address lookups) %.2f us\n", tick, floor);
  std::printf("ratio: %.3f\n", floor > 0 ? tick / floor : 0.0);
  Application->Shutdown();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(scratch);
  return 0;
}
