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

#include <algorithm>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "DBusMenuArguments.h"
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

}  // namespace

DBusMenuExporter::DBusMenuExporter(QMenu* menu) : dispatch_(QString(), QString::fromLatin1(kInterface)) {
  RegisterTypes();
  AddMethods();
  SetMenu(menu);
}

DBusMenuExporter::~DBusMenuExporter() {
  if (exported_) connection_.unregisterObject(path_);
}

bool DBusMenuExporter::Export(QDBusConnection connection, const QString& path) {
  connection_ = std::move(connection);
  path_ = path;
  dispatch_.SetPath(path_);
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
      const PropertyNames wanted({QStringLiteral("label"), QStringLiteral("enabled")});
      for (const auto& [id, action] : changed_) items.append({id, wanted.Filter(ItemProperties(action))});
      const QList<DBusMenuItemKeys> removed;
      QDBusMessage signal = QDBusMessage::createSignal(path_, QString::fromLatin1(kInterface),
                                                       QStringLiteral("ItemsPropertiesUpdated"));
      signal << QVariant::fromValue(items) << QVariant::fromValue(removed);
      SendBounded(connection_, signal);
    }
    // Also the layout's revision: some hosts refresh an open menu only on this signal.
    QDBusMessage layout =
        QDBusMessage::createSignal(path_, QString::fromLatin1(kInterface), QStringLiteral("LayoutUpdated"));
    layout << revision_ << 0;
    SendBounded(connection_, layout);
    changed_.clear();
    layoutChanged_ = false;
  });
}

QString DBusMenuExporter::introspect(const QString&) const {
  return Introspection();
}

bool DBusMenuExporter::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  return dispatch_.Dispatch(connection_, message);
}

void DBusMenuExporter::AddMethods() {
  dispatch_.SetIntrospection(Introspection());
  auto method = [this](const char* name, const char* signature,
                       void (DBusMenuExporter::*reply)(const QDBusMessage&)) {
    dispatch_.AddMethod(
        QString::fromLatin1(name), QString::fromLatin1(signature),
        [this, reply](QDBusConnection&, const QDBusMessage& message) { (this->*reply)(message); });
  };
  method("GetLayout", "iias", &DBusMenuExporter::ReplyLayout);
  method("GetGroupProperties", "aias", &DBusMenuExporter::ReplyGroupProperties);
  method("GetProperty", "is", &DBusMenuExporter::ReplyProperty);
  method("Event", "isvu", &DBusMenuExporter::ReplyEvent);
  method("EventGroup", "a(isvu)", &DBusMenuExporter::ReplyEventGroup);
  method("AboutToShow", "i", &DBusMenuExporter::ReplyAboutToShow);
  method("AboutToShowGroup", "ai", &DBusMenuExporter::ReplyAboutToShowGroup);
  dispatch_.AddProperty(QStringLiteral("Version"), [] { return QVariant(3u); });
  dispatch_.AddProperty(QStringLiteral("TextDirection"), [] { return QVariant(QStringLiteral("ltr")); });
  dispatch_.AddProperty(QStringLiteral("Status"), [] { return QVariant(QStringLiteral("normal")); });
  dispatch_.AddProperty(QStringLiteral("IconThemePath"), [] { return QVariant(QStringList()); });
}

bool DBusMenuExporter::Known(int id) const {
  return id == 0 || ActionOf(id);
}

void DBusMenuExporter::NoSuchItem(const QDBusMessage& message, int id) {
  DBusDispatch::RefuseArguments(connection_, message, QStringLiteral("No menu item with the id %1").arg(id));
}

void DBusMenuExporter::ReplyLayout(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const int parent = args[0].toInt();
  const int depth = args[1].toInt();
  if (!Known(parent)) {
    NoSuchItem(message, parent);
    return;
  }
  auto names = std::make_shared<Names>(args[2]);
  auto wanted = std::make_shared<PropertyNames>();
  slices_.Run([this, message, parent, depth, names, wanted] {
    for (int n = 0; n < kSliceElements; ++n)
      if (!names->Next(*wanted)) {
        SendLayout(message, parent, depth, *wanted);
        return true;
      }
    return false;
  });
}

void DBusMenuExporter::SendLayout(const QDBusMessage& message, int parent, int depth,
                                  const PropertyNames& wanted) {
  if (!Known(parent)) {  // gone while the names were read
    NoSuchItem(message, parent);
    return;
  }
  QAction* node = parent == 0 ? nullptr : ActionOf(parent);
  DBusMenuLayout layout{parent, wanted.Filter(ItemProperties(node)), {}};
  // The items have no submenus: only the root has children.
  if (parent == 0 && depth != 0 && menu_) {
    for (QAction* action : menu_->actions()) {
      const DBusMenuLayout child{IdOf(action), wanted.Filter(ItemProperties(action)), {}};
      layout.children.append(QVariant::fromValue(child));
    }
  }
  SendBounded(connection_, message.createReply(QList<QVariant>{revision_, QVariant::fromValue(layout)}));
}

