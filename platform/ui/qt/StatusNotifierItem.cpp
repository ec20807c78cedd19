#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>
#include <QtEndian>

#include <atomic>
#include <tuple>

#include "DBusMenuExporter.h"
#include "DBusProperties.h"
#include "DBusStructure.h"

// The structures of the item's properties, as Qt's D-Bus layer marshals them.
struct SniPixmap {  // (iiay): width, height, ARGB32 pixels in network byte order
  int width = 0;
  int height = 0;
  QByteArray bytes;
  static auto Members(auto& self) { return std::tie(self.width, self.height, self.bytes); }
};
struct SniToolTip {  // (sa(iiay)ss): icon name, icon pixmaps, title, text
  QString iconName;
  QList<SniPixmap> pixmaps;
  QString title;
  QString text;
  static auto Members(auto& self) { return std::tie(self.iconName, self.pixmaps, self.title, self.text); }
};

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace qtui {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr int kHostQueryMs = 1000;  // the panel answers at once; a hung one must not hang "OK" long

std::atomic<int> itemCount{0};

void RegisterTypes() {
  static const bool registered = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<QList<SniPixmap>>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)registered;
}

SniPixmap Pixmap(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  SniPixmap out{argb.width(), argb.height(), {}};
  out.bytes.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
  auto* to = reinterpret_cast<uchar*>(out.bytes.data());
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x, to += 4) qToBigEndian<quint32>(row[x], to);
  }
  return out;
}

// The picture at its own size and at the sizes panels draw most, so that no host has to scale up.
QList<SniPixmap> Pixmaps(const QImage& picture) {
  QList<SniPixmap> out;
  if (picture.isNull()) return out;
  for (const int size : {16, 22, 24}) {
    if (size < picture.width())
      out.append(Pixmap(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  }
  out.append(Pixmap(picture));
  return out;
}

QString Introspection() {
  return QStringLiteral(
      "<interface name=\"org.kde.StatusNotifierItem\">"
      "<property name=\"Category\" type=\"s\" access=\"read\"/>"
      "<property name=\"Id\" type=\"s\" access=\"read\"/>"
      "<property name=\"Title\" type=\"s\" access=\"read\"/>"
      "<property name=\"Status\" type=\"s\" access=\"read\"/>"
      "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
      "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
      "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
      "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
      "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
      "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
      "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
      "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
      "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
      "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
      "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
      "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
      "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
      "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
      "</interface>");
}

}  // namespace

bool StatusNotifierItem::HostPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value()) return false;
  QDBusMessage get =
      QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                                     QString::fromLatin1(kPropertiesInterface), QStringLiteral("Get"));
  get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, kHostQueryMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(Activated activated) : activated_(std::move(activated)) {
  RegisterTypes();
}

StatusNotifierItem::~StatusNotifierItem() {
  Withdraw();
}

void StatusNotifierItem::Withdraw() {
  activated_ = nullptr;
  started_ = false;
  watcher_.reset();
  menu_.reset();
  if (connectionName_.isEmpty()) return;
  connection_.unregisterObject(QString::fromLatin1(kItemPath));
  if (!service_.isEmpty()) connection_.unregisterService(service_);
  connection_ = QDBusConnection(QString());
  // The connection goes with its name: the host sees the item vanish at once.
  QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
}

bool StatusNotifierItem::Start(const QImage& picture, const QString& tip, QMenu* menu) {
  picture_ = picture;
  tip_ = tip;
  const int n = ++itemCount;
  connectionName_ = QStringLiteral("quorvel-tray-%1").arg(n);
  connection_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
  if (!connection_.isConnected()) return false;
  service_ =
      QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(n);
  if (!connection_.registerService(service_)) {
    service_.clear();
    return false;
  }
  menu_ = std::make_unique<DBusMenuExporter>(menu);
  if (!menu_->Export(connection_, QString::fromLatin1(kMenuPath))) return false;
  if (!connection_.registerVirtualObject(QString::fromLatin1(kItemPath), this, QDBusConnection::SingleNode))
    return false;
  watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kWatcherService), connection_,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& owner) {
                     // A new watcher (the panel restarted) knows nothing of us: register again.
                     if (!owner.isEmpty()) Register();
                   });
  started_ = true;
  Register();
  return true;
}

