// Records sent over D-Bus as structures: a record names its members once, in their order on the
// bus, with `static auto Members(auto& self) { return std::tie(self.a, self.b); }`, and these two
// operators marshal it for Qt's D-Bus layer (qDBusRegisterMetaType finds them by the record's
// type).
#pragma once

#include <QDBusArgument>

#include <tuple>

template <typename T>
concept DBusStructure = requires(T& record) {
  // The members, as a tuple of references in their order on the bus.
  T::Members(record);
};

template <DBusStructure T>
QDBusArgument& operator<<(QDBusArgument& arg, const T& record) {
  arg.beginStructure();
  std::apply([&arg](const auto&... member) { (arg << ... << member); }, T::Members(record));
  arg.endStructure();
  return arg;
}

template <DBusStructure T>
const QDBusArgument& operator>>(const QDBusArgument& arg, T& record) {
  arg.beginStructure();
  std::apply([&arg](auto&... member) { (arg >> ... >> member); }, T::Members(record));
  arg.endStructure();
  return arg;
}
