#include "DBusMenuExporter.h"

#include <QAction>
#include <QActionEvent>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QTimer>
#include <QVariant>

#include <tuple>
#include <utility>

#include "DBusProperties.h"
#include "DBusStructure.h"

// The structures dbusmenu sends, as Qt's D-Bus layer marshals them.
struct DBusMenuItem {  // (ia{sv}): an item's id and properties
  int id = 0;
  QVariantMap properties;
  static auto Members(auto& self) { return std::tie(self.id, self.properties); }
};
struct DBusMenuItemKeys {  // (ias): an item's id and the names of properties it lost
  int id = 0;
  QStringList names;
  static auto Members(auto& self) { return std::tie(self.id, self.names); }
};
struct DBusMenuLayout {  // (ia{sv}av): an item with its children, each a variant of the same
  int id = 0;
  QVariantMap properties;
  QVariantList children;
  static auto Members(auto& self) { return std::tie(self.id, self.properties, self.children); }
};

Q_DECLARE_METATYPE(DBusMenuItem)
Q_DECLARE_METATYPE(DBusMenuItemKeys)
Q_DECLARE_METATYPE(DBusMenuLayout)

namespace qtui {

namespace {

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<QList<DBusMenuItem>>();
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    return true;
  }();
  (void)registered;
}

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

// The properties of one item that differ from dbusmenu's defaults (type "standard", enabled,
// visible), and always its label; the root says that its children form a submenu.
QVariantMap ItemProperties(QAction* action) {
  QVariantMap out;
  if (!action) {
    out.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return out;
  }
  if (action->isSeparator())
    out.insert(QStringLiteral("type"), QStringLiteral("separator"));
  else
    out.insert(QStringLiteral("label"), DBusMenuExporter::Label(action->text()));
  // Always sent, also when true: a host that greyed the item must hear that it is back.
  out.insert(QStringLiteral("enabled"), action->isEnabled());
  if (!action->isVisible()) out.insert(QStringLiteral("visible"), false);
  return out;
}

QVariantMap Filter(QVariantMap all, const QStringList& wanted) {
  if (wanted.isEmpty()) return all;
  QVariantMap out;
  for (auto it = all.cbegin(); it != all.cend(); ++it)
    if (wanted.contains(it.key())) out.insert(it.key(), it.value());
  return out;
}

QString Introspection() {
  return QStringLiteral(
      "<interface name=\"com.canonical.dbusmenu\">"
      "<property name=\"Version\" type=\"u\" access=\"read\"/>"
      "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
      "<property name=\"Status\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
      "<method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
      "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/>"
      "<arg type=\"(ia{sv}av)\" direction=\"out\"/></method>"
      "<method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/>"
      "<arg type=\"as\" direction=\"in\"/><arg type=\"a(ia{sv})\" direction=\"out\"/></method>"
      "<method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"out\"/></method>"
      "<method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
      "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
      "<method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/>"
      "<arg type=\"ai\" direction=\"out\"/></method>"
      "<method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/>"
      "<arg type=\"b\" direction=\"out\"/></method>"
      "<method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/>"
      "<arg type=\"ai\" direction=\"out\"/><arg type=\"ai\" direction=\"out\"/></method>"
      "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/><arg type=\"a(ias)\"/></signal>"
      "<signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>"
      "<signal name=\"ItemActivationRequested\"><arg type=\"i\"/><arg type=\"u\"/></signal>"
      "</interface>");
}

QList<int> IntList(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    QList<int> out;
    qvariant_cast<QDBusArgument>(value) >> out;
    return out;
  }
  return value.value<QList<int>>();
}

QStringList StringList(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) {
    QStringList out;
    qvariant_cast<QDBusArgument>(value) >> out;
    return out;
  }
  return value.toStringList();
}

}  // namespace

DBusMenuExporter::DBusMenuExporter(QMenu* menu) {
  RegisterTypes();
  SetMenu(menu);
}

DBusMenuExporter::~DBusMenuExporter() {
  if (exported_) connection_.unregisterObject(path_);
}

bool DBusMenuExporter::Export(QDBusConnection connection, const QString& path) {
  connection_ = std::move(connection);
  path_ = path;
  exported_ = connection_.registerVirtualObject(path_, this, QDBusConnection::SingleNode);
  return exported_;
}