// One entry per item of the menu that was asked for, in the order first asked, however often and
// among however many others it was asked for.
void DBusMenuExporter::ReplyGroupProperties(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  struct State {
    explicit State(const QList<QVariant>& arguments) : ids(arguments[0]), names(arguments[1]) {}
    Ids ids;
    Names names;
    PropertyNames wanted;
    std::vector<int> order;
    bool any = false;
  };
  auto state = std::make_shared<State>(args);
  slices_.Run([this, message, state] {
    for (int n = 0; n < kSliceElements; ++n) {
      if (state->names.Next(state->wanted)) continue;
      int id = 0;
      if (!state->ids.Next(id)) {
        SendGroupProperties(message, state->any, state->order, state->wanted);
        return true;
      }
      state->any = true;
      if (Known(id) && std::find(state->order.begin(), state->order.end(), id) == state->order.end())
        state->order.push_back(id);
    }
    return false;
  });
}

void DBusMenuExporter::SendGroupProperties(const QDBusMessage& message, bool anyId, std::vector<int> order,
                                           const PropertyNames& wanted) {
  if (!anyId) {  // no ids: every item (ids none of which is known: none)
    order.push_back(0);
    if (menu_)
      for (QAction* action : menu_->actions()) order.push_back(IdOf(action));
  }
  QList<DBusMenuItem> items;
  for (const int id : order)
    if (Known(id)) items.append({id, wanted.Filter(ItemProperties(id == 0 ? nullptr : ActionOf(id)))});
  SendBounded(connection_, message.createReply(QVariant::fromValue(items)));
}

void DBusMenuExporter::ReplyProperty(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const int id = args[0].toInt();
  if (!Known(id)) {
    NoSuchItem(message, id);
    return;
  }
  const QString name = args[1].toString();
  const QVariantMap properties = ItemProperties(id == 0 ? nullptr : ActionOf(id));
  if (name.size() > DBusDispatch::kMaxNameChars || !properties.contains(name)) {
    DBusDispatch::RefuseArguments(
        connection_, message,
        QStringLiteral("Menu item %1 has no property '%2'").arg(id).arg(DBusDispatch::Echo(name)));
    return;
  }
  SendBounded(connection_, message.createReply(QVariant::fromValue(QDBusVariant(properties.value(name)))));
}

// An event on the root ("opened", "closed" as the host shows and hides the menu) is taken and does
// nothing; "clicked" on an enabled item chooses it.
void DBusMenuExporter::ReplyEvent(const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const int id = args[0].toInt();
  if (!Known(id)) {
    NoSuchItem(message, id);
    return;
  }
  // The reply goes first; the choice runs from the event loop, since what it does (an error box,
  // the end of the program) may take long or never give the reply a chance.
  SendBounded(connection_, message.createReply());
  if (id != 0 && args[1].toString() == QLatin1String("clicked")) Choose(ActionOf(id));
}

void DBusMenuExporter::Choose(QAction* action) {
  if (action && action->isEnabled())
    QMetaObject::invokeMethod(action, &QAction::trigger, Qt::QueuedConnection);
}

// Each event as Event takes it; an item clicked several times in one group is chosen once. When
// none of the ids is known the call fails, as the menu protocol asks. The events are read on the
// reading thread: an event's type is decoded as it is read, and a client may send one of 60 MB.
void DBusMenuExporter::ReplyEventGroup(const QDBusMessage& message) {
  // The ids an event may name: the menu's items as they are now (an id is never given again).
  std::vector<int> items;
  if (menu_)
    for (QAction* action : menu_->actions()) {
      const auto it = ids_.find(action);
      if (it != ids_.end()) items.push_back(it->second);
    }
  auto events = std::make_shared<Events>(message.arguments()[0], std::move(items));
  auto summary = std::make_shared<EventGroupSummary>();
  auto read = [events, summary] {
    if (events->Next(kSliceElements)) return false;
    *summary = events->Take();
    return true;
  };
  calls_.Read(connection_, message, std::move(read),
              [this, message, summary] { FinishEventGroup(message, *summary); });
}

void DBusMenuExporter::FinishEventGroup(const QDBusMessage& message, const EventGroupSummary& summary) {
  if (summary.any && !summary.anyKnown) {
    DBusDispatch::RefuseArguments(connection_, message,
                                  QStringLiteral("None of the events names a menu item"));
    return;
  }
  SendBounded(connection_, message.createReply(QVariant::fromValue(summary.unknown.Ids())));
  for (const int id : summary.clicked) Choose(ActionOf(id));
}

// The items are kept current all the time: nothing to update before the menu opens.
void DBusMenuExporter::ReplyAboutToShow(const QDBusMessage& message) {
  const int id = message.arguments()[0].toInt();
  if (!Known(id)) {
    NoSuchItem(message, id);
    return;
  }
  SendBounded(connection_, message.createReply(false));
}

void DBusMenuExporter::ReplyAboutToShowGroup(const QDBusMessage& message) {
  auto ids = std::make_shared<Ids>(message.arguments()[0]);
  auto unknown = std::make_shared<UnknownIds>();
  slices_.Run([this, message, ids, unknown] {
    for (int n = 0; n < kSliceElements; ++n) {
      int id = 0;
      if (!ids->Next(id)) {
        SendBounded(connection_, message.createReply(QList<QVariant>{QVariant::fromValue(QList<int>()),
                                                                     QVariant::fromValue(unknown->Ids())}));
        return true;
      }
      if (!Known(id)) unknown->Add(id);
    }
    return false;
  });
}

}  // namespace qtui
