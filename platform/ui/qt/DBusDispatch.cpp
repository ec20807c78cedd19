/*
 * Answers D-Bus method calls for one object path. Dispatch takes method calls only, and Answer
 * checks the interface, finds the method in methods_ and demands the exact signature before
 * calling its handler. The constructor registers Introspectable.Introspect and Properties Get,
 * GetAll and Set ahead of the object's own methods from AddMethod. Properties from AddProperty are
 * read through their value callbacks and, where a size callback is given, priced against a
 * per-sender budget before any reply. Every reply, error or not, goes out through SendBounded, and
 * names echoed back in errors are shortened by Echo.
 */
#include "DBusDispatch.h"

#include <QDBusVariant>
#include <QVariantMap>

namespace qtui {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kIntrospectable = QStringLiteral("org.freedesktop.DBus.Introspectable");
const QString kPeer = QStringLiteral("org.freedesktop.DBus.Peer");  // answered by libdbus itself
// What a reply costs besides its values, for the budget.
constexpr double kReplyBytes = 256;

// An interface name as D-Bus allows it: elements of letters, digits and "_" (none starting with a
// digit) joined by ".", at most 255 characters. Looked at only up to that length.
bool InterfaceName(const QString& name) {
  // The length cap comes first, so an overlong name is refused without a scan.
  if (name.size() > DBusDispatch::kMaxNameChars) return false;
  int elements = 0;
  bool start = true;
  for (const QChar c : name) {
    if (c == u'.') {
      if (start) return false;
      start = true;
      continue;
    }
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    if (!letter && !(c >= u'0' && c <= u'9' && !start)) return false;
    if (start) ++elements;
    start = false;
  }
  // Examples: "a.b" has two elements and passes; "a." ends with start still set, "a..b" meets a
  // dot while start is set, "1a.b" starts with a digit, and "a" has one element, so all four fail.
  return elements >= 2 && !start;
}

// A member (property) name: letters, digits and "_", not starting with a digit, at most 255.
bool MemberName(const QString& name) {
  // An empty name, "9x" or anything over the cap is refused before the character scan.
  if (name.isEmpty() || name.size() > DBusDispatch::kMaxNameChars || name[0].isDigit()) return false;
  for (const QChar c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
      return false;
  return true;
}

// The standard part of the introspection lists Introspectable and Properties; Peer is not listed
// here.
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
  // The handlers capture this, so they always act on the object that built them. Introspect's
  // empty signature means it takes no arguments, since Answer compares signatures exactly.
  methods_.push_back({kIntrospectable, QStringLiteral("Introspect"), QString(),
                      [this](QDBusConnection& connection, const QDBusMessage& message) {
                        SendBounded(connection, message.createReply(Introspection()));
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
  // Own methods come after the standard ones in methods_; FindMethod still prefers them for a call
  // that names no interface.
  methods_.push_back({interface_, member, signature, std::move(handler)});
}

void DBusDispatch::AddProperty(const QString& name, PropertyValue value, PropertySize size) {
  properties_.push_back({name, std::move(value), std::move(size)});
}

QString DBusDispatch::Echo(const QString& text) {
  // Longer text is cut to its first kEchoChars characters and ends with an ellipsis.
  return text.size() <= kEchoChars ? text : text.left(kEchoChars) + QStringLiteral("…");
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
    // Example: an own method "Get" added, and a call of "Get" with no interface: Properties.Get is
    // found first, and the own Get then replaces it. With a named interface, the last method
    // matching both names wins.
    if (interface.isEmpty() ? (!found || method.interface == interface_) : method.interface == interface)
      found = &method;
  }
  return found;
}

bool DBusDispatch::Dispatch(QDBusConnection connection, const QDBusMessage& message) const {
  // Signals, replies and errors give false and get no answer.
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  Answer(connection, message);
  // A call of millions of names is freed off the GUI thread, whatever its answer was.
  if (Large(message)) DisposeLater(message.arguments());
  return true;
}

void DBusDispatch::Answer(QDBusConnection& connection, const QDBusMessage& message) const {
  const QString interface = message.interface();
  // The interface is checked before the method lookup, so a call naming an unknown interface gets
  // UnknownInterface even when a method of that name exists; an empty interface passes.
  if (!interface.isEmpty() && interface != interface_ && interface != kProperties &&
      interface != kIntrospectable) {
    SendBounded(connection,
                message.createErrorReply(
                    QDBusError::UnknownInterface,
                    QStringLiteral("No such interface '%1' at object path '%2'").arg(interface, path_)));
    return;
  }
  const Method* method = FindMethod(interface, message.member());
  if (!method) {
    SendBounded(connection,
                message.createErrorReply(
                    QDBusError::UnknownMethod,
                    QStringLiteral("No such method '%1' in interface '%2' at object path '%3'")
                        .arg(message.member(), interface.isEmpty() ? interface_ : interface, path_)));
    return;
  }
  // The comparison is exact: "sv" sent to Get, which takes "ss", is refused. This check is what
  // lets Get, GetAll and Set index their arguments without looking at their count.
  if (message.signature() != method->signature) {
    SendBounded(connection,
                message.createErrorReply(QDBusError::InvalidArgs,
                                         QStringLiteral("Method '%1' takes the signature '%2', not '%3'")
                                             .arg(method->member, method->signature, message.signature())));
    return;
  }
  method->handler(connection, message);
}

void DBusDispatch::RefuseArguments(QDBusConnection& connection, const QDBusMessage& message,
                                   const QString& why) {
  SendBounded(connection, message.createErrorReply(QDBusError::InvalidArgs, why));
}

const DBusDispatch::Property* DBusDispatch::FindProperty(const QString& name) const {
  for (const Property& property : properties_)
    if (property.name == name) return &property;
  return nullptr;
}

// The properties are all the object's own interface's (an empty name stands for it); the standard
// interfaces have none. Any other name gets its error here.
DBusDispatch::Owner DBusDispatch::OwnerOf(QDBusConnection& connection, const QDBusMessage& message,
                                          const QString& name) const {
  // An empty interface name stands for the object's own interface.
  if (name.isEmpty() || name == interface_) return Owner::Own;
  // Peer counts as standard even though methods_ holds none of its methods, so asking it for
  // properties gives an empty GetAll rather than an error.
  if (name == kProperties || name == kIntrospectable || name == kPeer) return Owner::Standard;
  SendBounded(
      connection,
      message.createErrorReply(
          QDBusError::UnknownInterface,
          InterfaceName(name)
              ? QStringLiteral("No interface '%1' with properties at object path '%2'").arg(name, path_)
              : QStringLiteral("'%1' is no interface name").arg(Echo(name))));
  return Owner::Refused;
}

bool DBusDispatch::Afford(QDBusConnection& connection, const QDBusMessage& message, double bytes) const {
  // The cost is charged to budget_ under the sender's name. When Take refuses, LimitsExceeded is
  // sent and the caller must send nothing more.
  if (budget_.Take(message.service(), bytes)) return true;
  SendBounded(connection,
              message.createErrorReply(QDBusError::LimitsExceeded,
                                       QStringLiteral("Too many large replies; ask again later")));
  return false;
}

const DBusDispatch::Property* DBusDispatch::NamedProperty(QDBusConnection& connection,
                                                          const QDBusMessage& message) const {
  const QList<QVariant> args = message.arguments();
  // Indexing 0 and 1 relies on Answer having matched the "ss" or "ssv" signature.
  const QString interface = args[0].toString();
  const QString name = args[1].toString();
  const Owner owner = OwnerOf(connection, message, interface);
  if (owner == Owner::Refused) return nullptr;
  // Properties of standard interfaces and malformed names never reach FindProperty; both end in
  // UnknownProperty.
  const Property* property = owner == Owner::Own && MemberName(name) ? FindProperty(name) : nullptr;
  if (!property)
    SendBounded(connection,
                message.createErrorReply(QDBusError::UnknownProperty,
                                         QStringLiteral("No such property '%1'").arg(Echo(name))));
  return property;
}

void DBusDispatch::Get(QDBusConnection& connection, const QDBusMessage& message) const {
  const Property* property = NamedProperty(connection, message);
  if (!property) return;
  // The size callback is optional: a property whose size returns 1000 costs 1256 bytes, and one
  // without a size callback costs 256.
  if (!Afford(connection, message, kReplyBytes + (property->size ? property->size() : 0))) return;
  SendBounded(connection, message.createReply(QVariant::fromValue(QDBusVariant(property->value()))));
}

void DBusDispatch::GetAll(QDBusConnection& connection, const QDBusMessage& message) const {
  const QString interface = message.arguments()[0].toString();
  const Owner owner = OwnerOf(connection, message, interface);
  if (owner == Owner::Refused) return;
  QVariantMap all;
  if (owner == Owner::Own) {
    // The whole reply is priced before any value is read, so a refused call reads no property:
    // three properties of 100 bytes each cost 556.
    double bytes = kReplyBytes;
    for (const Property& property : properties_) bytes += property.size ? property.size() : 0;
    if (!Afford(connection, message, bytes)) return;
    for (const Property& property : properties_) all.insert(property.name, property.value());
  }
  // For a standard interface the reply is an empty map and nothing is charged.
  SendBounded(connection, message.createReply(QVariant::fromValue(all)));
}

void DBusDispatch::Set(QDBusConnection& connection, const QDBusMessage& message) const {
  const Property* property = NamedProperty(connection, message);
  if (!property) return;
  // Every property is read-only: after the name checks, Set always refuses and never reads the
  // value it was sent. An unknown name gets UnknownProperty instead.
  SendBounded(connection,
              message.createErrorReply(QDBusError::PropertyReadOnly,
                                       QStringLiteral("Property '%1' is read-only").arg(property->name)));
}

}  // namespace qtui
