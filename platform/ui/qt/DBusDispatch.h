// The front door of an object we export on the bus: every call is checked against the object's
// table of methods before anything reads its arguments. A client of the user's session may send
// any message at all, and Qt's readers assume the types they are asked for; so an argument is read
// only once the call's signature is known to be the method's own.
//
// The answers follow the D-Bus protocol: an interface the object does not have gets UnknownInterface,
// a member of none of its interfaces UnknownMethod, a call whose signature is not the method's
// InvalidArgs with the expected signature in its message. The read-only properties of the object's
// own interface are answered here too (org.freedesktop.DBus.Properties); the standard interfaces
// it has besides (Properties, Introspectable, Peer) have none.
//
// A client may send names of any length: a name no D-Bus name can be (over 255 characters, or of
// characters a name cannot have) is refused without being compared, and what an error repeats of
// a client's text is cut short. Replies go out through SendBounded (DBusLimits.h); the properties
// that make a reply large are paid for from the asking client's budget.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

#include "DBusLimits.h"

namespace qtui {

class DBusDispatch {
 public:
  // Runs with the call's arguments known to have the method's signature.
  using Handler = std::function<void(QDBusConnection& connection, const QDBusMessage& message)>;
  using PropertyValue = std::function<QVariant()>;
  // About how many bytes the property's value takes in a reply, for one that can take many.
  using PropertySize = std::function<double()>;
  // The most of a client's text an error message repeats.
  static constexpr qsizetype kEchoChars = 64;
  // The longest name D-Bus allows (interfaces, members, bus names).
  static constexpr qsizetype kMaxNameChars = 255;

  // The object's own interface, for the properties and for messages that name none.
  DBusDispatch(QString path, QString interface);
  DBusDispatch(const DBusDispatch&) = delete;
  DBusDispatch& operator=(const DBusDispatch&) = delete;

  // `signature` is the whole of the method's arguments ("" for none).
  void AddMethod(const QString& member, const QString& signature, Handler handler);
  void AddProperty(const QString& name, PropertyValue value, PropertySize size = nullptr);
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

  // A client's text as an error message repeats it: its first kEchoChars characters.
  static QString Echo(const QString& text);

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
    PropertySize size;
  };

  void Answer(QDBusConnection& connection, const QDBusMessage& message) const;
  const Method* FindMethod(const QString& interface, const QString& member) const;
  const Property* FindProperty(const QString& name) const;
  enum class Owner { Own, Standard, Refused };
  Owner OwnerOf(QDBusConnection& connection, const QDBusMessage& message, const QString& name) const;
  // The property a Get or Set (interface, name) names, or nullptr once the call has its error.
  const Property* NamedProperty(QDBusConnection& connection, const QDBusMessage& message) const;
  void Get(QDBusConnection& connection, const QDBusMessage& message) const;
  void GetAll(QDBusConnection& connection, const QDBusMessage& message) const;
  void Set(QDBusConnection& connection, const QDBusMessage& message) const;
  bool Afford(QDBusConnection& connection, const QDBusMessage& message, double bytes) const;

  QString path_;
  QString interface_;
  QString introspection_;
  std::vector<Method> methods_;
  std::vector<Property> properties_;
  mutable ReplyBudget budget_;
};

}  // namespace qtui
