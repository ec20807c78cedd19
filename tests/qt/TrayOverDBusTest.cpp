// The tray icon of D-Bus panels against a stand-in watcher on a private session bus: what the
// panel reads of the item and its menu, and what reaches the program when the panel reports a press
// or a menu choice, or restarts.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QMenu>

#include <QThread>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DBusMenuExporter.h"
#include "SignalRecorder.h"
#include "SniTrayIcon.h"
#include "StatusNotifierItem.h"

using qtui::DBusMenuExporter;
using qtui::StatusNotifierItem;

namespace {

// Well-known name the watcher owns on the bus; it also serves as the interface of the
// StatusNotifierItemUnregistered signal sent below.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// Polls done() and runs this thread's event loop for up to 20 ms between polls, so replies and
// signals for objects living here get delivered. It returns false once ms have passed without
// done() holding. Called with a predicate that is always false, it becomes a fixed wait that keeps
// events flowing, which the tests use to let late signals or retries show up.
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The panel's watcher as far as an item sees it: it takes registrations and says whether a host is
// registered. It answers from a thread of its own, as a panel in another process would while the
// program waits for the answer.
// A watcher may also drop registrations, as one with a fault does: it takes the item, then says
// it is gone (StatusNotifierItemUnregistered) and lists it no more.
// A hung watcher leaves registrations unanswered (kNever); a slow one answers them late.
class FakeWatcher final : public QDBusVirtualObject {
 public:
  // Passed as drops, it makes every registration get the Unregistered signal, so none is ever
  // listed.
  static constexpr int kDropAll = -1;
  // Passed as answerMs, it makes registrations get no reply at all, so the caller's call runs into
  // its own timeout.
  static constexpr int kNever = -1;
  // With the defaults, each registration is answered at once and kept. drops counts how many of
  // the first registrations are answered and then dropped. answerMs delays the reply.
  explicit FakeWatcher(bool hostRegistered, int drops = 0, int answerMs = 0)
      : host_(hostRegistered), drops_(drops), answerMs_(answerMs) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Registered() is read from the test's thread while messages arrive on the watcher's thread,
    // so every access to the fields goes through this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
      const QString name = message.arguments().value(0).toString();
      registered_.push_back(name);
      // One-based position of this registration among all received so far. Answer compares it with
      // drops_ to decide whether this one is dropped.
      const int count = static_cast<int>(registered_.size());
      // Returns true without sending anything, so the call counts as handled but the item never
      // gets a reply.
      if (answerMs_ == kNever) return true;
      if (answerMs_ > 0) {
        // The timer belongs to this object, so the delayed answer fires from the watcher's own
        // event loop. It copies the connection and message because handleMessage returns before
        // then. The mutex is taken again there because Answer writes listed_.
        QTimer::singleShot(answerMs_, this, [this, bus = connection, message, name, count] {
          std::lock_guard<std::mutex> later(mutex_);
          Answer(bus, message, name, count);
        });
        return true;
      }
      Answer(connection, message, name, count);
      return true;
    }
    if (message.member() == QLatin1String("Get")) {
      // Only the property name in the second argument is looked at. RegisteredStatusNotifierItems
      // gets the kept item list; every other name, such as the host-registered query, gets host_.
      const QVariant value =
          message.arguments().value(1).toString() == QLatin1String("RegisteredStatusNotifierItems")
              ? QVariant(listed_)
              : QVariant(host_);
      connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
      return true;
    }
    // Any other member is left unhandled, so the bus library answers it with an error rather than
    // the watcher replying.
    return false;
  }
  // Returns a copy taken under the lock, so a caller can inspect it while more registrations
  // arrive.
  std::vector<QString> Registered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registered_;
  }

 private:
  void Answer(const QDBusConnection& connection, const QDBusMessage& message, const QString& name,
              int count) {
    // The empty reply goes out before any Unregistered signal, so the item first sees its call
    // succeed and only then hears it was dropped.
    connection.send(message.createReply());
    // With drops_ = 2, the registrations counted 1 and 2 are dropped and the third is listed. With
    // kDropAll, every count is dropped.
    if (drops_ == kDropAll || count <= drops_) {
      QDBusMessage gone = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), kWatcher,
                                                     QStringLiteral("StatusNotifierItemUnregistered"));
      gone << name;
      connection.send(gone);
    } else {
      // Replaces the list rather than appending, so only the latest kept registration is reported
      // as listed.
      listed_ = QStringList{name + QStringLiteral("/StatusNotifierItem")};
    }
  }

  // Answer to any property Get other than the item list.
  const bool host_;
  const int drops_;
  const int answerMs_;
  // Empty until a registration is kept.
  QStringList listed_;
  mutable std::mutex mutex_;
  // Every registration in arrival order, dropped ones included; tests count these.
  std::vector<QString> registered_;
};