void DBusMenuExporter::SetMenu(QMenu* menu) {
  if (menu_ == menu) return;
  if (menu_) menu_->removeEventFilter(this);
  menu_ = menu;
  if (menu_) {
    menu_->installEventFilter(this);
    for (QAction* action : menu_->actions()) Watch(action);
  }
  layoutChanged_ = true;
  Announce();
}

QString DBusMenuExporter::Label(const QString& qtText) {
  QString out;
  out.reserve(qtText.size());
  for (qsizetype i = 0; i < qtText.size(); ++i) {
    const QChar c = qtText.at(i);
    if (c == u'_') {
      out += QStringLiteral("__");
    } else if (c == u'&' && i + 1 < qtText.size()) {
      ++i;
      if (qtText.at(i) == u'&') {
        out += u'&';
      } else if (qtText.at(i) == u'_') {
        out += QStringLiteral("___");
      } else {
        out += u'_';
        out += qtText.at(i);
      }
    } else {
      out += c;
    }
  }
  return out;
}

int DBusMenuExporter::IdOf(QAction* action) {
  const auto it = ids_.find(action);
  if (it != ids_.end()) return it->second;
  const int id = nextId_++;
  ids_[action] = id;
  return id;
}

QAction* DBusMenuExporter::ActionOf(int id) const {
  if (!menu_ || id <= 0) return nullptr;
  for (QAction* action : menu_->actions()) {
    const auto it = ids_.find(action);
    if (it != ids_.end() && it->second == id) return action;
  }
  return nullptr;
}

void DBusMenuExporter::Watch(QAction* action) {
  if (ids_.count(action)) return;
  IdOf(action);
  QObject::connect(action, &QAction::changed, this, [this, action] { Changed(action); });
  QObject::connect(action, &QObject::destroyed, this, [this, action] {
    const auto it = ids_.find(action);
    if (it != ids_.end()) changed_.erase(it->second);
    ids_.erase(action);
    layoutChanged_ = true;
    Announce();
  });
}

bool DBusMenuExporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menu_ && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved)) {
    if (event->type() == QEvent::ActionAdded) Watch(static_cast<QActionEvent*>(event)->action());
    layoutChanged_ = true;
    Announce();
  }
  return false;
}

void DBusMenuExporter::Changed(QAction* action) {
  const auto it = ids_.find(action);
  if (it == ids_.end()) return;
  changed_[it->second] = action;
  Announce();
}

// Changes are gathered and announced once the program's handler has returned: a tick that
// rewrites both captions sends one pair of signals.
void DBusMenuExporter::Announce() {
  if (announcePending_) return;
  announcePending_ = true;
  QTimer::singleShot(0, this, [this] {
    announcePending_ = false;
    if (!exported_ || (changed_.empty() && !layoutChanged_)) {
      changed_.clear();
      layoutChanged_ = false;
      return;
    }
    ++revision_;
    if (!changed_.empty()) {
      QList<DBusMenuItem> items;
      for (const auto& [id, action] : changed_)
        items.append(
            {id, Filter(ItemProperties(action), {QStringLiteral("label"), QStringLiteral("enabled")})});
      const QList<DBusMenuItemKeys> removed;
      QDBusMessage signal = QDBusMessage::createSignal(path_, QString::fromLatin1(kInterface),
                                                       QStringLiteral("ItemsPropertiesUpdated"));
      signal << QVariant::fromValue(items) << QVariant::fromValue(removed);
      connection_.send(signal);
    }
    // Also the layout's revision: some hosts refresh an open menu only on this signal.
    QDBusMessage layout =
        QDBusMessage::createSignal(path_, QString::fromLatin1(kInterface), QStringLiteral("LayoutUpdated"));
    layout << revision_ << 0;
    connection_.send(layout);
    changed_.clear();
    layoutChanged_ = false;
  });
}

