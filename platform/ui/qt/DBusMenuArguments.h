// The array arguments of dbusmenu's calls, read a piece at a time (their signatures are checked
// before): the property names a host asks for, a list of ids, and the ids a reply names as
// unknown.
#pragma once

#include <QDBusArgument>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <iterator>
#include <utility>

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

}  // namespace qtui
