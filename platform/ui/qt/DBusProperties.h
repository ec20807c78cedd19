// The org.freedesktop.DBus.Properties side of an object whose properties are all read-only.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

namespace qtui {

// Answers Get (the value, or UnknownProperty for a name `value` gives nothing for), GetAll (every
// one of `names`) and refuses Set.
void ReplyReadOnlyProperties(QDBusConnection& connection, const QDBusMessage& message,
                             std::initializer_list<const char*> names,
                             const std::function<QVariant(const QString&)>& value);

}  // namespace qtui