QString DBusMenuExporter::introspect(const QString&) const {
  return Introspection();
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString member = message.member();
  if (message.interface() == QLatin1String(kProperties)) {
    ReplyProperties(message);
    return true;
  }
  if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface)) return false;
  const QList<QVariant> args = message.arguments();
  if (member == QLatin1String("GetLayout")) {
    ReplyLayout(message);
  } else if (member == QLatin1String("GetGroupProperties")) {
    ReplyGroupProperties(message);
  } else if (member == QLatin1String("GetProperty") && args.size() == 2) {
    const int id = args[0].toInt();
    QAction* action = ActionOf(id);
    if (id != 0 && !action) {
      connection_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item")));
      return true;
    }
    const QVariantMap properties = ItemProperties(action);
    if (properties.contains(args[1].toString())) {
      connection_.send(
          message.createReply(QVariant::fromValue(QDBusVariant(properties.value(args[1].toString())))));
      return true;
    }
    connection_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
  } else if (member == QLatin1String("Event")) {
    ReplyEvent(message);
  } else if (member == QLatin1String("EventGroup") && args.size() == 1) {
    // a(isvu): each event as Event would take it.
    QList<int> errors;
    const QDBusArgument events = qvariant_cast<QDBusArgument>(args[0]);
    events.beginArray();
    while (!events.atEnd()) {
      int id = 0;
      QString type;
      QDBusVariant data;
      uint timestamp = 0;
      events.beginStructure();
      events >> id >> type >> data >> timestamp;
      events.endStructure();
      QAction* action = ActionOf(id);
      if (!action)
        errors << id;
      else if (type == QLatin1String("clicked") && action->isEnabled())
        QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
    }
    events.endArray();
    connection_.send(message.createReply(QVariant::fromValue(errors)));
  } else if (member == QLatin1String("AboutToShow")) {
    // The items are kept current all the time: nothing to update before the menu opens.
    connection_.send(message.createReply(false));
  } else if (member == QLatin1String("AboutToShowGroup")) {
    connection_.send(message.createReply(
        QList<QVariant>{QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())}));
  } else {
    return false;
  }
  return true;
}

void DBusMenuExporter::ReplyLayout(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const int parent = args.value(0).toInt();
  const int depth = args.value(1, -1).toInt();
  const QStringList wanted = StringList(args.value(2));
  if (parent != 0 && !ActionOf(parent)) {
    connection_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item")));
    return;
  }
  QAction* node = parent == 0 ? nullptr : ActionOf(parent);
  DBusMenuLayout layout{parent, Filter(ItemProperties(node), wanted), {}};
  if (parent == 0 && depth != 0 && menu_) {
    for (QAction* action : menu_->actions()) {
      const DBusMenuLayout child{IdOf(action), Filter(ItemProperties(action), wanted), {}};
      layout.children.append(QVariant::fromValue(child));
    }
  }
  connection_.send(message.createReply(QList<QVariant>{revision_, QVariant::fromValue(layout)}));
}

void DBusMenuExporter::ReplyGroupProperties(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  QList<int> ids = IntList(args.value(0));
  const QStringList wanted = StringList(args.value(1));
  if (ids.isEmpty()) {
    // No ids: every item.
    ids << 0;
    if (menu_)
      for (QAction* action : menu_->actions()) ids << IdOf(action);
  }
  QList<DBusMenuItem> items;
  for (const int id : ids) {
    QAction* action = ActionOf(id);
    if (id != 0 && !action) continue;
    items.append({id, Filter(ItemProperties(action), wanted)});
  }
  connection_.send(message.createReply(QVariant::fromValue(items)));
}

void DBusMenuExporter::ReplyEvent(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  QAction* action = ActionOf(args.value(0).toInt());
  if (!action) {
    connection_.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item")));
    return;
  }
  // The reply goes first; the choice runs from the event loop, since what it does (an error box,
  // the end of the program) may take long or never give the reply a chance.
  connection_.send(message.createReply());
  if (args.value(1).toString() == QLatin1String("clicked") && action->isEnabled())
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

void DBusMenuExporter::ReplyProperties(const QDBusMessage& message) {
  ReplyReadOnlyProperties(connection_, message, {"Version", "TextDirection", "Status", "IconThemePath"},
                          [](const QString& name) -> QVariant {
                            if (name == QLatin1String("Version")) return 3u;
                            if (name == QLatin1String("TextDirection")) return QStringLiteral("ltr");
                            if (name == QLatin1String("Status")) return QStringLiteral("normal");
                            if (name == QLatin1String("IconThemePath")) return QStringList();
                            return {};
                          });
}

}  // namespace qtui
