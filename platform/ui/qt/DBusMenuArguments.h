// The array arguments of dbusmenu's calls, read a piece at a time (their signatures are checked
// before): the property names a host asks for, a list of ids, the events of a group, and the ids a reply
// names as unknown.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace qtui {

// The property names a host asks for, as the set of those an item can have: a long list of names
// costs one pass over it, and none of its length in the reply.
class PropertyNames {
 public:
  PropertyNames() = default;
  explicit PropertyNames(const QStringList& names) {
    for (const QString& name : names) Add(name);
  }
  void Add(const QString& name) {
    any_ = true;
    for (std::size_t i = 0; i < std::size(kNames); ++i)
      if (name == QLatin1String(kNames[i])) mask_ |= 1u << i;
  }
  QVariantMap Filter(QVariantMap properties) const {
    if (!any_) return properties;  // no names: all of them
    QVariantMap out;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      const QString name = QString::fromLatin1(kNames[i]);
      if ((mask_ & (1u << i)) && properties.contains(name)) out.insert(name, properties.value(name));
    }
    return out;
  }

 private:
  static constexpr const char* kNames[] = {"type", "label", "enabled", "visible", "children-display"};
  bool any_ = false;
  unsigned mask_ = 0;
};

// At most this many ids a reply names as unknown: the rest of a flood of them is not repeated.
constexpr qsizetype kMaxErrorIds = 256;

// The array arguments of a call (their signature checked), read a piece at a time: Qt hands an
// array of strings over as a list and other arrays as a reader of the message.
class Names {
 public:
  explicit Names(const QVariant& value) : names_(value.toStringList()) {}
  bool Next(PropertyNames& wanted) {
    if (next_ >= names_.size()) return false;
    wanted.Add(names_.at(next_++));  // at(): the list stays shared with the call, uncopied
    return true;
  }

 private:
  QStringList names_;
  qsizetype next_ = 0;
};

// An array read from the message must be ended, also when it is not read to its end: Qt's reader
// of the enclosing arguments (and with it the whole message) lives until then.
class Ids {
 public:
  Ids(const Ids&) = delete;
  Ids& operator=(const Ids&) = delete;
  ~Ids() {
    if (onWire_) std::as_const(wire_).endArray();
  }
  explicit Ids(const QVariant& value) {
    if (value.canConvert<QDBusArgument>()) {
      wire_ = qvariant_cast<QDBusArgument>(value);
      wire_.beginArray();
      onWire_ = true;
    } else {
      list_ = value.value<QList<int>>();  // a call from within the process
    }
  }
  bool Next(int& id) {
    if (onWire_) {
      if (wire_.atEnd()) return false;
      wire_ >> id;
      return true;
    }
    if (next_ >= list_.size()) return false;
    id = list_[next_++];
    return true;
  }

 private:
  QDBusArgument wire_;
  bool onWire_ = false;
  QList<int> list_;
  qsizetype next_ = 0;
};

// Ids a reply names as unknown: each once, and no more than kMaxErrorIds.
class UnknownIds {
 public:
  void Add(int id) {
    if (ids_.size() < kMaxErrorIds && !ids_.contains(id)) ids_.append(id);
  }
  const QList<int>& Ids() const { return ids_; }

 private:
  QList<int> ids_;
};

// What the menu takes of an EventGroup's events (a(isvu)): whether there were any, whether any
// named the root or an item, the ids that named none (as UnknownIds keeps them), and the items
// clicked, each once, in the order first clicked. The events are read on the reading thread
// (ReadingThread.h): the reader is the call's own from its start, and none of the menu's objects
// is looked at; the items are the ids the menu had when the call came.
struct EventGroupSummary {
  bool any = false;
  bool anyKnown = false;
  UnknownIds unknown;
  std::vector<int> clicked;
};

class Events {
 public:
  // Begins the array (on the thread that has the call; Next may then run on another).
  Events(const QVariant& value, std::vector<int> items)
      : events_(qvariant_cast<QDBusArgument>(value)), items_(std::move(items)) {
    events_.beginArray();
  }
  Events(const Events&) = delete;
  Events& operator=(const Events&) = delete;
  ~Events() { std::as_const(events_).endArray(); }  // see Ids

  // Reads up to `count` events; false once there are no more.
  bool Next(int count) {
    const QDBusArgument& events = events_;
    for (int n = 0; n < count; ++n) {
      if (events.atEnd()) return false;
      // The event's data and time are of no use to the menu: ending the structure steps over
      // them unread (a variant may hold millions of values); the type is read only for an item.
      int id = 0;
      events.beginStructure();
      events >> id;
      summary_.any = true;
      const bool item = id != 0 && std::find(items_.begin(), items_.end(), id) != items_.end();
      if (id == 0 || item)
        summary_.anyKnown = true;
      else
        summary_.unknown.Add(id);
      QString type;
      if (item) events >> type;
      events.endStructure();
      if (item && type == QLatin1String("clicked") &&
          std::find(summary_.clicked.begin(), summary_.clicked.end(), id) == summary_.clicked.end())
        summary_.clicked.push_back(id);
    }
    return true;
  }
  EventGroupSummary Take() { return std::move(summary_); }

 private:
  QDBusArgument events_;
  std::vector<int> items_;
  EventGroupSummary summary_;
};

}  // namespace qtui