void StatusNotifierItem::Register() {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  connection_.call(call, QDBus::NoBlock);
  ++registrations_;
}

void StatusNotifierItem::SetPicture(const QImage& picture, const QString& tip) {
  const bool newIcon = picture != picture_;
  const bool newTip = tip != tip_;
  picture_ = picture;
  tip_ = tip;
  if (newIcon) Emit("NewIcon");
  if (newTip) Emit("NewToolTip");
}

void StatusNotifierItem::SetMenu(QMenu* menu) {
  if (menu_) menu_->SetMenu(menu);
}

void StatusNotifierItem::Emit(const char* signal) {
  if (!started_) return;
  connection_.send(QDBusMessage::createSignal(
      QString::fromLatin1(kItemPath), QString::fromLatin1(kItemInterface), QString::fromLatin1(signal)));
}

QString StatusNotifierItem::introspect(const QString&) const {
  return Introspection();
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  if (message.type() != QDBusMessage::MethodCallMessage) return false;
  if (message.interface() == QLatin1String(kPropertiesInterface)) {
    ReplyProperties(message);
    return true;
  }
  if (!message.interface().isEmpty() && message.interface() != QLatin1String(kItemInterface)) return false;
  const QString member = message.member();
  const QList<QVariant> args = message.arguments();
  const QPoint where(args.value(0).toInt(), args.value(1).toInt());
  Gesture gesture;
  if (member == QLatin1String("Activate")) {
    gesture = Gesture::Activate;
  } else if (member == QLatin1String("SecondaryActivate")) {
    gesture = Gesture::SecondaryActivate;
  } else if (member == QLatin1String("ContextMenu")) {
    gesture = Gesture::ContextMenu;
  } else if (member == QLatin1String("Scroll")) {
    connection_.send(message.createReply());  // the icon does nothing on the wheel
    return true;
  } else {
    return false;
  }
  // The host waits for the reply; what the press does (open the menu) comes after it.
  connection_.send(message.createReply());
  QMetaObject::invokeMethod(
      this,
      [this, gesture, where] {
        if (activated_) activated_(gesture, where);
      },
      Qt::QueuedConnection);
  return true;
}

void StatusNotifierItem::ReplyProperties(const QDBusMessage& message) {
  auto value = [this](const QString& name) -> QVariant {
    if (name == QLatin1String("Category")) return QStringLiteral("ApplicationStatus");
    if (name == QLatin1String("Id")) return QStringLiteral("quorvel");
    if (name == QLatin1String("Title")) return QStringLiteral("Quorvel");
    if (name == QLatin1String("Status")) return QStringLiteral("Active");
    if (name == QLatin1String("WindowId")) return 0;
    if (name == QLatin1String("IconPixmap")) return QVariant::fromValue(Pixmaps(picture_));
    if (name == QLatin1String("ToolTip")) {
      // An empty hint: no tooltip (an empty title and text are how an item says so).
      return QVariant::fromValue(SniToolTip{QString(), {}, tip_, QString()});
    }
    if (name == QLatin1String("ItemIsMenu")) return false;
    if (name == QLatin1String("Menu"))
      return QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kMenuPath)));
    if (name == QLatin1String("OverlayIconPixmap") || name == QLatin1String("AttentionIconPixmap"))
      return QVariant::fromValue(QList<SniPixmap>());
    if (name == QLatin1String("IconName") || name == QLatin1String("OverlayIconName") ||
        name == QLatin1String("AttentionIconName") || name == QLatin1String("AttentionMovieName") ||
        name == QLatin1String("IconThemePath"))
      return QString();
    return {};
  };
  ReplyReadOnlyProperties(connection_, message,
                          {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                           "OverlayIconName", "OverlayIconPixmap", "AttentionIconName", "AttentionIconPixmap",
                           "AttentionMovieName", "IconThemePath", "ToolTip", "ItemIsMenu", "Menu"},
                          value);
}

}  // namespace qtui