// A connection of its own that owns the watcher's name, as a panel would.
class Panel {
 public:
  // name picks the named connection, so a second Panel (a restarted panel) gets a connection
  // separate from the first. drops and answerMs go straight to the watcher.
  explicit Panel(bool hostRegistered, QString name = QStringLiteral("panel"), int drops = 0, int answerMs = 0)
      : name_(std::move(name)),
        connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)),
        watcher_(hostRegistered, drops, answerMs) {
    // The thread runs before the watcher moves to it, and the object and service are registered
    // last. Items therefore see the watcher's name only once something is there to answer.
    thread_.start();
    watcher_.moveToThread(&thread_);
    connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher_);
    connection_.registerService(kWatcher);
  }
  ~Panel() {
    // The name is released first, so items on the bus see the watcher vanish before its object
    // goes away.
    connection_.unregisterService(kWatcher);
    connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // The member is emptied before disconnectFromBus, so no handle to the named connection is left
    // when it is dropped.
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name_);
    // The watcher's thread stops only after the bus is gone, so no message can still be dispatched
    // to it.
    thread_.quit();
    thread_.wait();
  }
  FakeWatcher& Watcher() { return watcher_; }
  QDBusConnection& Bus() { return connection_; }

  QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                    const QString& member, const QList<QVariant>& args = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, member);
    call.setArguments(args);
    // The item answers from this thread's event loop.
    return connection_.call(call, QDBus::BlockWithGui, 5000);
  }
  QVariant Property(const QString& service, const QString& path, const QString& interface,
                    const QString& name) {
    // Standard Properties.Get, with the interface and the property name as its two arguments,
    // matching what FakeWatcher reads on its side.
    const QDBusMessage reply = Call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    // Errors and timeouts yield an invalid QVariant, so a missing property fails the caller's
    // comparison instead of crashing.
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant();
  }

 private:
  // name_ is declared before connection_ because the initializer list builds the connection from
  // it; members are initialised in declaration order.
  QString name_;
  QDBusConnection connection_;
  QThread thread_;
  FakeWatcher watcher_;
};

// The folders where the item looks for installed icons, pointed at one of the test's own for as
// long as this lives (the machine's own may have the program's icon installed).
class DataFolders {
 public:
  // Both variables point at the same folder, so neither a per-user nor a system icon theme is
  // searched.
  explicit DataFolders(const QString& folder) {
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS"}) {
      saved_.emplace_back(name, qgetenv(name));
      qputenv(name, folder.toUtf8());
    }
  }
  ~DataFolders() {
    for (const auto& [name, value] : saved_) {
      // qgetenv gives a null array for a variable that was unset. Restoring unsets such a variable
      // rather than setting it to empty.
      if (value.isNull())
        qunsetenv(name);
      else
        qputenv(name, value);
    }
  }

 private:
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

