/*
 * Answers org.freedesktop.DBus.Properties calls for an object whose properties are all read-only:
 * Get asks the `value` callback for one name, GetAll for each listed name, and anything else gets
 * an error.
 */
#include "DBusProperties.h"

#include <QDBusVariant>
#include <QVariantMap>

namespace qtui {

void ReplyReadOnlyProperties(QDBusConnection& connection, const QDBusMessage& message,
                             std::initializer_list<const char*> names,
                             const std::function<QVariant(const QString&)>& value) {
  const QList<QVariant> args = message.arguments();
  // Get carries the interface and the property name; the interface is not checked, and a Get with
  // another argument count falls through to the read-only error.
  if (message.member() == QLatin1String("Get") && args.size() == 2) {
    const QVariant v = value(args[1].toString());
    // An invalid QVariant from `value` means the name is unknown.
    if (!v.isValid()) {
      connection.send(message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
      return;
    }
    // Wrapping in QDBusVariant makes the reply's type a variant.
    connection.send(message.createReply(QVariant::fromValue(QDBusVariant(v))));
  } else if (message.member() == QLatin1String("GetAll")) {
    QVariantMap all;
    for (const char* name : names) all.insert(QString::fromLatin1(name), value(QString::fromLatin1(name)));
    connection.send(message.createReply(QVariant::fromValue(all)));
  } else {
    connection.send(message.createErrorReply(QDBusError::PropertyReadOnly, QStringLiteral("read only")));
  }
}

}  // namespace qtui
