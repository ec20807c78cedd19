// The IP watch component: the machine's current address and host name on demand, and an
// online/offline status with a history of the addresses in use when the machine went offline.
// The history is written to a file when the component is destroyed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "IdComponent.h"
#include "Object.h"
#include "StringList.h"

class TIdIPWatchThread;

class TIdIPWatch : public TIdComponent {
 public:
  explicit TIdIPWatch(TComponent* owner);
  // Records the address in use, stops background watching, writes the history file and frees the
  // history; a history file that cannot be written is reported on stderr, not thrown.
  ~TIdIPWatch() override;

  // A fresh lookup on every read: the first address of the machine's host name. Throws
  // EIdSocketError, or EStringListError when the host has no address. Changes no state.
  std::string CurrentAddress();

  // Background watching: while active, a watch thread sleeps in slices of at most 500 ms of each
  // WatchInterval and has this (the GUI) thread run UpdateStatus after every slice.
  bool Active() const { return active_; }
  void SetActive(bool value);
  std::uint32_t WatchInterval() const { return watchInterval_; }
  void SetWatchInterval(std::uint32_t value);

  // Whether the destructor writes the history file; the history in memory is kept either way.
  bool HistoryEnabled() const { return historyEnabled_; }
  void SetHistoryEnabled(bool value) { historyEnabled_ = value; }
  // Resolved against the current directory at the moment of writing.
  const std::string& HistoryFilename() const { return historyFilename_; }
  void SetHistoryFilename(std::string value) { historyFilename_ = std::move(value); }
  // The history holds at most this many entries; setting it drops the oldest ones beyond it.
  // A negative maximum means no limit.
  std::int32_t MaxHistoryEntries() const { return maxHistoryEntries_; }
  void SetMaxHistoryEntries(std::int32_t value);

  // Raised by UpdateStatus when Online flips, after the state has been updated.
  TNotifyEvent OnStatusChanged;

  // True exactly when the latest successful status check found a usable address.
  bool Online() const { return online_; }
  // The address that was in use when the machine last went offline.
  const std::string& PreviousAddress() const { return previousAddress_; }
  // Past addresses, oldest first.
  const TStringList& AddressHistory() const { return *addressHistory_; }
  // True while a CurrentAddress lookup is in progress.
  bool LookupBusy() const { return lookupBusy_; }

  // The status check, shaped as an event handler (the sender is ignored). Never throws: a failed
  // lookup changes nothing.
  void UpdateStatus(TObject* sender);
  // Appends a usable address to the history unless it equals the last entry.
  void RecordAddress(const std::string& address);
  // Saves the history to HistoryFilename; nothing in design mode or with the history disabled.
  void WriteHistoryFile();

 private:
  bool active_ = false;
  std::uint32_t watchInterval_ = 1000;
  bool historyEnabled_ = true;
  std::string historyFilename_ = "iphist.dat";
  std::int32_t maxHistoryEntries_ = 25;
  bool online_ = false;
  std::string previousAddress_;
  std::unique_ptr<TStringList> addressHistory_;
  std::string observedAddress_;
  bool lookupBusy_ = false;
  // The running watch thread; none while inactive.
  std::unique_ptr<TIdIPWatchThread> watchThread_;
};
