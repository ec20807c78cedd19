#include "StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <tuple>

#include "DBusMenuExporter.h"
#include "DBusStructure.h"
#include "QtShell.h"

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
constexpr const char* kIconName = "quorvel";
constexpr int kHostQueryMs = 1000;  // the panel answers at once; a hung one must not hang "OK" long
// A registration the watcher kept this long counts as kept: a later drop starts the retries anew.
constexpr int kKeptMs = 10000;
constexpr int kConnectionCheckMs = 1000;
constexpr qsizetype kMaxListed = 1 << 14;  // items a watcher's list may name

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

// The picture at the sizes panels draw, up to 128 px for panels at twice the scale and more, so
// that no host has to scale up. Whole multiples repeat each pixel (the picture stays crisp, as the
// installed icons are drawn); a size the picture is drawn for takes that drawing, other smaller
// sizes are smoothed.
QList<SniPixmap> Pixmaps(const QImage& picture, const QList<QImage>& drawings) {
  QList<SniPixmap> out;
  if (picture.isNull() || picture.width() <= 0) return out;
  const int own = picture.width();
  for (const int size : {16, 22, 24, 32, 48, 64, 128}) {
    if (size == own) continue;
    const auto drawn = std::find_if(drawings.begin(), drawings.end(), [size](const QImage& d) {
      return d.width() == size && d.height() == size;
    });
    if (drawn != drawings.end()) {
      out.append(Pixmap(*drawn));
      continue;
    }
    const Qt::TransformationMode mode =
        size > own && size % own == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    out.append(Pixmap(picture.scaled(size, size, Qt::KeepAspectRatio, mode)));
  }
  out.append(Pixmap(picture));
  return out;
}

// "quorvel" when the hicolor theme has the program's icon (the package installs it), so hosts can
// draw it from the theme at whatever size they need; the pixmaps stay for those that cannot.
QString InstalledIconName() {
  const QString file = QString::fromLatin1(kIconName);
  for (const QString& base :
       QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons/hicolor"),
                                 QStandardPaths::LocateDirectory)) {
    const QDir theme(base);
    if (QFileInfo::exists(theme.filePath(QStringLiteral("scalable/apps/%1.svg").arg(file)))) return file;
    for (const char* size : {"128x128", "64x64", "48x48", "32x32", "22x22", "16x16"})
      if (QFileInfo::exists(theme.filePath(QStringLiteral("%1/apps/%2.png").arg(QLatin1String(size), file))))
        return file;
  }
  return {};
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

// True while Qt itself is going down under the program: the display went away (Qt ends the
// process from inside its loop and the exit handlers run) or the application object is gone.
// Qt's D-Bus side may be torn down already then; a call on it can crash.
bool TearingDown() {
  return !QCoreApplication::instance() || DisplayGone();
}

// The call that reads one of the watcher's properties.
QDBusMessage WatcherProperty(const char* name) {
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(StatusNotifierItem::kWatcherService), QString::fromLatin1(kWatcherPath),
      QString::fromLatin1(kPropertiesInterface), QStringLiteral("Get"));
  get << QString::fromLatin1(StatusNotifierItem::kWatcherService) << QString::fromLatin1(name);
  return get;
}

// A connection of our own to the session bus, under `name`. The session's address may name the
// bus it had when the session began (guid=, as dbus-launch writes it): once that bus has been
// restarted at the same address, the bus there has another guid and libdbus refuses it. The
// session's bus is then the one at that address, whatever its guid, as for every program started
// after the restart.
QDBusConnection ConnectSessionBus(const QString& name) {
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
  if (bus.isConnected()) return bus;
  const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
  const QString withoutGuid = StatusNotifierItem::AddressWithoutGuid(address);
  if (withoutGuid == address) return bus;
  QDBusConnection::disconnectFromBus(name);
  return QDBusConnection::connectToBus(withoutGuid, name);
}

}  // namespace

QString StatusNotifierItem::AddressWithoutGuid(const QString& address) {
  // An address is a list of "transport:key=value,key=value" entries separated by ";".
  QStringList entries = address.split(QLatin1Char(';'));
  for (QString& entry : entries) {
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    QStringList keys = entry.mid(colon + 1).split(QLatin1Char(','));
    keys.removeIf([](const QString& pair) { return pair.startsWith(QLatin1String("guid=")); });
    entry = entry.left(colon + 1) + keys.join(QLatin1Char(','));
  }
  return entries.join(QLatin1Char(';'));
}

