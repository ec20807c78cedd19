#include "Thread.h"

#include <chrono>
#include <system_error>

#include "Exception.h"
#include "Format.h"
#include "Synchronize.h"

TThread::TThread(bool createSuspended, std::function<void()> body)
    : body_(std::move(body)), suspended_(createSuspended) {
  try {
    thread_ = std::thread(&TThread::Run, this);
  } catch (const std::system_error& error) {
    throw EThread(qv::Format("Thread creation error: %s", error.code().message().c_str()));
  }
}

TThread::~TThread() {
  TerminateAndWait();
  thread_.join();
}

void TThread::Run() {
  bool abandoned = false;
  {
    std::unique_lock<std::mutex> lock(lock_);
    resumed_.wait(lock, [this] { return !suspended_; });
    started_ = true;
    abandoned = abandoned_;
  }
  if (!abandoned) {
    try {
      Execute();
    } catch (...) {
      fatal_ = std::current_exception();
    }
    try {
      DoTerminate();
    } catch (...) {
      if (!fatal_) fatal_ = std::current_exception();
    }
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    finished_.store(true);
  }
  ended_.notify_all();
  // A GUI thread waiting in WaitFor sleeps on the synchronise queue; wake it to see the end.
  SignalSynchronize();
}

void TThread::Execute() {
  if (body_) body_();
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Resume() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (suspended_)
      suspended_ = false;
    else
      resumePending_ = true;
  }
  resumed_.notify_all();
}

bool TThread::Suspended() const {
  std::lock_guard<std::mutex> guard(lock_);
  return suspended_;
}

void TThread::Suspend() {
  std::unique_lock<std::mutex> lock(lock_);
  if (resumePending_) {
    resumePending_ = false;
    return;
  }
  suspended_ = true;
  resumed_.wait(lock, [this] { return !suspended_; });
}

void TThread::WaitFor() {
  if (!IsMainThread()) {
    std::unique_lock<std::mutex> lock(lock_);
    ended_.wait(lock, [this] { return finished_.load(); });
    return;
  }
  // The GUI thread: a thread that is waiting for a synchronised call would never end if the
  // queue were not run here. The timed wait is only a safety net: both a new call and the
  // thread's end wake it.
  while (!finished_.load()) {
    CheckSynchronize();
    if (finished_.load()) return;
    WaitForSynchronize([this] { return finished_.load(); }, std::chrono::milliseconds(100));
  }
}

void TThread::Synchronize(const std::function<void()>& call) {
  ::Synchronize(call);
}

void TThread::TerminateAndWait() {
  Terminate();
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_) abandoned_ = true;
    suspended_ = false;
  }
  resumed_.notify_all();
  WaitFor();
}

std::string TThread::FatalExceptionText() const {
  if (!fatal_) return {};
  try {
    std::rethrow_exception(fatal_);
  } catch (const Exception& error) {
    return error.Message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
  }
  return {};
}
