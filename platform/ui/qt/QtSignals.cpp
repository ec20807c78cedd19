/*
 * A self-pipe turns SIGTERM, SIGINT and SIGHUP into a call from the event loop: the handler writes
 * one byte, and a notifier on the read end drains the pipe and runs the stored request.
 */
#include "QtSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <memory>

namespace qtui {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> reader;
std::function<void()> request;

extern "C" void OnCloseSignal(int) {
  // Restored so the interrupted code sees its own errno, not the one write may leave.
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request: nothing is lost by dropping this one.
  (void)!write(pipeEnds[1], &byte, 1);
  errno = saved;
}

void Drain() {
  char bytes[64];
  // Reads until the non-blocking pipe is empty, so a burst of signals gives one request.
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

void CatchCloseSignals(std::function<void()> closeRequest) {
  request = std::move(closeRequest);
  // A second call only swaps the request; the pipe and handlers stay.
  if (reader) return;
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return;  // the signals keep their default actions
  }
  reader = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
  QObject::connect(reader.get(), &QSocketNotifier::activated, reader.get(), [] {
    Drain();
    if (request) request();
  });
  struct sigaction action = {};
  action.sa_handler = &OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // System calls the signal interrupts resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace qtui