QDBusConnection StatusNotifierItem::QueryBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) return bus;
  static const QString kName = QStringLiteral("quorvel-bus-query");
  QDBusConnection own(kName);
  if (own.isConnected()) return own;
  QDBusConnection::disconnectFromBus(kName);
  return ConnectSessionBus(kName);
}

bool StatusNotifierItem::HostPresent() {
  QDBusConnection bus = QueryBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kWatcherService)).value()) return false;
  const QDBusMessage reply =
      bus.call(WatcherProperty("IsStatusNotifierHostRegistered"), QDBus::Block, kHostQueryMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

StatusNotifierItem::StatusNotifierItem(Activated activated, Lost lost)
    : activated_(std::move(activated)),
      lost_(std::move(lost)),
      dispatch_(QString::fromLatin1(kItemPath), QString::fromLatin1(kItemInterface)) {
  RegisterTypes();
  AddMethods();
  retry_.setSingleShot(true);
  QObject::connect(&retry_, &QTimer::timeout, this, [this] { Register(); });
}

StatusNotifierItem::~StatusNotifierItem() {
  Withdraw();
}

void StatusNotifierItem::AddMethods() {
  dispatch_.SetIntrospection(Introspection());
  using G = Gesture;
  for (const auto& [name, gesture] :
       {std::pair{"Activate", G::Activate}, std::pair{"SecondaryActivate", G::SecondaryActivate},
        std::pair{"ContextMenu", G::ContextMenu}}) {
    dispatch_.AddMethod(QString::fromLatin1(name), QStringLiteral("ii"),
                        [this, gesture = gesture](QDBusConnection&, const QDBusMessage& message) {
                          Gestured(gesture, message);
                        });
  }
  // The icon does nothing on the wheel.
  dispatch_.AddMethod(QStringLiteral("Scroll"), QStringLiteral("is"),
                      [](QDBusConnection& connection, const QDBusMessage& message) {
                        SendBounded(connection, message.createReply());
                      });

  auto text = [](const char* value) { return [value] { return QVariant(QString::fromLatin1(value)); }; };
  dispatch_.AddProperty(QStringLiteral("Category"), text("ApplicationStatus"));
  dispatch_.AddProperty(QStringLiteral("Id"), text("quorvel"));
  dispatch_.AddProperty(QStringLiteral("Title"), text("Quorvel"));
  dispatch_.AddProperty(QStringLiteral("Status"), text("Active"));
  dispatch_.AddProperty(QStringLiteral("WindowId"), [] { return QVariant(0); });
  dispatch_.AddProperty(QStringLiteral("IconName"), [this] { return QVariant(iconName_); });
  // The pictures make a reply of about 100 KB: what a client gets of them is counted.
  dispatch_.AddProperty(
      QStringLiteral("IconPixmap"), [this] { return pixmaps_; },
      [this] {
        double bytes = 0;
        for (const SniPixmap& pixmap : qvariant_cast<QList<SniPixmap>>(pixmaps_))
          bytes += 16 + static_cast<double>(pixmap.bytes.size());
        return bytes;
      });
  dispatch_.AddProperty(QStringLiteral("OverlayIconName"), text(""));
  dispatch_.AddProperty(QStringLiteral("OverlayIconPixmap"),
                        [] { return QVariant::fromValue(QList<SniPixmap>()); });
  dispatch_.AddProperty(QStringLiteral("AttentionIconName"), text(""));
  dispatch_.AddProperty(QStringLiteral("AttentionIconPixmap"),
                        [] { return QVariant::fromValue(QList<SniPixmap>()); });
  dispatch_.AddProperty(QStringLiteral("AttentionMovieName"), text(""));
  dispatch_.AddProperty(QStringLiteral("IconThemePath"), text(""));
  dispatch_.AddProperty(QStringLiteral("ToolTip"), [this] {
    // An empty hint: no tooltip (an empty title and text are how an item says so).
    return QVariant::fromValue(SniToolTip{QString(), {}, tip_, QString()});
  });
  // Where the program cannot open a menu of its own at the icon (Wayland, Xwayland), the host is
  // asked to show the exported one on a primary press too.
  dispatch_.AddProperty(QStringLiteral("ItemIsMenu"), [] { return QVariant(PopupsNeedAParent()); });
  dispatch_.AddProperty(QStringLiteral("Menu"),
                        [] { return QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kMenuPath))); });
}

