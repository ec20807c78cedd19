#include "IdIPWatch.h"

#include <exception>
#include <string>

#include "Exception.h"
#include "ExitReport.h"
#include "IdIPWatchThread.h"

namespace {

// An address worth remembering: the loopback address is what a machine without a network has.
bool IsUsable(const std::string& address) {
  return !address.empty() && address != "127.0.0.1";
}

}  // namespace

TIdIPWatch::TIdIPWatch(TComponent* owner)
    : TIdComponent(owner), addressHistory_(std::make_unique<TStringList>()) {}

TIdIPWatch::~TIdIPWatch() {
  if (online_) RecordAddress(observedAddress_);
  SetActive(false);
  // A destructor cannot throw: a history file that cannot be written is reported and the rest of
  // the teardown (the history, the shared stack) still happens.
  try {
    WriteHistoryFile();
  } catch (const EStreamError& error) {
    // The message is the program's own; the report adds why the system refused.
    qv::ReportAtExit(error.Reason().empty() ? std::string(error.what())
                                            : std::string(error.what()) + ": " + error.Reason());
  } catch (const std::exception& error) {
    qv::ReportAtExit(error.what());
  }
  addressHistory_.reset();
}

void TIdIPWatch::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  if (Designing()) return;
  if (value) {
    // Created suspended and parked: everything is handed over before its loop first runs. When
    // the system refuses the thread, the error leaves with Active reading true and no thread.
    watchThread_ = std::make_unique<TIdIPWatchThread>();
    watchThread_->SetCallbackSender(this);
    watchThread_->SetCheckCallback([this](TObject* sender) { UpdateStatus(sender); });
    // Taken as signed: 2147483648 and above make every cycle return at once, without a check.
    watchThread_->SetCycleInterval(static_cast<std::int32_t>(watchInterval_));
    watchThread_->Launch();
  } else if (watchThread_) {
    // The check the thread may be waiting for runs on this thread during the wait.
    watchThread_->HaltAndWait();
    watchThread_.reset();
  }
}

void TIdIPWatch::SetWatchInterval(std::uint32_t value) {
  if (value == watchInterval_) return;
  watchInterval_ = value;
  // The thread reads it at the start of its next cycle.
  if (watchThread_) watchThread_->SetCycleInterval(static_cast<std::int32_t>(value));
}

std::string TIdIPWatch::CurrentAddress() {
  struct BusyWhileLooking {
    bool& flag;
    explicit BusyWhileLooking(bool& f) : flag(f) { flag = true; }
    ~BusyWhileLooking() { flag = false; }
  } busy(lookupBusy_);
  return SharedStack()->PrimaryHostAddress();
}

void TIdIPWatch::UpdateStatus(TObject* /*sender*/) {
  try {
    if (lookupBusy_) return;
    const bool wasOnline = online_;
    const std::string oldAddress = observedAddress_;
    observedAddress_ = CurrentAddress();
    online_ = IsUsable(observedAddress_);
    if (wasOnline && !online_) {
      previousAddress_ = oldAddress;
      RecordAddress(previousAddress_);
    }
    if (wasOnline != online_ && !Designing()) qv::Raise(OnStatusChanged, this);
  } catch (...) {
    // The status check is the one place that drops every error: a failed lookup leaves the
    // status as it was, and a failing handler does not stop the watching.
  }
}

void TIdIPWatch::RecordAddress(const std::string& address) {
  if (!IsUsable(address)) return;
  if (addressHistory_->Count() > 0 && addressHistory_->Get(addressHistory_->Count() - 1) == address) return;
  addressHistory_->Add(address);
  // The setter keeps the count within the maximum, so one deletion restores it. A negative
  // maximum means no limit.
  if (maxHistoryEntries_ >= 0 && addressHistory_->Count() > maxHistoryEntries_) addressHistory_->Delete(0);
}

void TIdIPWatch::SetMaxHistoryEntries(std::int32_t value) {
  maxHistoryEntries_ = value;
  // A negative maximum means no limit: nothing is trimmed.
  if (value < 0) return;
  while (addressHistory_->Count() > value) addressHistory_->Delete(0);
}

void TIdIPWatch::WriteHistoryFile() {
  if (Designing() || !historyEnabled_) return;
  addressHistory_->SaveToFile(historyFilename_);
}
