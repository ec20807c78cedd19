// How long the GUI thread blocks while four connections flood the program's two objects on the
// session bus (the status item and its menu), and what memory the flood leaves behind. The
// objects run on a private dbus-daemon started here; the flooding clients run in a child process,
// so their own buffers are not counted.
//
// Rounds, all four connections at once: one GetGroupProperties with 1,000,000 ids each; one
// EventGroup with 100,000 events each; then two seconds of every method, good forms and bad.
// Prints each round's longest block of the GUI thread (the longest gap between the turns of a 1 ms
// timer, less that millisecond) and the resident set after it, the resident set before and after
// all, and "ratio: X", the longest block of the two rounds of long arrays over the 50 ms target
// (target at most 1; the resident set's target: back within 2 MB). The last round has no target:
// a flood of valid calls costs time while it lasts.
//
// Then one hostile call at a time from a connection of its own (a 100 MB name, variants of
// millions of strings or nested 60 deep, names of 60 MB the errors could echo, arrays of millions
// of names and ids, 20,000 GetAll from a connection that reads none of its replies, a watcher
// that lists 7 M items when the item asks whether it is still listed, an event's type of 60 MB
// in EventGroup and in Event, a scroll's orientation of 60 MB), each followed
// by a Get from another connection: the longest block, whether and how fast the other client was
// answered, the resident set after it. "attack ratio: X" is the longest block of these rounds
// over the 50 ms target (the resident set after them has no target: the C library keeps some of
// what was freed).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PrivateBus.h"
#include "StatusNotifierItem.h"
#include "WireClient.h"