void StatusNotifierItem::Withdraw() {
  activated_ = nullptr;
  lost_ = nullptr;
  started_ = false;
  retry_.stop();
  if (TearingDown()) {
    // No call on the bus any more: what holds the connection is let go of, and the connection
    // closes with the process (the host then drops the icon).
    (void)watcher_.release();
    if (menu_) menu_.release()->Abandon();
    (void)closed_.release();
    (void)unregistered_.release();
    if (outbox_) outbox_.release()->Abandon();
    (void)new QDBusConnection(connection_);
    connectionName_.clear();
    return;
  }
  watcher_.reset();
  menu_.reset();
  closed_.reset();
  unregistered_.reset();
  outbox_.reset();
  if (connectionName_.isEmpty()) return;
  if (connection_.isConnected()) {
    connection_.unregisterObject(QString::fromLatin1(kItemPath));
    if (!service_.isEmpty()) connection_.unregisterService(service_);
  }
  connection_ = QDBusConnection(QString());
  // The connection goes with its name: the host sees the item vanish at once.
  QDBusConnection::disconnectFromBus(connectionName_);
  connectionName_.clear();
}

bool StatusNotifierItem::Start(const QImage& picture, const QString& tip, QMenu* menu,
                               const QList<QImage>& drawings) {
  picture_ = picture;
  drawings_ = drawings;
  pixmaps_ = QVariant::fromValue(Pixmaps(picture_, drawings_));
  iconName_ = InstalledIconName();
  tip_ = tip;
  const int n = ++itemCount;
  // A connection of its own, made now: also after the bus went away and came back.
  connectionName_ = QStringLiteral("quorvel-tray-%1").arg(n);
  connection_ = ConnectSessionBus(connectionName_);
  if (!connection_.isConnected()) return false;
  KeepReading(connection_);
  outbox_ = std::make_unique<DBusOutbox>(connection_);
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

  // Qt tells nothing when a connection closes (its Disconnected signal reaches no receiver of
  // ours): the outbox looks once a second, and the item reads what it saw on a timer the event
  // loop may run with the program's tick.
  closed_ = std::make_unique<QTimer>();
  closed_->setTimerType(Qt::VeryCoarseTimer);
  QObject::connect(closed_.get(), &QTimer::timeout, this, [this] {
    if (!outbox_->Connected()) ConnectionClosed();
  });
  closed_->start(kConnectionCheckMs);
  // The watcher's signal carries nothing we need to read, so it starts a timer of ours, whose
  // handler runs from the event loop.
  unregistered_ = std::make_unique<QTimer>();
  unregistered_->setSingleShot(true);
  QObject::connect(unregistered_.get(), &QTimer::timeout, this, [this] { CheckListed(); });
  connection_.connect(QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
                      QString::fromLatin1(kWatcherService), QStringLiteral("StatusNotifierItemUnregistered"),
                      unregistered_.get(), SLOT(start()));

  watcher_ = std::make_unique<QDBusServiceWatcher>(QString::fromLatin1(kWatcherService), connection_,
                                                   QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
                   [this](const QString&, const QString&, const QString& owner) {
                     // A new watcher (the panel restarted) knows nothing of us: register again.
                     if (owner.isEmpty()) return;
                     drops_ = 0;
                     unanswered_ = 0;
                     retry_.stop();
                     Register();
                   });
  started_ = true;
  Register();
  return true;
}

