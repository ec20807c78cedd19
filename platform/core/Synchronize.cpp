#include "Synchronize.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const std::thread::id mainThreadId = std::this_thread::get_id();

struct Request {
  std::function<void()> call;
  std::exception_ptr error;
  bool done = false;
};

std::mutex queueLock;
std::condition_variable queueDone;
// Signalled when a call is queued or SignalSynchronize is called: what a waiting GUI thread
// sleeps on.
std::condition_variable queueFilled;
std::deque<std::shared_ptr<Request>> queue;
std::function<void()> wakeMainThread;

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == mainThreadId;
}

void SetWakeMainThread(std::function<void()> wake) {
  std::lock_guard<std::mutex> guard(queueLock);
  wakeMainThread = std::move(wake);
}

void Synchronize(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
    return;
  }
  auto request = std::make_shared<Request>();
  request->call = call;
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> guard(queueLock);
    queue.push_back(request);
    wake = wakeMainThread;
  }
  queueFilled.notify_all();
  if (wake) wake();
  std::unique_lock<std::mutex> lock(queueLock);
  queueDone.wait(lock, [&] { return request->done; });
  if (request->error) std::rethrow_exception(request->error);
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  std::deque<std::shared_ptr<Request>> batch;
  {
    std::lock_guard<std::mutex> guard(queueLock);
    batch.swap(queue);
  }
  const bool ran = !batch.empty();
  while (!batch.empty()) {
    std::shared_ptr<Request> request = std::move(batch.front());
    batch.pop_front();
    Request* const pending = request.get();
    try {
      pending->call();
    } catch (...) {
      pending->error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> guard(queueLock);
      // The asking thread holds its request until it sees it done. Dropping this thread's share
      // first means the request, and the error it carries, end on that thread: the error is never
      // shared by two threads at once.
      request.reset();
      pending->done = true;
    }
    queueDone.notify_all();
  }
  return ran;
}

void WaitForSynchronize(const std::function<bool()>& stop, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(queueLock);
  queueFilled.wait_for(lock, timeout, [&] { return !queue.empty() || stop(); });
}

void SignalSynchronize() {
  {
    // Taken and let go: a waiter between its check and its wait sees the notification.
    std::lock_guard<std::mutex> guard(queueLock);
  }
  queueFilled.notify_all();
}
