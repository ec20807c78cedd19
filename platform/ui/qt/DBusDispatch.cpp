#include "DBusDispatch.h"

#include <QDBusVariant>
#include <QVariantMap>

namespace qtui {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");

const char* const kStandardInterfaces =
    "<interface name=\"org.freedesktop.DBus.Introspectable\">"
    "<method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>"
    "</interface>"
    "<interface name=\"org.freedesktop.DBus.Properties\">"
    "<method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"out\"/></method>"
    "<method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>"
    "<method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"property_name\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"value\" type=\"v\" direction=\"in\"/></method>"
    "<signal name=\"PropertiesChanged\"><arg name=\"interface_name\" type=\"s\"/>"
    "<arg name=\"changed_properties\" type=\"a{sv}\"/>"
    "<arg name=\"invalidated_properties\" type=\"as\"/></signal>"
    "</interface>";

}  // namespace

DBusDispatch::DBusDispatch(QString path, QString interface)
    : path_(std::move(path)), interface_(std::move(interface)) {
  methods_.push_back({kIntrospectable, QStringLiteral("Introspect"), QString(),
                      [this](QDBusConnection& connection, const QDBusMessage& message) {
                        connection.send(message.createReply(Introspection()));
                      }});
  methods_.push_back(
      {kProperties, QStringLiteral("Get"), QStringLiteral("ss"),
       [this](QDBusConnection& connection, const QDBusMessage& message) { Get(connection, message); }});
  methods_.push_back(
      {kProperties, QStringLiteral("GetAll"), QStringLiteral("s"),
       [this](QDBusConnection& connection, const QDBusMessage& message) { GetAll(connection, message); }});
  methods_.push_back(
      {kProperties, QStringLiteral("Set"), QStringLiteral("ssv"),
       [this](QDBusConnection& connection, const QDBusMessage& message) { Set(connection, message); }});
}

void DBusDispatch::AddMethod(const QString& member, const QString& signature, Handler handler) {
  methods_.push_back({interface_, member, signature, std::move(handler)});
}

void DBusDispatch::AddProperty(const QString& name, PropertyValue value) {
  properties_.push_back({name, std::move(value)});
}

QString DBusDispatch::Introspection() const {
  return QStringLiteral(
             "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
             "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>") +
         QString::fromLatin1(kStandardInterfaces) + introspection_ + QStringLiteral("</node>\n");
}

const DBusDispatch::Method* DBusDispatch::FindMethod(const QString& interface, const QString& member) const {
  // A call that names no interface goes to the first method of that name, the object's own first.
  const Method* found = nullptr;
  for (const Method& method : methods_) {
    if (method.member != member) continue;
    if (interface.isEmpty() ? (!found || method.interface == interface_) : method.interface == interface)
      found = &method;
  }
  return found;
}

bool DBusDispatch::Dispatch(QDBusConnection connection, const QDBusMessage& message) const {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString interface = message.interface();
  if (!interface.isEmpty() && interface != interface_ && interface != kProperties &&
      interface != kIntrospectable) {
    connection.send(message.createErrorReply(
        QDBusError::UnknownInterface,
        QStringLiteral("No such interface '%1' at object path '%2'").arg(interface, path_)));
    return true;
  }
  const Method* method = FindMethod(interface, message.member());
  if (!method) {
    connection.send(message.createErrorReply(
        QDBusError::UnknownMethod,
        QStringLiteral("No such method '%1' in interface '%2' at object path '%3'")
            .arg(message.member(), interface.isEmpty() ? interface_ : interface, path_)));
    return true;
  }
  if (message.signature() != method->signature) {
    connection.send(message.createErrorReply(
        QDBusError::InvalidArgs, QStringLiteral("Method '%1' takes the signature '%2', not '%3'")
                                     .arg(method->member, method->signature, message.signature())));
    return true;
  }
  method->handler(connection, message);
  return true;
}

void DBusDispatch::RefuseArguments(QDBusConnection& connection, const QDBusMessage& message,
                                   const QString& why) {
  connection.send(message.createErrorReply(QDBusError::InvalidArgs, why));
}

const DBusDispatch::Property* DBusDispatch::FindProperty(const QString& name) const {
  for (const Property& property : properties_)
    if (property.name == name) return &property;
  return nullptr;
}

// The properties are all the object's own interface's; an empty name stands for it.
bool DBusDispatch::OwnInterface(QDBusConnection& connection, const QDBusMessage& message,
                                const QString& name) const {
  if (name.isEmpty() || name == interface_) return true;
  connection.send(message.createErrorReply(
      QDBusError::UnknownInterface,
      QStringLiteral("No interface '%1' with properties at object path '%2'").arg(name, path_)));
  return false;
}

void DBusDispatch::Get(QDBusConnection& connection, const QDBusMessage& message) const {
  const QList<QVariant> args = message.arguments();
  if (!OwnInterface(connection, message, args[0].toString())) return;
  const QString name = args[1].toString();
  const Property* property = FindProperty(name);
  if (!property) {
    connection.send(message.createErrorReply(QDBusError::UnknownProperty,
                                             QStringLiteral("No such property '%1'").arg(name)));
    return;
  }
  connection.send(message.createReply(QVariant::fromValue(QDBusVariant(property->value()))));
}

void DBusDispatch::GetAll(QDBusConnection& connection, const QDBusMessage& message) const {
  if (!OwnInterface(connection, message, message.arguments()[0].toString())) return;
  QVariantMap all;
  for (const Property& property : properties_) all.insert(property.name, property.value());
  connection.send(message.createReply(QVariant::fromValue(all)));
}

void DBusDispatch::Set(QDBusConnection& connection, const QDBusMessage& message) const {
  const QList<QVariant> args = message.arguments();
  if (!OwnInterface(connection, message, args[0].toString())) return;
  const QString name = args[1].toString();
  if (!FindProperty(name)) {
    connection.send(message.createErrorReply(QDBusError::UnknownProperty,
                                             QStringLiteral("No such property '%1'").arg(name)));
    return;
  }
  connection.send(message.createErrorReply(QDBusError::PropertyReadOnly,
                                           QStringLiteral("Property '%1' is read-only").arg(name)));
}

}  // namespace qtui