// The process id keeps concurrent test runs apart. Whatever an earlier run with the same name left
// behind is removed before the folder is created afresh.
QString ScratchFolder(const char* what) {
  const QString path = QDir::temp().filePath(
      QStringLiteral("quorvel-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid()));
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// A uniform fill with one half-transparent corner pixel, so that both the byte order and the
// repetition of pixels under scaling can be seen in the exported data.
QImage TestPicture() {
  QImage picture(32, 32, QImage::Format_ARGB32);
  picture.fill(qRgba(0x11, 0x22, 0x33, 0xFF));
  picture.setPixel(0, 0, qRgba(0xAA, 0xBB, 0xCC, 0x80));
  return picture;
}

struct MenuItemRead {
  // The menu item's id in the exported layout, which Event calls address.
  int id;
  QString label;
  bool enabled;
};

// The layout the way a host reads it: the root's children with their label and enabled state.
std::vector<MenuItemRead> ReadLayout(Panel& panel, const QString& service, unsigned* revision = nullptr) {
  // Asks for the layout from the root item (id 0) with depth -1 and no property filter, as a host
  // does before showing the menu.
  const QDBusMessage reply =
      panel.Call(service, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                 QStringLiteral("GetLayout"), {0, -1, QStringList()});
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  EXPECT_EQ(reply.signature(), QStringLiteral("u(ia{sv}av)"));
  std::vector<MenuItemRead> out;
  // A reply without the revision and the layout gives an empty list, and callers then fail on the
  // item count.
  if (reply.arguments().size() != 2) return out;
  if (revision) *revision = reply.arguments()[0].toUInt();
  // The root is a structure of its id, its properties and its children; each child is a variant
  // wrapping a structure of the same shape.
  const QDBusArgument root = qvariant_cast<QDBusArgument>(reply.arguments()[1]);
  int rootId = -1;
  QVariantMap rootProperties;
  root.beginStructure();
  root >> rootId >> rootProperties;
  EXPECT_EQ(rootId, 0);
  root.beginArray();
  while (!root.atEnd()) {
    QDBusVariant child;
    root >> child;
    const QDBusArgument node = qvariant_cast<QDBusArgument>(child.variant());
    MenuItemRead item{};
    QVariantMap properties;
    QVariantList grandchildren;
    node.beginStructure();
    // Grandchildren are read only to move past them; the menu tested here is flat.
    node >> item.id >> properties >> grandchildren;
    node.endStructure();
    item.label = properties.value(QStringLiteral("label")).toString();
    // An item without an enabled property counts as enabled, so only greyed items have to carry
    // it.
    item.enabled = properties.value(QStringLiteral("enabled"), true).toBool();
    out.push_back(item);
  }
  root.endArray();
  root.endStructure();
  return out;
}

class TrayOverDBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a session bus, every test of this fixture is skipped rather than failed.
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no private session bus";
    // Exit plus two greyed lines for the address and the host name. Only Exit and the address line
    // count their triggers, so a click reaching a greyed item shows up in ipClicks_.
    menu_ = std::make_unique<QMenu>();
    exitAction_ = menu_->addAction(QStringLiteral("Exit"));
    ipAction_ = menu_->addAction(QStringLiteral("IP: 0.0.0.0"));
    ipAction_->setEnabled(false);
    hostAction_ = menu_->addAction(QStringLiteral("hostname:"));
    hostAction_->setEnabled(false);
    QObject::connect(exitAction_, &QAction::triggered, [this] { ++exitClicks_; });
    QObject::connect(ipAction_, &QAction::triggered, [this] { ++ipClicks_; });
  }

  // The two callbacks record gestures with their points and losses, for the tests to compare
  // afterwards. The string passed to Start is left empty.
  std::unique_ptr<StatusNotifierItem> StartItem() {
    auto item = std::make_unique<StatusNotifierItem>(
        [this](StatusNotifierItem::Gesture g, QPoint at) { gestures_.emplace_back(g, at); },
        [this](StatusNotifierItem::Loss loss) { losses_.push_back(loss); });
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(item->Start(TestPicture(), QString(), menu_.get()));
    return item;
  }

  std::unique_ptr<QMenu> menu_;
  QAction* exitAction_ = nullptr;
  QAction* ipAction_ = nullptr;
  QAction* hostAction_ = nullptr;
  int exitClicks_ = 0;
  int ipClicks_ = 0;
  // Each press the item reports, with the point the panel sent.
  std::vector<std::pair<StatusNotifierItem::Gesture, QPoint>> gestures_;
  // Each loss of the icon the item reports; the tests expect at most one Refused.
  std::vector<StatusNotifierItem::Loss> losses_;
};

TEST_F(TrayOverDBusTest, HostIsPresentOnlyWhenTheWatcherSaysAHostIsRegistered) {
  // No watcher owns the name yet, so HostPresent has to say no without hanging.
  EXPECT_FALSE(StatusNotifierItem::HostPresent()) << "no watcher on the bus";
  {
    // The scope ends this panel before the next one claims the same well-known name.
    Panel panel(false);
    EXPECT_FALSE(StatusNotifierItem::HostPresent()) << "a watcher without a host";
  }
  Panel panel(true);
  EXPECT_TRUE(StatusNotifierItem::HostPresent());
}

TEST_F(TrayOverDBusTest, ItemRegistersWithTheWatcherAndShowsTheProgramsPictureAndMenu) {
  Panel panel(true);
  // An empty data folder, active only while Start runs, so the item finds no installed icon.
  // IconName is then expected to be empty.
  const QString noThemes = ScratchFolder("no-icons");
  std::unique_ptr<StatusNotifierItem> item;
  {
    DataFolders folders(noThemes);
    item = StartItem();
  }
  // Registration happens asynchronously, so the test waits until the watcher has recorded it. It
  // then checks that the item registered exactly once, under its own service name.
  const QString service = item->ServiceName();
  ASSERT_TRUE(WaitFor([&] { return !panel.Watcher().Registered().empty(); }));
  EXPECT_EQ(panel.Watcher().Registered(), std::vector<QString>{service});
  EXPECT_TRUE(service.startsWith(
      QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())))
      << service.toStdString();

  const QString path = QStringLiteral("/StatusNotifierItem");
  const QString iface = QStringLiteral("org.kde.StatusNotifierItem");
  struct Expected {
    const char* name;
    QVariant value;
  };
  for (const auto& [name, value] :
       {Expected{"Category", QStringLiteral("ApplicationStatus")},
        Expected{"Title", QStringLiteral("Quorvel")}, Expected{"Status", QStringLiteral("Active")},
        Expected{"ItemIsMenu", false}}) {
    // Each property is read through the panel's own connection, the way a host would read it.
    EXPECT_EQ(panel.Property(service, path, iface, QString::fromLatin1(name)), value) << name;
  }
  EXPECT_FALSE(panel.Property(service, path, iface, QStringLiteral("Id")).toString().isEmpty());
  const QVariant menuPath = panel.Property(service, path, iface, QStringLiteral("Menu"));
  EXPECT_EQ(qvariant_cast<QDBusObjectPath>(menuPath).path(), QStringLiteral("/MenuBar"));

  // The picture: ARGB32 with the bytes in network order, at its own size and at the sizes panels
  // draw up to twice the scale; the whole multiples repeat each pixel, so they stay crisp.
  const QVariant pixmaps = panel.Property(service, path, iface, QStringLiteral("IconPixmap"));
  // Each entry is width, height and the pixel bytes; every size is checked to be square with four
  // bytes per pixel.
  const QDBusArgument arg = qvariant_cast<QDBusArgument>(pixmaps);
  EXPECT_EQ(arg.currentSignature(), QStringLiteral("a(iiay)"));
  std::map<int, QByteArray> bySize;
  arg.beginArray();
  while (!arg.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    arg.beginStructure();
    arg >> width >> height >> bytes;
    arg.endStructure();
    EXPECT_EQ(width, height);
    EXPECT_EQ(bytes.size(), width * height * 4);
    bySize[width] = bytes;
  }
  arg.endArray();
  std::vector<int> sizes;
  for (const auto& [size, bytes] : bySize) sizes.push_back(size);
  EXPECT_EQ(sizes, (std::vector<int>{16, 22, 24, 32, 48, 64, 128}));
  // From TestPicture: the corner pixel comes first, alpha 0x80 and then its red, green and blue.
  // The fill pixel follows, opaque, then 0x11, 0x22, 0x33.
  EXPECT_EQ(bySize[32].left(8), QByteArray("\x80\xAA\xBB\xCC\xFF\x11\x22\x33", 8));
  // The corner pixel twice over in the 64 px one, four times in the 128 px one.
  EXPECT_EQ(bySize[64].left(12), QByteArray("\x80\xAA\xBB\xCC\x80\xAA\xBB\xCC\xFF\x11\x22\x33", 12));
  // At 128 px each source pixel spans four, so bytes 12 to 15 hold the corner's fourth copy and
  // bytes 16 to 19 hold the first fill pixel.
  EXPECT_EQ(bySize[128].mid(12, 8), QByteArray("\x80\xAA\xBB\xCC\xFF\x11\x22\x33", 8));
  EXPECT_EQ(panel.Property(service, path, iface, QStringLiteral("IconName")).toString(), QString())
      << "no icon theme has the program's icon";
  // The scratch folder is removed only after the item's icon name was read.
  QDir(noThemes).removeRecursively();

  const auto items = ReadLayout(panel, service);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, QStringLiteral("Exit"));
  EXPECT_TRUE(items[0].enabled);
  EXPECT_EQ(items[1].label, QStringLiteral("IP: 0.0.0.0"));
  EXPECT_FALSE(items[1].enabled);
  EXPECT_EQ(items[2].label, QStringLiteral("hostname:"));
  EXPECT_FALSE(items[2].enabled);

  // Gone with the item: the host sees its name vanish.
  item.reset();
  // Destroying the item has to release its service name on the bus.
  EXPECT_TRUE(WaitFor([&] { return !panel.Bus().interface()->isServiceRegistered(service).value(); }));
}

