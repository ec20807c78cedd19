// One refresh tick of the main window against its floor: the system calls of the one host-name and
// two address lookups the tick makes, done directly in the same run. A host-name read is a uname;
// an address lookup is a uname, the interface list (getifaddrs) and the routing table, read the way
// the sockets module reads it. The tick adds the trip through the network stack and the module and
// the caption and edit-box writes; the target is at most 1.5x the floor in CPU time.
//
// Runs on the headless backend with the real sockets module. Prints the CPU and the wall-clock
// ratio ("ratio: X" is the CPU one) and, for comparison, the tick against the same three lookups
// made through the IP watch component.
//
//   ui_tick             the whole comparison
//   ui_tick --floor-us  only the floor: the CPU microseconds of one tick's system calls, one number
//   ui_tick --floor-paced N
//                       the floor as the program's timer paces it: once a second for N seconds,
//                       asleep in between; prints the CPU microseconds per tick, one number
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "IdIPWatch.h"
#include "ModuleLoader.h"
#include "Program.h"
#include "SystemCallFloor.h"
#include "Unit1.h"

namespace {

// --- the floor: the system calls themselves ------------------------------------------------------

using floorcalls::AddressCalls;
using floorcalls::HostNameCalls;

void TickFloor() {
  HostNameCalls();
  AddressCalls();
  AddressCalls();
}

// --- measuring ---------------------------------------------------------------------------------

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Samples {
  std::vector<double> cpu, wall;  // microseconds per call, one entry per round

  static double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double Cpu() const { return Median(cpu); }
  double Wall() const { return Median(wall); }
};

template <typename F>
void Round(Samples& samples, int calls, F&& f) {
  const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  for (int i = 0; i < calls; ++i) f();
  const double cpu1 = CpuSeconds(), wall1 = WallSeconds();
  samples.cpu.push_back((cpu1 - cpu0) * 1e6 / calls);
  samples.wall.push_back((wall1 - wall0) * 1e6 / calls);
}

// Each figure is the median of kRounds rounds of kCalls calls.
constexpr int kRounds = 15, kCalls = 200;

double Ratio(double a, double b) {
  return b > 0 ? a / b : 0.0;
}

int FloorOnly() {
  Samples floor;
  Round(floor, kCalls, TickFloor);  // warms the caches; not counted
  floor.cpu.clear();
  floor.wall.clear();
  for (int r = 0; r < kRounds; ++r) Round(floor, kCalls, TickFloor);
  std::printf("%.3f\n", floor.Cpu());
  return 0;
}

// Sleeping between the ticks leaves the caches cold and costs a wake-up each time: this is the
// floor a program that ticks once a second cannot go below.
int FloorPaced(long seconds) {
  if (seconds <= 0) return 2;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  const double cpu0 = CpuSeconds();
  for (long i = 0; i < seconds; ++i) {
    ++next.tv_sec;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
    }
    TickFloor();
  }
  std::printf("%.3f\n", (CpuSeconds() - cpu0) * 1e6 / static_cast<double>(seconds));
  return 0;
}

// A scratch folder as the working directory, for the history file the window's component writes
// at the end.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path_ = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    ok_ = mkdtemp(path_.data()) != nullptr;
    if (ok_) std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    if (!ok_) return;
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  bool Ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = false;
};

int Compare() {
  SetModuleSearchDirs({QUORVEL_MODULE_DIR});
  ScratchDirectory scratch;
  if (!scratch.Ok()) return 1;

  Samples tick, floor, stack;
  try {
    RegisterProgram();
    Application->Initialize();
    Application->SetTitle("Quorvel");
    Application->CreateForm(Form1);
    if (!Form1) throw std::runtime_error("the main window was not created");
    TIdIPWatch& watch = *Form1->IdIPWatch1;
    Form1->Edit1->SetText(watch.CurrentAddress());
    const auto oneTick = [] { Form1->Timer1Timer(Form1->Timer1); };
    const auto stackLookups = [&watch] {
      floorcalls::sink = floorcalls::sink + watch.HostName().size() + watch.CurrentAddress().size() +
                         watch.CurrentAddress().size();
    };

    // Rounds of the three alternate, so that drift in the machine's load falls on all of them.
    Samples warm;
    Round(warm, kCalls, TickFloor);
    Round(warm, kCalls, oneTick);
    Round(warm, kCalls, stackLookups);
    for (int r = 0; r < kRounds; ++r) {
      Round(floor, kCalls, TickFloor);
      Round(tick, kCalls, oneTick);
      Round(stack, kCalls, stackLookups);
    }
  } catch (const std::exception& error) {
    std::printf("ratio: unavailable (%s)\n", error.what());
    Application->Shutdown();
    return 0;
  }
  Application->Shutdown();

  std::printf("ui_tick: %d rounds of %d calls each, medians per call\n", kRounds, kCalls);
  std::printf("  tick                                   cpu %8.2f us   wall %8.2f us\n", tick.Cpu(),
              tick.Wall());
  std::printf("  floor: system calls of 1 host-name and 2 address lookups, direct\n");
  std::printf("                                         cpu %8.2f us   wall %8.2f us\n", floor.Cpu(),
              floor.Wall());
  std::printf("  the same lookups through the component cpu %8.2f us   wall %8.2f us\n", stack.Cpu(),
              stack.Wall());
  std::printf("tick / floor, cpu:  %.3f (target at most 1.5)\n", Ratio(tick.Cpu(), floor.Cpu()));
  std::printf("tick / floor, wall: %.3f\n", Ratio(tick.Wall(), floor.Wall()));
  std::printf("tick / lookups through the component, cpu: %.3f, wall: %.3f\n", Ratio(tick.Cpu(), stack.Cpu()),
              Ratio(tick.Wall(), stack.Wall()));
  std::printf("ratio: %.3f\n", Ratio(tick.Cpu(), floor.Cpu()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--floor-us") == 0) return FloorOnly();
  if (argc == 3 && std::strcmp(argv[1], "--floor-paced") == 0)
    return FloorPaced(std::strtol(argv[2], nullptr, 10));
  if (argc > 1) {
    std::fprintf(stderr, "usage: %s [--floor-us | --floor-paced SECONDS]\n", argv[0]);
    return 2;
  }
  return Compare();
}