void StatusNotifierItem::Register() {
  if (!started_) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QString::fromLatin1(kWatcherService), QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  // What counts as kept is timed from the watcher's answer, never from the call: a watcher that
  // answers late and then drops the item has not kept it.
  sinceRegistered_.invalidate();
  ++awaiting_;
  auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(call, kRegisterAnswerMs), this);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    if (!started_) return;
    --awaiting_;
    const QDBusError::ErrorType error = done->isError() ? done->error().type() : QDBusError::NoError;
    if (error == QDBusError::NoReply || error == QDBusError::Timeout) {
      // The watcher is there but does not answer: asked once more, then the icon is refused.
      if (++unanswered_ >= 2) {
        ReportLost(Loss::Refused);
        return;
      }
      Dropped();
      return;
    }
    unanswered_ = 0;
    // No watcher on the bus: the panel is restarting, and its new watcher gets the item then.
    if (error == QDBusError::ServiceUnknown) return;
    if (error != QDBusError::NoError) {
      Dropped();
      return;
    }
    sinceRegistered_.start();
  });
  ++registrations_;
}

// Some item left the watcher: when the watcher lists the item no more, it has dropped it.
void StatusNotifierItem::CheckListed() {
  if (!started_) return;
  auto* pending = new QDBusPendingCallWatcher(
      connection_.asyncCall(WatcherProperty("RegisteredStatusNotifierItems")), this);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusMessage reply = done->reply();
    if (!started_ || reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v"))
      return;
    const QVariant listed = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    if (listed.metaType() != QMetaType::fromType<QStringList>()) return;
    const QStringList entries = listed.toStringList();
    // A list no session has (millions of items) tells nothing: the item stays as it is, and
    // the list is freed off the GUI thread.
    if (entries.size() > kMaxListed) {
      DisposeLater(entries);
      return;
    }
    // Watchers list an item by its name or by its connection's, with or without its path.
    const QString unique = connection_.baseService();
    for (const QString& entry : entries) {
      const QString name = entry.section(QLatin1Char('/'), 0, 0);
      if (name == service_ || name == unique) return;
    }
    Dropped();
  });
}

void StatusNotifierItem::Dropped() {
  // While a registration waits for its answer, a drop (of an earlier one) says nothing new: the
  // answer decides.
  if (!started_ || retry_.isActive() || awaiting_ > 0) return;
  if (sinceRegistered_.isValid() && sinceRegistered_.elapsed() > kKeptMs) drops_ = 0;
  if (drops_ >= kRegisterRetries) {
    ReportLost(Loss::Refused);
    return;
  }
  retry_.start(kRegisterRetryMs << drops_);
  ++drops_;
}

void StatusNotifierItem::ConnectionClosed() {
  if (!started_) return;
  started_ = false;
  retry_.stop();
  closed_->stop();
  ReportLost(Loss::Gone);
}

void StatusNotifierItem::ReportLost(Loss loss) {
  if (lostReported_) return;
  lostReported_ = true;
  QMetaObject::invokeMethod(
      this,
      [this, loss] {
        if (lost_) lost_(loss);
      },
      Qt::QueuedConnection);
}

void StatusNotifierItem::SetPicture(const QImage& picture, const QString& tip,
                                    const QList<QImage>& drawings) {
  const bool newIcon = picture != picture_ || drawings != drawings_;
  const bool newTip = tip != tip_;
  if (newIcon) {
    picture_ = picture;
    drawings_ = drawings;
    pixmaps_ = QVariant::fromValue(Pixmaps(picture_, drawings_));
  }
  tip_ = tip;
  if (newIcon) Emit("NewIcon");
  if (newTip) Emit("NewToolTip");
}

void StatusNotifierItem::SetMenu(QMenu* menu) {
  if (menu_) menu_->SetMenu(menu);
}

void StatusNotifierItem::Emit(const char* signal) {
  if (!started_) return;
  SendBounded(connection_,
              QDBusMessage::createSignal(QString::fromLatin1(kItemPath), QString::fromLatin1(kItemInterface),
                                         QString::fromLatin1(signal)));
}

QString StatusNotifierItem::introspect(const QString&) const {
  return Introspection();
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
  return dispatch_.Dispatch(connection_, message);
}

void StatusNotifierItem::Gestured(Gesture gesture, const QDBusMessage& message) {
  const QList<QVariant> args = message.arguments();
  const QPoint where(args[0].toInt(), args[1].toInt());
  // The host waits for the reply; what the press does (open the menu) comes after it.
  SendBounded(connection_, message.createReply());
  QMetaObject::invokeMethod(
      this,
      [this, gesture, where] {
        if (activated_) activated_(gesture, where);
      },
      Qt::QueuedConnection);
}

}  // namespace qtui