TEST_F(TrayOverDBusTest, PressesOnTheIconReachTheProgramAsGesturesWithTheirPlace) {
  Panel panel(true);
  auto item = StartItem();
  const QString service = item->ServiceName();
  const QString path = QStringLiteral("/StatusNotifierItem");
  const QString iface = QStringLiteral("org.kde.StatusNotifierItem");
  using G = StatusNotifierItem::Gesture;
  const std::vector<std::pair<const char*, G>> table = {{"Activate", G::Activate},
                                                        {"SecondaryActivate", G::SecondaryActivate},
                                                        {"ContextMenu", G::ContextMenu}};
  // The point moves by 100 for each gesture, so a gesture reported with a stale point fails the
  // check.
  int x = 10;
  for (const auto& [method, gesture] : table) {
    gestures_.clear();
    const QDBusMessage reply = panel.Call(service, path, iface, QString::fromLatin1(method), {x, x + 1});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << method;
    ASSERT_TRUE(WaitFor([&] { return !gestures_.empty(); })) << method;
    EXPECT_EQ(gestures_.size(), 1u) << method;
    EXPECT_EQ(gestures_[0].first, gesture) << method;
    EXPECT_EQ(gestures_[0].second, QPoint(x, x + 1)) << method;
    x += 100;
  }
  gestures_.clear();
  // A wheel turn is sent too; it is expected to produce no gesture at all.
  panel.Call(service, path, iface, QStringLiteral("Scroll"), {120, QStringLiteral("vertical")});
  QCoreApplication::processEvents();
  EXPECT_TRUE(gestures_.empty()) << "the wheel does nothing";
}