namespace {

constexpr int kConnections = 4;
constexpr double kTargetMs = 50;
using V = WireValue;

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The flooding side (the child): waits for the item's name, then runs each round on all
// connections at once and says on `done` when a round is over.
void Flood(const std::string& address, int names, int done) {
  std::string service;
  char c = 0;
  while (read(names, &c, 1) == 1 && c != '\n') service += c;
  const std::string menu = "/MenuBar", item = "/StatusNotifierItem";
  const std::string dbusmenu = "com.canonical.dbusmenu", sni = "org.kde.StatusNotifierItem";
  auto report = [&](const std::string& text) {
    const std::string line = text + "\n";
    if (write(done, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
  };
  auto round = [&](auto body) {
    std::vector<std::thread> threads;
    for (int i = 0; i < kConnections; ++i)
      threads.emplace_back([&, i] {
        WireClient client(address, nullptr);
        if (client.Connected()) body(client, i);
      });
    for (std::thread& t : threads) t.join();
    report("");
  };
  round([&](WireClient& client, int i) {
    const std::vector<std::int32_t> ids(1000000, 1 + i % 3);
    client.Call(service, menu, dbusmenu, "GetGroupProperties", {V::Int32Array(ids), V::StrArray({})}, 120000);
  });
  round([&](WireClient& client, int) {
    std::vector<V> events;
    for (int n = 0; n < 100000; ++n)
      events.push_back(
          V::Struct({V::Int32(2 + n % 2), V::Str("hovered"), V::Variant(V::Int32(n)), V::UInt32(0)}));
    client.Call(service, menu, dbusmenu, "EventGroup", {V::Array("(isvu)", std::move(events))}, 120000);
  });
  round([&](WireClient& client, int i) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    std::vector<std::uint32_t> pending;
    int n = i;
    while (std::chrono::steady_clock::now() < until) {
      switch (n++ % 8) {
        case 0:
          pending.push_back(client.Send(service, menu, dbusmenu, "GetLayout",
                                        {V::Int32(0), V::Int32(-1), V::StrArray({})}));
          break;
        case 1:
          pending.push_back(
              client.Send(service, menu, dbusmenu, "GetGroupProperties",
                          {V::Int32Array(std::vector<std::int32_t>(1000, 1)), V::StrArray({"label"})}));
          break;
        case 2:
          pending.push_back(client.Send(service, menu, dbusmenu, "EventGroup", {V::Int32Array({1, 2})}));
          break;
        case 3:
          pending.push_back(
              client.Send(service, item, "org.freedesktop.DBus.Properties", "GetAll", {V::Str(sni)}));
          break;
        case 4:
          pending.push_back(client.Send(service, item, sni, "Scroll", {V::Int32(1), V::Str("vertical")}));
          break;
        case 5:
          pending.push_back(
              client.Send(service, menu, dbusmenu, "GetProperty", {V::Int32(99), V::Str("label")}));
          break;
        case 6:
          pending.push_back(client.Send(service, item, sni, "Frobnicate", {}));
          break;
        default:
          pending.push_back(client.Send(service, menu, dbusmenu, "AboutToShowGroup",
                                        {V::Int32Array(std::vector<std::int32_t>(1000, 7))}));
          break;
      }
      if (pending.size() >= 32) {
        for (const std::uint32_t serial : pending) client.Wait(serial, 60000);
        pending.clear();
      }
    }
    for (const std::uint32_t serial : pending) client.Wait(serial, 60000);
  });

  const std::string props = "org.freedesktop.DBus.Properties";
  // One hostile call (or a stream of them), then a Get from a connection of its own.
  // QUORVEL_FLOOD_ATTACK=N runs only the Nth (from 1) of them, for a profile.
  const char* only = std::getenv("QUORVEL_FLOOD_ATTACK");
  int attacks = 0;
  pid_t watcherPid = 0;  // a process an attack started, ended after the attack's Get
  int watcherOut = -1;
  auto attack = [&](auto body) {
    if (only && std::atoi(only) != ++attacks) {
      report("not run");
      return;
    }
    WireClient attacker(address, nullptr);
    WireClient other(address, nullptr);
    if (attacker.Connected()) body(attacker);
    const auto start = std::chrono::steady_clock::now();
    const WireReply reply = other.Call(service, item, props, "Get", {V::Str(sni), V::Str("Status")}, 30000);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char text[96];
    if (reply.answered && !reply.error)
      std::snprintf(text, sizeof text, "another client answered in %.0f ms", ms);
    else
      std::snprintf(text, sizeof text, "another client NOT answered (30 s)");
    if (watcherPid > 0) {
      kill(watcherPid, SIGTERM);
      waitpid(watcherPid, nullptr, 0);
      close(watcherOut);
      watcherPid = 0;
    }
    report(text);
  };
  const std::string huge(60u << 20, 'x');
  auto call = [&](WireClient& to, const std::string& path, const std::string& interface,
                  const std::string& member,
                  const std::vector<V>& args) { to.Call(service, path, interface, member, args, 60000); };
  auto strings = [](std::size_t n) { return V::Variant(V::Repeated(V::Str(""), n)); };
  auto event = [](const std::string& type, V data) {
    return V::Struct({V::Int32(1), V::Str(type), std::move(data), V::UInt32(0)});
  };
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "EventGroup", {V::Array("(isvu)", {event("hovered", strings(4000000))})});
  });
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "EventGroup", {V::Array("(isvu)", {event("hovered", strings(8000000))})});
  });
  attack([&](WireClient& to) {
    V deep = V::Int32(7);
    for (int i = 0; i < 60; ++i) deep = V::Variant(std::move(deep));
    call(to, menu, dbusmenu, "EventGroup", {V::Repeated(event("hovered", deep), 100000)});
  });
  attack([&](WireClient& to) { call(to, item, props, "Get", {V::Str(sni), V::Str(huge)}); });
  attack([&](WireClient& to) { call(to, item, props, "GetAll", {V::Str(huge)}); });
  attack([&](WireClient& to) { call(to, menu, dbusmenu, "GetProperty", {V::Int32(1), V::Str(huge)}); });
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "EventGroup", {V::Array("(isvu)", {event(huge, V::Variant(V::Int32(0)))})});
  });
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "GetLayout", {V::Int32(0), V::Int32(-1), V::Repeated(V::Str(""), 8000000)});
  });
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "GetGroupProperties",
         {V::Int32Array(std::vector<std::int32_t>(16000000, 1)), V::StrArray({})});
  });
  attack([&](WireClient& to) {
    to.StopReading();
    for (int n = 0; n < 20000; ++n) to.Send(service, item, props, "GetAll", {V::Str(sni)});
  });
  // A watcher that says some item left and then lists 7 M items, from a process of its own
  // (the stand-in watcher of the tests, built in the same folder as this program).
  attack([&](WireClient&) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return;
    self[length] = 0;
    std::string program = self;
    program = program.substr(0, program.rfind('/')) + "/sni_stand_in_watcher";
    int out[2];
    if (pipe(out) != 0) return;
    const pid_t watcher = fork();
    if (watcher == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execl(program.c_str(), program.c_str(), "--listed", "7000000", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // Until it has sent the list (or gone); the Get that follows is answered after the item
    // has taken the list.
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      if (line.rfind("listed", 0) == 0) break;
      line.clear();
    }
    watcherPid = watcher;
    watcherOut = out[0];
  });
  // The other methods whose strings a client may make large: an event's type and data, the
  // item's orientation of a scroll.
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "Event", {V::Int32(1), V::Str(huge), V::Variant(V::Int32(0)), V::UInt32(0)});
  });
  attack([&](WireClient& to) {
    call(to, menu, dbusmenu, "Event", {V::Int32(1), V::Str("hovered"), strings(8000000), V::UInt32(0)});
  });
  attack([&](WireClient& to) { call(to, item, sni, "Scroll", {V::Int32(1), V::Str(huge)}); });
  // Last: the old program answered nothing after it.
  attack([&](WireClient& to) {
    call(to, menu, props, "Get", {V::Str(std::string(100u << 20, 'x')), V::Str("Status")});
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::string address = qvtest::StartPrivateBus();
  if (address.empty()) {
    std::fprintf(stderr, "dbus-daemon could not start\n");
    return 1;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return 1;
  const pid_t flooder = fork();
  if (flooder == 0) {
    close(toChild[1]);
    close(fromChild[0]);
    Flood(address, toChild[0], fromChild[1]);
    _exit(0);
  }
  close(toChild[0]);
  close(fromChild[1]);

  {
    QApplication app(argc, argv);
    QMenu menu;
    menu.addAction(QStringLiteral("Exit"));
    menu.addAction(QStringLiteral("IP: 192.0.2.10"))->setEnabled(false);
    menu.addAction(QStringLiteral("hostname: bench"))->setEnabled(false);
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(qRgba(0x20, 0x40, 0x60, 0xFF));
    qtui::StatusNotifierItem item([](qtui::StatusNotifierItem::Gesture, QPoint) {});
    if (!item.Start(picture, QStringLiteral("bench"), &menu)) {
      std::fprintf(stderr, "the item could not be put on the bus\n");
      return 1;
    }
    // Settle, then the resident set the flood starts from.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) app.processEvents(QEventLoop::AllEvents, 20);
    const double before = ResidentMb();

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, static_cast<double>(now - last) / 1e6 - 1.0);
      last = now;
    });
    tick.start(1);

    const std::string name = item.ServiceName().toStdString() + "\n";
    if (write(toChild[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) return 1;
    // Runs the event loop until the flooding side says the round is over (or has gone); gives
    // what it says of the round.
    auto runRound = [&] {
      longest = 0;
      last = clock.nsecsElapsed();
      std::string said;
      while (true) {
        app.processEvents(QEventLoop::AllEvents, 5);
        pollfd p{fromChild[0], POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) continue;
        char c = 0;
        if (read(fromChild[0], &c, 1) != 1 || c == '\n') return said;
        said += c;
      }
    };
    double worst = 0;
    for (const char* round :
         {"GetGroupProperties, 1,000,000 ids", "EventGroup, 100,000 events", "2 s of every method"}) {
      const auto roundStart = clock.elapsed();
      runRound();
      std::printf("%-36s x%d: longest block %.1f ms (round %lld ms), resident %.1f MB\n", round, kConnections,
                  longest, static_cast<long long>(clock.elapsed() - roundStart), ResidentMb());
      if (std::string(round) != "2 s of every method") worst = std::max(worst, longest);
    }
    // The flood's own mark: what it left, before the attacks.
    settle.restart();
    while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 20);
    const double after = ResidentMb();
    double worstAttack = 0;
    for (const char* round :
         {"EventGroup, variant of 4 M strings", "EventGroup, variant of 8 M strings",
          "EventGroup, 100,000 events 60 deep", "Get, 60 MB property name", "GetAll, 60 MB interface name",
          "GetProperty, 60 MB name", "EventGroup, 60 MB event type", "GetLayout, 8 M property names",
          "GetGroupProperties, 16 M ids", "20,000 GetAll, replies never read", "watcher listing 7 M items",
          "Event, 60 MB event type", "Event, variant of 8 M strings", "Scroll, 60 MB orientation",
          "Get, 100 MB interface name (menu)"}) {
      const auto roundStart = clock.elapsed();
      const std::string said = runRound();
      std::printf("%-36s: longest block %.1f ms (round %lld ms), %s, resident %.1f MB\n", round, longest,
                  static_cast<long long>(clock.elapsed() - roundStart), said.c_str(), ResidentMb());
      std::fflush(stdout);
      worstAttack = std::max(worstAttack, longest);
    }
    tick.stop();
    settle.restart();
    while (settle.elapsed() < 2000) app.processEvents(QEventLoop::AllEvents, 20);
    const double afterAttacks = ResidentMb();
    std::printf(
        "resident set: %.1f MB before, %.1f MB after the flood (%+.1f MB; target within 2 MB), "
        "%.1f MB after the attacks (%+.1f MB)\n",
        before, after, after - before, afterAttacks, afterAttacks - before);
    std::printf("ratio: %.2f\n", worst / kTargetMs);
    std::printf("attack ratio: %.2f\n", worstAttack / kTargetMs);
  }
  waitpid(flooder, nullptr, 0);
  qvtest::StopPrivateBus();
  return 0;
}
