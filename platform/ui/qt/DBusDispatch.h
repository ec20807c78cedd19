// The front door of an object we export on the bus: every call is checked against the object's
// table of methods before anything reads its arguments. A client of the user's session may send
// any message at all, and Qt's readers assume the types they are asked for; so an argument is read
// only once the call's signature is known to be the method's own.
//
// The answers follow the D-Bus protocol: an interface the object does not have gets UnknownInterface,
// a member of none of its interfaces UnknownMethod, a call whose signature is not the method's
// InvalidArgs with the expected signature in its message. The read-only properties of the object's
// own interface are answered here too (org.freedesktop.DBus.Properties).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace qtui {

class DBusDispatch {
 public:
  // Runs with the call's arguments known to have the method's signature.
  using Handler = std::function<void(QDBusConnection& connection, const QDBusMessage& message)>;
  using PropertyValue = std::function<QVariant()>;

  // The object's own interface, for the properties and for messages that name none.
  DBusDispatch(QString path, QString interface);
  DBusDispatch(const DBusDispatch&) = delete;
  DBusDispatch& operator=(const DBusDispatch&) = delete;

  // `signature` is the whole of the method's arguments ("" for none).
  void AddMethod(const QString& member, const QString& signature, Handler handler);
  void AddProperty(const QString& name, PropertyValue value);
  // The object's introspection data (its own interface): Introspect answers with it.
  void SetIntrospection(QString xml) { introspection_ = std::move(xml); }
  // Where the object is, for the error messages.
  void SetPath(QString path) { path_ = std::move(path); }

  // Answers the message, or runs the handler of the method it calls; false for what is no method
  // call (signals and replies are left to Qt).
  bool Dispatch(QDBusConnection connection, const QDBusMessage& message) const;

  // Sends an InvalidArgs error for a call whose arguments have the right types but name something
  // the object does not have (an unknown menu item, say).
  static void RefuseArguments(QDBusConnection& connection, const QDBusMessage& message, const QString& why);

  QString Introspection() const;

 private:
  struct Method {
    QString interface;
    QString member;
    QString signature;
    Handler handler;
  };
  struct Property {
    QString name;
    PropertyValue value;
  };

  const Method* FindMethod(const QString& interface, const QString& member) const;
  const Property* FindProperty(const QString& name) const;
  bool OwnInterface(QDBusConnection& connection, const QDBusMessage& message, const QString& name) const;
  void Get(QDBusConnection& connection, const QDBusMessage& message) const;
  void GetAll(QDBusConnection& connection, const QDBusMessage& message) const;
  void Set(QDBusConnection& connection, const QDBusMessage& message) const;

  QString path_;
  QString interface_;
  QString introspection_;
  std::vector<Method> methods_;
  std::vector<Property> properties_;
};

}  // namespace qtui