TEST_F(TrayOverDBusTest, MenuChoiceRunsTheItemAndGreyedItemsCannotBeChosen) {
  Panel panel(true);
  auto item = StartItem();
  const QString service = item->ServiceName();
  const auto items = ReadLayout(panel, service);
  ASSERT_EQ(items.size(), 3u);
  const QString menuIface = QStringLiteral("com.canonical.dbusmenu");
  const QDBusVariant noData{QVariant(QString())};
  // The host's usual AboutToShow on the root comes before any click. The greyed item is clicked
  // first, so that its click has already been handled when Exit's click is confirmed. ipClicks_ at
  // zero then shows it was ignored.
  panel.Call(service, QStringLiteral("/MenuBar"), menuIface, QStringLiteral("AboutToShow"), {0});
  panel.Call(service, QStringLiteral("/MenuBar"), menuIface, QStringLiteral("Event"),
             {items[1].id, QStringLiteral("clicked"), QVariant::fromValue(noData), 0u});
  const QDBusMessage reply =
      panel.Call(service, QStringLiteral("/MenuBar"), menuIface, QStringLiteral("Event"),
                 {items[0].id, QStringLiteral("clicked"), QVariant::fromValue(noData), 0u});
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  ASSERT_TRUE(WaitFor([&] { return exitClicks_ == 1; }));
  EXPECT_EQ(ipClicks_, 0) << "a greyed item is not chosen";
  panel.Call(service, QStringLiteral("/MenuBar"), menuIface, QStringLiteral("Event"),
             {items[0].id, QStringLiteral("hovered"), QVariant::fromValue(noData), 0u});
  QCoreApplication::processEvents();
  EXPECT_EQ(exitClicks_, 1) << "only a click chooses";
}

TEST_F(TrayOverDBusTest, CaptionChangesAreAnnouncedOnceAndUnchangedOnesNotAtAll) {
  Panel panel(true);
  auto item = StartItem();
  const QString service = item->ServiceName();
  // Records the menu signals seen on the panel's connection from the item's /MenuBar.
  SignalRecorder recorder(panel.Bus(), service, QStringLiteral("/MenuBar"),
                          QStringLiteral("com.canonical.dbusmenu"));
  unsigned before = 0;
  // Reading the layout first gives the revision to compare against. Clearing afterwards drops any
  // signals sent before the change.
  ReadLayout(panel, service, &before);
  QCoreApplication::processEvents();
  recorder.Clear();

  // One tick: both captions rewritten.
  ipAction_->setText(QStringLiteral("192.0.2.10"));
  hostAction_->setText(QStringLiteral("my_host"));
  ASSERT_TRUE(WaitFor([&] { return recorder.Count("LayoutUpdated") > 0; }));
  // Waits 200 ms more, so that a second, separate announcement would have time to arrive and be
  // counted.
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(recorder.Count("LayoutUpdated"), 1);
  EXPECT_EQ(recorder.Count("ItemsPropertiesUpdated"), 1);
  unsigned after = 0;
  const auto items = ReadLayout(panel, service, &after);
  EXPECT_GT(after, before);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].label, QStringLiteral("192.0.2.10"));
  // The action's text has no mnemonic, so the underscore is doubled to keep it literal in the
  // exported label.
  EXPECT_EQ(items[2].label, QStringLiteral("my__host")) << "an underscore is no mnemonic";
  EXPECT_FALSE(items[2].enabled);

  // The next tick writes the same texts: nothing to announce.
  recorder.Clear();
  // Setting the same texts again has to cause neither a layout nor a property signal.
  ipAction_->setText(QStringLiteral("192.0.2.10"));
  hostAction_->setText(QStringLiteral("my_host"));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(recorder.Count("LayoutUpdated") + recorder.Count("ItemsPropertiesUpdated"), 0);

  // Enabled state too.
  ipAction_->setEnabled(true);
  // A change of enabled state alone is announced as a properties update.
  ASSERT_TRUE(WaitFor([&] { return recorder.Count("ItemsPropertiesUpdated") > 0; }));
  EXPECT_TRUE(ReadLayout(panel, service)[1].enabled);
}

TEST_F(TrayOverDBusTest, ItemRegistersAgainWhenThePanelRestarts) {
  // The two panels use different connection names, so the second watcher comes from a new
  // connection, as a restarted panel would be.
  auto panel = std::make_unique<Panel>(true, QStringLiteral("panel-1"));
  auto item = StartItem();
  ASSERT_TRUE(WaitFor([&] { return panel->Watcher().Registered().size() == 1; }));
  panel.reset();
  // Short pause with the bus name unowned, so the item sees the watcher go before the new one
  // appears.
  WaitFor([] { return false; }, 100);
  panel = std::make_unique<Panel>(true, QStringLiteral("panel-2"));
  ASSERT_TRUE(WaitFor([&] { return panel->Watcher().Registered().size() == 1; }))
      << "the new watcher got no registration";
  EXPECT_EQ(panel->Watcher().Registered()[0], item->ServiceName());
}

TEST_F(TrayOverDBusTest, ItemRegistersAgainWhenTheWatcherDropsItAndStaysWhenItIsKept) {
  // drops = 2: the first two registrations are dropped and the third is kept, so three are
  // expected in all.
  Panel panel(true, QStringLiteral("panel-dropping"), 2);
  auto item = StartItem();
  ASSERT_TRUE(WaitFor([&] { return panel.Watcher().Registered().size() == 3; }))
      << "registrations: " << panel.Watcher().Registered().size();
  // Kept the third time: no more registrations, and the icon is not lost.
  WaitFor([] { return false; }, 3 * StatusNotifierItem::kRegisterRetryMs);
  EXPECT_EQ(panel.Watcher().Registered().size(), 3u);
  EXPECT_EQ(item->Registrations(), 3);
  EXPECT_TRUE(losses_.empty());
}

TEST_F(TrayOverDBusTest, ItemThatTheWatcherNeverKeepsIsReportedRefusedAfterAFewTries) {
  // Every registration is dropped. The item gives up after its first try plus kRegisterRetries
  // retries and reports Refused once.
  Panel panel(true, QStringLiteral("panel-refusing"), FakeWatcher::kDropAll);
  auto item = StartItem();
  // Generous timeout, since all retries have to run their course before the loss is reported.
  ASSERT_TRUE(WaitFor([&] { return !losses_.empty(); }, 10000));
  EXPECT_EQ(losses_, std::vector<StatusNotifierItem::Loss>{StatusNotifierItem::Loss::Refused});
  EXPECT_EQ(panel.Watcher().Registered().size(), 1u + StatusNotifierItem::kRegisterRetries);
  // Reported once, and the item tries no more.
  WaitFor([] { return false; }, 2 * StatusNotifierItem::kRegisterRetryMs);
  EXPECT_EQ(losses_.size(), 1u);
  EXPECT_EQ(panel.Watcher().Registered().size(), 1u + StatusNotifierItem::kRegisterRetries);
}

// A watcher that never answers the registration, or answers only after the item stopped waiting
// (and then drops it), is asked once more and the icon is refused: the program shows its box and
// brings the window back instead of waiting for ever with the window hidden.
TEST_F(TrayOverDBusTest, ItemThatTheWatcherLeavesUnansweredIsReportedRefusedAfterOneMoreTry) {
  // Both cases drop every registration, so even the late answer is followed by Unregistered. The
  // late answer comes 2000 ms after the item stops waiting.
  const struct {
    const char* what;
    int answerMs;
  } cases[] = {
      {"never answers", FakeWatcher::kNever},
      {"answers late, then drops it", StatusNotifierItem::kRegisterAnswerMs + 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    losses_.clear();
    Panel panel(true, QStringLiteral("panel-silent"), FakeWatcher::kDropAll, c.answerMs);
    auto item = StartItem();
    // Allows for two waits on an answer plus slack before the Refused report is expected.
    ASSERT_TRUE(WaitFor([&] { return !losses_.empty(); }, 4 * StatusNotifierItem::kRegisterAnswerMs + 10000))
        << "registrations: " << panel.Watcher().Registered().size();
    EXPECT_EQ(losses_, std::vector<StatusNotifierItem::Loss>{StatusNotifierItem::Loss::Refused});
    // Exactly two registrations: the first and a single retry.
    EXPECT_EQ(panel.Watcher().Registered().size(), 2u);
    EXPECT_EQ(item->Registrations(), 2);
    // The item goes before the panel, and each iteration's panel is destroyed before the next one
    // claims the same name.
    item.reset();
  }
}

// A host that first tries the extensions of the item protocol some items have (as GNOME's does)
// and falls back to the plain method only when the item says it has no such method.
TEST_F(TrayOverDBusTest, MiddlePressOfAHostThatTriesExtensionsFirstReachesTheProgram) {
  Panel panel(true);
  // This path builds the icon through CreateSniTrayIcon, which does not hand out its service name.
  // The name is therefore taken from the watcher's first registration.
  std::vector<ui::TrayActivation> activations;
  ui::TrayIconSpec spec;
  spec.activated = [&](ui::TrayActivation a) { activations.push_back(a); };
  auto icon = qtui::CreateSniTrayIcon(std::move(spec));
  ASSERT_TRUE(icon);
  ASSERT_TRUE(WaitFor([&] { return !panel.Watcher().Registered().empty(); }));
  const QString service = panel.Watcher().Registered().front();
  const QString path = QStringLiteral("/StatusNotifierItem");
  const QString iface = QStringLiteral("org.kde.StatusNotifierItem");
  // Stays true only if both extension calls fail with UnknownMethod, which is what makes such a
  // host fall back to the plain method.
  bool fellBack = true;
  for (const auto& [member, args] :
       {std::pair{"ProvideXdgActivationToken", QList<QVariant>{QStringLiteral("t")}},
        std::pair{"XAyatanaSecondaryActivate", QList<QVariant>{0u}}}) {
    const QDBusMessage reply = panel.Call(service, path, iface, QString::fromLatin1(member), args);
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) << member;
    fellBack = fellBack && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
  }
  ASSERT_TRUE(fellBack);
  // The plain SecondaryActivate call has to arrive at the program as a middle press.
  const QDBusMessage reply = panel.Call(service, path, iface, QStringLiteral("SecondaryActivate"), {40, 2});
  EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
  ASSERT_TRUE(WaitFor([&] { return !activations.empty(); }));
  EXPECT_EQ(activations, std::vector<ui::TrayActivation>{ui::TrayActivation::MiddlePress});
}

// Where the program's icon is installed in the hicolor theme, the item names it, so that a host
// draws it from the theme at the size it needs; the pixmaps stay for hosts that cannot.
TEST_F(TrayOverDBusTest, ItemNamesTheIconWhenTheThemeHasIt) {
  const QString data = ScratchFolder("icon-theme");
  // Installs a 48x48 image under hicolor/apps in a scratch data folder, which is active only while
  // Start runs.
  ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/icons/hicolor/48x48/apps")));
  QImage(48, 48, QImage::Format_ARGB32).save(data + QStringLiteral("/icons/hicolor/48x48/apps/quorvel.png"));
  Panel panel(true);
  std::unique_ptr<StatusNotifierItem> item;
  {
    DataFolders folders(data);
    item = StartItem();
  }
  const QString service = item->ServiceName();
  const QString path = QStringLiteral("/StatusNotifierItem");
  const QString iface = QStringLiteral("org.kde.StatusNotifierItem");
  // The icon is named after the installed file, without its extension.
  EXPECT_EQ(panel.Property(service, path, iface, QStringLiteral("IconName")).toString(),
            QStringLiteral("quorvel"));
  // The pixmaps are still exported alongside the name.
  EXPECT_TRUE(qvariant_cast<QDBusArgument>(panel.Property(service, path, iface, QStringLiteral("IconPixmap")))
                  .currentSignature() == QStringLiteral("a(iiay)"));
  QDir(data).removeRecursively();
}

// The session's address as dbus-launch writes it names the bus it started by its guid; the bus
// restarted at the same address has another, and the address without it reaches that bus.
TEST(SessionBusAddressTest, EveryGuidIsTakenOutAndTheRestIsKept) {
  // Cases cover a guid at the end, one first in the list, one in each of two transports separated
  // by a semicolon, and an address without any guid.
  const struct {
    const char* address;
    const char* without;
  } cases[] = {
      {"unix:path=/run/user/0/bus,guid=0123456789abcdef0123456789abcdef", "unix:path=/run/user/0/bus"},
      {"unix:guid=0123,abstract=/tmp/dbus-X", "unix:abstract=/tmp/dbus-X"},
      {"unix:path=/a,guid=01;tcp:host=localhost,guid=02,port=4", "unix:path=/a;tcp:host=localhost,port=4"},
      {"unix:path=/run/user/0/bus", "unix:path=/run/user/0/bus"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusNotifierItem::AddressWithoutGuid(QString::fromLatin1(c.address)).toStdString(), c.without)
        << c.address;
}

TEST(DBusMenuLabelTest, MnemonicsAndUnderscoresAreWrittenTheWayDBusMenuReadsThem) {
  // An & mnemonic becomes _, a literal _ is doubled, a doubled && becomes a single literal &, and
  // a lone trailing & is kept as it stands.
  const std::vector<std::pair<QString, QString>> table = {
      {QStringLiteral("Exit"), QStringLiteral("Exit")},
      {QStringLiteral("&Exit"), QStringLiteral("_Exit")},
      {QStringLiteral("a_b"), QStringLiteral("a__b")},
      {QStringLiteral("R&&D"), QStringLiteral("R&D")},
      {QStringLiteral("192.0.2.10"), QStringLiteral("192.0.2.10")},
      {QStringLiteral("end&"), QStringLiteral("end&")},
  };
  for (const auto& [qt, dbus] : table) EXPECT_EQ(DBusMenuExporter::Label(qt), dbus) << qt.toStdString();
}

}  // namespace
