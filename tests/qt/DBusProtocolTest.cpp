// The program's two objects on the session bus (the status item and its menu) against every form
// of call a client of the session can send: the right ones, and those with the wrong signature,
// missing or extra arguments, wrong types inside structures and variants, unknown members,
// interfaces, properties and menu items, and extreme ids and coordinates. Each gets the answer the
// protocol gives, and the program goes on answering. Then the same objects against messages made
// at random from the D-Bus type grammar.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QMenu>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "DBusMenuExporter.h"
#include "ReadingThread.h"
#include "StatusNotifierItem.h"
#include "WireClient.h"

using qtui::ReadingThread;
using qtui::StatusNotifierItem;
using V = WireValue;

namespace {

const std::string kItemPath = "/StatusNotifierItem";
const std::string kMenuPath = "/MenuBar";
const std::string kItem = "org.kde.StatusNotifierItem";
const std::string kMenu = "com.canonical.dbusmenu";
const std::string kProps = "org.freedesktop.DBus.Properties";
const std::string kIntro = "org.freedesktop.DBus.Introspectable";
const std::string kPeer = "org.freedesktop.DBus.Peer";

const std::string kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
const std::string kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
const std::string kUnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
const std::string kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
const std::string kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
const std::string kLimitsExceeded = "org.freedesktop.DBus.Error.LimitsExceeded";
const std::string kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
const std::string kOk;  // a reply, no error

void Pump() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

V NoData() {
  return V::Variant(V::Int32(0));
}

V Event(int id, const char* type, V data = NoData()) {
  return V::Struct({V::Int32(id), V::Str(type), std::move(data), V::UInt32(0)});
}

// Turns the event loop (or, with `pump` false, only waits) until `done` holds; false when it does
// not within 30 s.
bool Until(const std::function<bool()>& done, bool pump = true) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (pump)
      Pump();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A variant holding `depth` variants, one inside the other, around an int.
V Nested(int depth) {
  V out = V::Int32(7);
  for (int i = 0; i < depth; ++i) out = V::Variant(std::move(out));
  return out;
}

// A name no D-Bus name can be: longer than the 255 characters they may have.
const std::string kLongName = "org.example." + std::string(300, 'n');

// The resident set of this process, in MB.
double ResidentMb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
  std::fclose(f);
  return kb / 1024;
}

class DBusProtocolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no private session bus";
    menu_ = std::make_unique<QMenu>();
    QAction* exit = menu_->addAction(QStringLiteral("Exit"));
    menu_->addAction(QStringLiteral("IP: 192.0.2.10"))->setEnabled(false);
    menu_->addAction(QStringLiteral("hostname: h"))->setEnabled(false);
    QObject::connect(exit, &QAction::triggered, [this] { ++exitClicks_; });
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(qRgba(0x11, 0x22, 0x33, 0xFF));
    item_ = std::make_unique<StatusNotifierItem>(
        [this](StatusNotifierItem::Gesture, QPoint at) { gestures_.push_back(at); });
    ASSERT_TRUE(item_->Start(picture, QStringLiteral("tip"), menu_.get()));
    service_ = item_->ServiceName().toStdString();
    client_ = std::make_unique<WireClient>(std::getenv("DBUS_SESSION_BUS_ADDRESS"), Pump);
    ASSERT_TRUE(client_->Connected());
  }

  // A call that goes through the program's event loop, as every call on its objects does.
  bool StillAnswers() {
    const WireReply reply =
        client_->Call(service_, kItemPath, kProps, "Get", {V::Str(kItem), V::Str("Status")});
    return reply.answered && !reply.error && reply.signature == "v";
  }

  // An item a GetGroupProperties reply names: its id and the names of the properties it gives.
  struct NamedItem {
    int id = 0;
    QStringList properties;
  };
  // Asks the menu through Qt for the properties `names` of the items `ids` and reads the reply
  // back; a failure, and none, when the call is not answered with a reply.
  std::vector<NamedItem> GroupProperties(const QList<int>& ids, const QStringList& names) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(service_), QString::fromStdString(kMenuPath),
                                       QString::fromStdString(kMenu), QStringLiteral("GetGroupProperties"));
    call << QVariant::fromValue(ids) << names;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
    std::vector<NamedItem> got;
    if (reply.type() != QDBusMessage::ReplyMessage) {
      ADD_FAILURE() << "GetGroupProperties: " << reply.errorMessage().toStdString();
      return got;
    }
    const QDBusArgument items = qvariant_cast<QDBusArgument>(reply.arguments().value(0));
    items.beginArray();
    while (!items.atEnd()) {
      int id = 0;
      QVariantMap properties;
      items.beginStructure();
      items >> id >> properties;
      items.endStructure();
      got.push_back({id, properties.keys()});
    }
    items.endArray();
    return got;
  }

  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<WireClient> client_;
  std::string service_;
  int exitClicks_ = 0;
  std::vector<QPoint> gestures_;
};

struct Case {
  std::string path;
  std::string interface;
  std::string member;
  std::vector<V> args;
  std::string error;         // kOk: a reply
  std::string mention = {};  // a text the error message must contain (the expected signature)
  std::string replySignature = {};
};

TEST_F(DBusProtocolTest, EveryMethodAndPropertyAnswersItsGoodAndBadFormsAsTheProtocolSays) {
  // The menu's ids: the root is 0, its items 1, 2, 3 in order.
  const std::vector<Case> table = {
      // The item's methods: two ints.
      {kItemPath, kItem, "Activate", {V::Int32(10), V::Int32(20)}, kOk},
      {kItemPath, kItem, "Activate", {V::Int32(INT_MIN), V::Int32(INT_MAX)}, kOk},
      {kItemPath, "", "Activate", {V::Int32(1), V::Int32(2)}, kOk},
      {kItemPath, kItem, "Activate", {}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Int32(1)}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Int32(1), V::Int32(2), V::Int32(3)}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Str("1"), V::Str("2")}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Double(1.5), V::Double(2.5)}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Variant(V::Int32(1))}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Activate", {V::Struct({V::Int32(1), V::Int32(2)})}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "SecondaryActivate", {V::Int32(-5), V::Int32(-7)}, kOk},
      {kItemPath, kItem, "SecondaryActivate", {V::UInt32(1), V::UInt32(2)}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "SecondaryActivate", {}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "ContextMenu", {V::Int32(INT_MAX), V::Int32(INT_MAX)}, kOk},
      {kItemPath, kItem, "ContextMenu", {V::Int64(1), V::Int64(2)}, kInvalidArgs, "'ii'"},
      {kItemPath, kItem, "Scroll", {V::Int32(120), V::Str("vertical")}, kOk},
      {kItemPath, kItem, "Scroll", {V::Int32(INT_MIN), V::Str("")}, kOk},
      {kItemPath, kItem, "Scroll", {V::Int32(1), V::Int32(2)}, kInvalidArgs, "'is'"},
      {kItemPath, kItem, "Scroll", {V::Int32(1)}, kInvalidArgs, "'is'"},
      // What the item does not have: the extensions some hosts try first, then fall back.
      {kItemPath, kItem, "ProvideXdgActivationToken", {V::Str("token")}, kUnknownMethod},
      {kItemPath, kItem, "XAyatanaSecondaryActivate", {V::UInt32(0)}, kUnknownMethod},
      {kItemPath, kItem, "Frobnicate", {}, kUnknownMethod},
      {kItemPath, kItem, "Event", {V::Str("1"), V::Str("clicked"), NoData(), V::UInt32(0)}, kUnknownMethod},
      {kItemPath, "org.example.Nothing", "Activate", {V::Int32(1), V::Int32(2)}, kUnknownInterface},
      {kItemPath, "", "Frobnicate", {}, kUnknownMethod},
      // The item's properties.
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Str("Status")}, kOk, {}, "v"},
      {kItemPath, kProps, "Get", {V::Str(""), V::Str("IconPixmap")}, kOk, {}, "v"},
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Str("Nothing")}, kUnknownProperty},
      {kItemPath, kProps, "Get", {V::Str("org.example.Nothing"), V::Str("Status")}, kUnknownInterface},
      {kItemPath, kProps, "Get", {V::Str(kMenu), V::Str("Version")}, kUnknownInterface},
      {kItemPath, kProps, "Get", {V::Str(kItem)}, kInvalidArgs, "'ss'"},
      {kItemPath, kProps, "Get", {}, kInvalidArgs, "'ss'"},
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Str("Status"), V::Str("x")}, kInvalidArgs, "'ss'"},
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Int32(1)}, kInvalidArgs, "'ss'"},
      {kItemPath,
       kProps,
       "Get",
       {V::Variant(V::Str(kItem)), V::Variant(V::Str("Status"))},
       kInvalidArgs,
       "'ss'"},
      {kItemPath, kProps, "GetAll", {V::Str(kItem)}, kOk, {}, "a{sv}"},
      {kItemPath, kProps, "GetAll", {V::Str("")}, kOk, {}, "a{sv}"},
      {kItemPath, kProps, "GetAll", {V::Str("org.example.Nothing")}, kUnknownInterface},
      {kItemPath, kProps, "GetAll", {}, kInvalidArgs, "'s'"},
      {kItemPath, kProps, "GetAll", {V::Int32(7)}, kInvalidArgs, "'s'"},
      // The standard interfaces the object has are interfaces without properties.
      {kItemPath, kProps, "GetAll", {V::Str(kProps)}, kOk, {}, "a{sv}"},
      {kItemPath, kProps, "GetAll", {V::Str(kIntro)}, kOk, {}, "a{sv}"},
      {kItemPath, kProps, "GetAll", {V::Str(kPeer)}, kOk, {}, "a{sv}"},
      {kItemPath, kProps, "Get", {V::Str(kProps), V::Str("Status")}, kUnknownProperty},
      {kItemPath, kProps, "Set", {V::Str(kIntro), V::Str("Status"), NoData()}, kUnknownProperty},
      // Names no D-Bus name can be are refused as such.
      {kItemPath, kProps, "GetAll", {V::Str(kLongName)}, kUnknownInterface, "is no interface name"},
      {kItemPath, kProps, "GetAll", {V::Str("org..example")}, kUnknownInterface, "is no interface name"},
      {kItemPath, kProps, "Get", {V::Str(kLongName), V::Str("Status")}, kUnknownInterface},
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Str(std::string(300, 'S'))}, kUnknownProperty},
      {kItemPath, kProps, "Set", {V::Str(kItem), V::Str(std::string(300, 'S')), NoData()}, kUnknownProperty},
      {kItemPath, kProps, "Set", {V::Str(kItem), V::Str("Status"), V::Variant(V::Str("Passive"))}, kReadOnly},
      {kItemPath,
       kProps,
       "Set",
       {V::Str(kItem), V::Str("Nothing"), V::Variant(V::Int32(1))},
       kUnknownProperty},
      {kItemPath,
       kProps,
       "Set",
       {V::Str("org.example.Nothing"), V::Str("Status"), NoData()},
       kUnknownInterface},
      {kItemPath, kProps, "Set", {V::Str(kItem), V::Str("Status")}, kInvalidArgs, "'ssv'"},
      {kItemPath, kProps, "Frobnicate", {}, kUnknownMethod},
      {kItemPath, kIntro, "Introspect", {}, kOk, {}, "s"},
      {kItemPath, kIntro, "Introspect", {V::Str("x")}, kInvalidArgs, "''"},

      // The menu: GetLayout(parent, depth, property names).
      {kMenuPath, kMenu, "GetLayout", {V::Int32(0), V::Int32(-1), V::StrArray({})}, kOk, {}, "u(ia{sv}av)"},
      {kMenuPath,
       kMenu,
       "GetLayout",
       {V::Int32(0), V::Int32(0), V::StrArray({"label"})},
       kOk,
       {},
       "u(ia{sv}av)"},
      {kMenuPath,
       kMenu,
       "GetLayout",
       {V::Int32(1), V::Int32(INT_MAX), V::StrArray({"x"})},
       kOk,
       {},
       "u(ia{sv}av)"},
      {kMenuPath, kMenu, "GetLayout", {V::Int32(99999), V::Int32(-1), V::StrArray({})}, kInvalidArgs},
      {kMenuPath, kMenu, "GetLayout", {V::Int32(INT_MIN), V::Int32(INT_MIN), V::StrArray({})}, kInvalidArgs},
      {kMenuPath, kMenu, "GetLayout", {V::Int32(-1), V::Int32(-1), V::StrArray({})}, kInvalidArgs},
      {kMenuPath, kMenu, "GetLayout", {V::Int32(0), V::Int32(-1)}, kInvalidArgs, "'iias'"},
      {kMenuPath,
       kMenu,
       "GetLayout",
       {V::Int32(0), V::Int32(-1), V::StrArray({}), V::Int32(0)},
       kInvalidArgs,
       "'iias'"},
      {kMenuPath, kMenu, "GetLayout", {V::Str("0"), V::Int32(-1), V::StrArray({})}, kInvalidArgs, "'iias'"},
      // GetGroupProperties(ids, property names).
      {kMenuPath,
       kMenu,
       "GetGroupProperties",
       {V::Int32Array({1, 2}), V::StrArray({})},
       kOk,
       {},
       "a(ia{sv})"},
      {kMenuPath, kMenu, "GetGroupProperties", {V::Int32Array({}), V::StrArray({})}, kOk, {}, "a(ia{sv})"},
      {kMenuPath,
       kMenu,
       "GetGroupProperties",
       {V::Int32Array({INT_MAX, INT_MIN, -1}), V::StrArray({"label"})},
       kOk},
      {kMenuPath,
       kMenu,
       "GetGroupProperties",
       {V::Array("(ii)", {V::Struct({V::Int32(1), V::Int32(2)})}), V::StrArray({})},
       kInvalidArgs,
       "'aias'"},
      {kMenuPath,
       kMenu,
       "GetGroupProperties",
       {V::Array("{ii}", {V::Entry(V::Int32(1), V::Int32(2))}), V::StrArray({})},
       kInvalidArgs,
       "'aias'"},
      {kMenuPath, kMenu, "GetGroupProperties", {V::Int32Array({1})}, kInvalidArgs, "'aias'"},
      {kMenuPath, kMenu, "GetGroupProperties", {V::StrArray({"1"}), V::StrArray({})}, kInvalidArgs, "'aias'"},
      {kMenuPath,
       kMenu,
       "GetGroupProperties",
       {V::Int32Array({1}), V::StrArray({}), V::Int32(0)},
       kInvalidArgs},
      // GetProperty(id, name).
      {kMenuPath, kMenu, "GetProperty", {V::Int32(1), V::Str("label")}, kOk, {}, "v"},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(0), V::Str("children-display")}, kOk, {}, "v"},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(1), V::Str("nothing")}, kInvalidArgs},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(INT_MAX), V::Str("label")}, kInvalidArgs},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(1), V::Int32(1)}, kInvalidArgs, "'is'"},
      // Event(id, type, data, time): the root takes "opened" and "closed", as hosts send them.
      {kMenuPath, kMenu, "Event", {V::Int32(0), V::Str("opened"), NoData(), V::UInt32(0)}, kOk},
      {kMenuPath, kMenu, "Event", {V::Int32(0), V::Str("closed"), V::Variant(V::Str("")), V::UInt32(1)}, kOk},
      {kMenuPath, kMenu, "Event", {V::Int32(2), V::Str("clicked"), NoData(), V::UInt32(UINT_MAX)}, kOk},
      {kMenuPath,
       kMenu,
       "Event",
       {V::Int32(3), V::Str("hovered"), V::Variant(V::Struct({V::Int32(1), V::Str("x")})), V::UInt32(0)},
       kOk},
      {kMenuPath, kMenu, "Event", {V::Int32(99), V::Str("clicked"), NoData(), V::UInt32(0)}, kInvalidArgs},
      {kMenuPath,
       kMenu,
       "Event",
       {V::Int32(INT_MIN), V::Str("clicked"), NoData(), V::UInt32(0)},
       kInvalidArgs},
      {kMenuPath,
       kMenu,
       "Event",
       {V::Str("1"), V::Str("clicked"), NoData(), V::UInt32(0)},
       kInvalidArgs,
       "'isvu'"},
      {kMenuPath, kMenu, "Event", {V::Int32(1), V::Str("clicked"), NoData()}, kInvalidArgs, "'isvu'"},
      {kMenuPath,
       kMenu,
       "Event",
       {V::Int32(1), V::Str("clicked"), NoData(), V::UInt32(0), V::UInt32(0)},
       kInvalidArgs,
       "'isvu'"},
      {kMenuPath,
       kMenu,
       "Event",
       {V::Int32(1), V::Str("clicked"), V::Int32(0), V::UInt32(0)},
       kInvalidArgs,
       "'isvu'"},
      // EventGroup(events): an error when none of the ids is known.
      {kMenuPath, kMenu, "EventGroup", {V::Array("(isvu)", {Event(0, "opened")})}, kOk, {}, "ai"},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(isvu)", {Event(3, "clicked"), Event(77, "clicked")})},
       kOk,
       {},
       "ai"},
      {kMenuPath, kMenu, "EventGroup", {V::Array("(isvu)", {})}, kOk, {}, "ai"},
      // Data the menu does not use, however large or deep: a click on the greyed item, events
      // with variants nested as deep as a message may hold them.
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(isvu)", {Event(3, "clicked", V::Variant(V::Repeated(V::Str(""), 1000000)))})},
       kOk,
       {},
       "ai"},
      {kMenuPath, kMenu, "EventGroup", {V::Repeated(Event(2, "hovered", Nested(60)), 1000)}, kOk, {}, "ai"},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(isvu)", {Event(77, "clicked"), Event(INT_MIN, "x")})},
       kInvalidArgs},
      {kMenuPath, kMenu, "EventGroup", {V::Int32Array({1, 2})}, kInvalidArgs, "'a(isvu)'"},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(iivu)", {V::Struct({V::Int32(1), V::Int32(2), NoData(), V::UInt32(0)})})},
       kInvalidArgs,
       "'a(isvu)'"},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(isiu)", {V::Struct({V::Int32(1), V::Str("clicked"), V::Int32(0), V::UInt32(0)})})},
       kInvalidArgs},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(is)", {V::Struct({V::Int32(1), V::Str("clicked")})})},
       kInvalidArgs},
      {kMenuPath, kMenu, "EventGroup", {V::Array("(is)", {})}, kInvalidArgs},
      {kMenuPath,
       kMenu,
       "EventGroup",
       {V::Array("(isvu)", {Event(1, "hovered")}), V::Int32(0)},
       kInvalidArgs},
      {kMenuPath, kMenu, "EventGroup", {}, kInvalidArgs, "'a(isvu)'"},
      // AboutToShow(id), AboutToShowGroup(ids).
      {kMenuPath, kMenu, "AboutToShow", {V::Int32(0)}, kOk, {}, "b"},
      {kMenuPath, kMenu, "AboutToShow", {V::Int32(2)}, kOk, {}, "b"},
      {kMenuPath, kMenu, "AboutToShow", {V::Int32(-8)}, kInvalidArgs},
      {kMenuPath, kMenu, "AboutToShow", {V::Str("0")}, kInvalidArgs, "'i'"},
      {kMenuPath, kMenu, "AboutToShow", {}, kInvalidArgs, "'i'"},
      {kMenuPath, kMenu, "AboutToShowGroup", {V::Int32Array({0, 1, INT_MAX})}, kOk, {}, "aiai"},
      {kMenuPath, kMenu, "AboutToShowGroup", {V::Int32(0)}, kInvalidArgs, "'ai'"},
      {kMenuPath, kMenu, "Frobnicate", {}, kUnknownMethod},
      {kMenuPath,
       "org.example.Nothing",
       "GetLayout",
       {V::Int32(0), V::Int32(-1), V::StrArray({})},
       kUnknownInterface},
      // The menu's properties.
      {kMenuPath, kProps, "Get", {V::Str(kMenu), V::Str("Version")}, kOk, {}, "v"},
      {kMenuPath, kProps, "Get", {V::Str(kMenu), V::Str("IconThemePath")}, kOk, {}, "v"},
      {kMenuPath, kProps, "Get", {V::Str(kMenu), V::Str("Nothing")}, kUnknownProperty},
      {kMenuPath, kProps, "Get", {V::Str(kItem), V::Str("Version")}, kUnknownInterface},
      {kMenuPath, kProps, "GetAll", {V::Str(kMenu)}, kOk, {}, "a{sv}"},
      {kMenuPath, kProps, "GetAll", {V::Str(kIntro)}, kOk, {}, "a{sv}"},
      {kMenuPath, kProps, "GetAll", {V::Str(kLongName)}, kUnknownInterface},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(1), V::Str(std::string(300, 'l'))}, kInvalidArgs},
      {kMenuPath, kProps, "Set", {V::Str(kMenu), V::Str("Version"), V::Variant(V::UInt32(4))}, kReadOnly},
      {kMenuPath, kProps, "Set", {V::Str(kMenu), V::Str("Version"), V::UInt32(4)}, kInvalidArgs, "'ssv'"},
      {kMenuPath, kIntro, "Introspect", {}, kOk, {}, "s"},
  };
  for (const Case& c : table) {
    const std::string what = c.path + " " + c.interface + "." + c.member + "(" + SignatureOf(c.args) + ")";
    const WireReply reply = client_->Call(service_, c.path, c.interface, c.member, c.args);
    ASSERT_TRUE(reply.answered) << what << ": no answer";
    EXPECT_EQ(reply.error ? reply.errorName : kOk, c.error) << what << ": " << reply.text;
    if (!c.mention.empty()) {
      EXPECT_NE(reply.text.find(c.mention), std::string::npos) << what << ": " << reply.text;
    }
    if (!c.replySignature.empty()) {
      EXPECT_EQ(reply.signature, c.replySignature) << what;
    }
    ASSERT_TRUE(StillAnswers()) << "after " << what;
  }
  // What got through: the good presses (with their points, extreme ones too), and no click on
  // the greyed item (id 2) nor on Exit.
  Pump();
  std::vector<QPoint> expected = {{10, 20}, {INT_MIN, INT_MAX}, {1, 2}, {-5, -7}, {INT_MAX, INT_MAX}};
  EXPECT_EQ(gestures_, expected);
  EXPECT_EQ(exitClicks_, 0);
}

// EventGroup against a table of groups: its answer (the error when no event names the root or an
// item, else the ids that name none, each once and no more than 256 of them) and the items it
// chooses (enabled ones, each once, in the order first clicked, after the answer).
TEST_F(DBusProtocolTest, EventGroupsAnswerTheIdsNoItemHasAndChooseEachClickedItemOnce) {
  // Items 1 (Exit) and 2 (the address) can be chosen here; 3 (the host name) is greyed.
  menu_->actions()[1]->setEnabled(true);
  std::vector<int> chosen;
  QObject context;
  for (int i = 0; i < 3; ++i)
    QObject::connect(menu_->actions()[i], &QAction::triggered, &context,
                     [&chosen, i] { chosen.push_back(i + 1); });
  auto event = [](int id, std::string type) {
    return V::Struct({V::Int32(id), V::Str(std::move(type)), NoData(), V::UInt32(0)});
  };
  std::vector<V> manyUnknown;
  std::vector<int> first256;
  for (int id = 100; id < 400; ++id) {
    manyUnknown.push_back(event(id, "clicked"));
    if (id < 356) first256.push_back(id);
  }
  manyUnknown.push_back(event(2, "clicked"));
  std::vector<V> longGroup(10000, event(1, "hovered"));
  longGroup[5000] = event(2, "clicked");
  struct GroupCase {
    std::string what;
    std::vector<V> events;
    std::string error;  // kOk: a reply
    std::vector<int> unknown;
    std::vector<int> chosen;
  };
  const std::vector<GroupCase> table = {
      {"no events", {}, kOk, {}, {}},
      {"the root opened", {event(0, "opened")}, kOk, {}, {}},
      {"the root clicked", {event(0, "clicked")}, kOk, {}, {}},
      {"Exit clicked", {event(1, "clicked")}, kOk, {}, {1}},
      {"hovered, then clicked twice",
       {event(1, "hovered"), event(1, "clicked"), event(1, "clicked")},
       kOk,
       {},
       {1}},
      {"two items", {event(2, "clicked"), event(1, "clicked"), event(2, "clicked")}, kOk, {}, {2, 1}},
      {"a greyed item", {event(3, "clicked")}, kOk, {}, {}},
      {"types that are not clicked",
       {event(1, "Clicked"), event(1, ""), event(1, "clicked" + std::string(1u << 20, 'x'))},
       kOk,
       {},
       {}},
      {"unknown ids beside an item",
       {event(77, "clicked"), event(1, "clicked"), event(77, "x"), event(-5, "clicked"), event(INT_MIN, "")},
       kOk,
       {77, -5, INT_MIN},
       {1}},
      {"300 unknown ids, then an item", manyUnknown, kOk, first256, {2}},
      {"10,000 events, one click among them", longGroup, kOk, {}, {2}},
      {"only unknown ids", {event(77, "clicked"), event(INT_MAX, "opened")}, kInvalidArgs, {}, {}},
      {"an unknown id with a type of 1 MB", {event(-1, std::string(1u << 20, 'c'))}, kInvalidArgs, {}, {}},
  };
  for (const GroupCase& c : table) {
    const WireReply reply =
        client_->Call(service_, kMenuPath, kMenu, "EventGroup", {V::Array("(isvu)", c.events)}, 30000);
    ASSERT_TRUE(reply.answered) << c.what;
    EXPECT_EQ(reply.error ? reply.errorName : kOk, c.error) << c.what << ": " << reply.text;
    if (c.error == kOk) {
      EXPECT_EQ(reply.signature, "ai") << c.what;
      EXPECT_EQ(std::vector<int>(reply.ints.begin(), reply.ints.end()), c.unknown) << c.what;
    }
    // A choice is on its way once the answer is: one turn of the event loop runs it.
    Pump();
    EXPECT_EQ(chosen, c.chosen) << c.what;
    chosen.clear();
  }
  ASSERT_TRUE(StillAnswers());
}

// The menu may go (the item leaves the bus) while a group's events are still read, or once they are
// read but before the menu has taken them: the call is answered once, as one on an object that is
// no more, and chooses nothing.
TEST_F(DBusProtocolTest, AnEventGroupTheMenuCouldNotFinishIsAnsweredOnceAndChoosesNothing) {
  const std::string self = QDBusConnection::sessionBus().baseService().toStdString();
  const QString path = QStringLiteral("/GoingMenu");
  for (const bool read : {false, true}) {
    const std::string what = read ? "read, not yet taken" : "still waiting to be read";
    ASSERT_TRUE(Until([] { return ReadingThread::Pending() == 0; })) << what;
    auto exporter = std::make_unique<qtui::DBusMenuExporter>(menu_.get());
    ASSERT_TRUE(exporter->Export(QDBusConnection::sessionBus(), path)) << what;
    // The reading thread is held until the exporter has handed it the call.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ReadingThread::Run([released] {
      released.wait();
      return true;
    });
    const std::uint32_t serial = client_->Send(self, path.toStdString(), kMenu, "EventGroup",
                                               {V::Array("(isvu)", {Event(1, "clicked")})});
    ASSERT_NE(serial, 0u) << what;
    ASSERT_TRUE(Until([] { return ReadingThread::Pending() == 2; })) << what;
    if (read) {
      // Read, and the answer posted to the exporter; the event loop does not turn meanwhile.
      release.set_value();
      ASSERT_TRUE(Until([] { return ReadingThread::Pending() == 0; }, false)) << what;
    }
    exporter.reset();
    const WireReply reply = client_->Wait(serial);
    ASSERT_TRUE(reply.answered) << what;
    EXPECT_EQ(reply.errorName, kUnknownObject) << what << ": " << reply.text;
    if (!read) release.set_value();
    ASSERT_TRUE(Until([] { return ReadingThread::Pending() == 0; })) << what;
    Pump();
    EXPECT_EQ(exitClicks_, 0) << what;
    // No second answer: one would come before the answer to a call made after it.
    const WireReply ping = client_->Call(self, "/", kPeer, "Ping", {});
    ASSERT_TRUE(ping.answered && !ping.error) << what;
    EXPECT_FALSE(client_->Wait(serial, 0).answered) << what;
  }
  ASSERT_TRUE(StillAnswers());
}

TEST_F(DBusProtocolTest, ReplyAboutPropertiesOfManyIdsNamesEachItemOfTheMenuOnce) {
  std::vector<std::int32_t> ids(100000, 1);
  ids.push_back(3);
  ids.push_back(1);
  ids.push_back(500);
  ids.push_back(3);
  const WireReply reply =
      client_->Call(service_, kMenuPath, kMenu, "GetGroupProperties",
                    {V::Int32Array(ids), V::StrArray(std::vector<std::string>(1000, "label"))});
  ASSERT_TRUE(reply.answered && !reply.error) << reply.errorName;
  // Read back through Qt: ids 1 and 3, in that order, each with its label only.
  const std::vector<NamedItem> items = GroupProperties({1, 1, 3, 1, 9, 3}, {QStringLiteral("label")});
  std::vector<int> got;
  for (const NamedItem& item : items) {
    got.push_back(item.id);
    EXPECT_EQ(item.properties, QStringList{QStringLiteral("label")});
  }
  EXPECT_EQ(got, (std::vector<int>{1, 3}));
}

TEST_F(DBusProtocolTest, ReplyAboutPropertiesOfOnlyUnknownIdsNamesNoItemAndOfNoIdsEveryItem) {
  auto idsNamed = [this](const QList<int>& ids) {
    std::vector<int> got;
    for (const NamedItem& item : GroupProperties(ids, {})) got.push_back(item.id);
    return got;
  };
  EXPECT_EQ(idsNamed({99}), std::vector<int>());
  EXPECT_EQ(idsNamed({-1, -5}), std::vector<int>());
  EXPECT_EQ(idsNamed({99, 2}), std::vector<int>{2});
  EXPECT_EQ(idsNamed({}), (std::vector<int>{0, 1, 2, 3}));
}

// What an error repeats of a client's text is its start, however long the text: names of 1 MB in
// every place an error names them.
TEST_F(DBusProtocolTest, ErrorsRepeatOnlyTheStartOfALongName) {
  const std::string name(1u << 20, 'n');
  const std::vector<Case> table = {
      {kItemPath, kProps, "Get", {V::Str(name), V::Str("Status")}, kUnknownInterface},
      {kItemPath, kProps, "Get", {V::Str(kItem), V::Str(name)}, kUnknownProperty},
      {kItemPath, kProps, "GetAll", {V::Str(name)}, kUnknownInterface},
      {kItemPath, kProps, "Set", {V::Str(kItem), V::Str(name), NoData()}, kUnknownProperty},
      {kMenuPath, kProps, "Get", {V::Str(kMenu), V::Str(name)}, kUnknownProperty},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(1), V::Str(name)}, kInvalidArgs},
      {kMenuPath, kMenu, "GetProperty", {V::Int32(0), V::Str(name)}, kInvalidArgs},
  };
  for (const Case& c : table) {
    const std::string what = c.path + " " + c.interface + "." + c.member;
    const WireReply reply = client_->Call(service_, c.path, c.interface, c.member, c.args);
    ASSERT_TRUE(reply.answered) << what;
    EXPECT_EQ(reply.errorName, c.error) << what;
    EXPECT_LT(reply.text.size(), 300u) << what;
    EXPECT_NE(reply.text.find("nnnn"), std::string::npos) << what << ": " << reply.text;
  }
  ASSERT_TRUE(StillAnswers());
}

// A call larger than the messages libdbus lets a connection hold unread (63 MB) is answered, and
// so is everything after it: the connection goes on reading once the call is freed.
TEST_F(DBusProtocolTest, BothObjectsGoOnAnsweringAfterACallOf70MB) {
  const std::string huge(70u << 20, 'x');
  for (const std::string& path : {kMenuPath, kItemPath}) {
    const WireReply reply =
        client_->Call(service_, path, kProps, "Get", {V::Str(huge), V::Str("Status")}, 60000);
    ASSERT_TRUE(reply.answered) << path;
    EXPECT_EQ(reply.errorName, kUnknownInterface) << path;
    ASSERT_TRUE(StillAnswers()) << "after 70 MB to " << path;
  }
  const WireReply ping = client_->Call(service_, kMenuPath, kPeer, "Ping", {});
  EXPECT_TRUE(ping.answered && !ping.error);
}

// A client that asks for the item's pictures 20,000 times (100 KB a reply) and reads none of the
// replies: the program holds a bounded part of what it asked for, and another client is answered
// all the while, also for the pictures.
TEST_F(DBusProtocolTest, AClientThatReadsNoReplyNeitherBloatsTheProgramNorStarvesOthers) {
  WireClient greedy(std::getenv("DBUS_SESSION_BUS_ADDRESS"), Pump);
  ASSERT_TRUE(greedy.Connected());
  greedy.StopReading();
  const double before = ResidentMb();
  double most = before;
  for (int n = 0; n < 20000; ++n) {
    ASSERT_NE(greedy.Send(service_, kItemPath, kProps, "GetAll", {V::Str(kItem)}), 0u) << n;
    if (n % 500 == 0) {
      Pump();
      most = std::max(most, ResidentMb());
    }
  }
  const WireReply other = client_->Call(service_, kItemPath, kProps, "GetAll", {V::Str(kItem)}, 30000);
  ASSERT_TRUE(other.answered) << "another client is starved";
  EXPECT_EQ(other.signature, "a{sv}") << other.errorName;
  EXPECT_TRUE(StillAnswers());
  most = std::max(most, ResidentMb());
  // The old program held every reply the bus would not take: above a gigabyte. (AddressSanitizer
  // keeps up to 256 MB of freed memory aside before it reuses it.)
#ifdef __SANITIZE_ADDRESS__
  constexpr double kMostMb = 150.0 + 300.0;
#else
  constexpr double kMostMb = 150.0;
#endif
  EXPECT_LT(most - before, kMostMb) << "resident set " << before << " MB, then " << most << " MB";
}

// Messages made at random from the type grammar: signatures of one to four complete types, each
// nested up to four deep, with random values; sent to the objects' members (and some others)
// with their own signature now and then. Every one must be answered.
class RandomMessages {
 public:
  explicit RandomMessages(unsigned seed) : random_(seed) {}

  V Value(int depth) {
    static const char basics[] = "ybnqiuxtdsog";
    const int pick = Below(depth >= 4 ? 12 : 16);
    if (pick < 12) return Basic(basics[pick]);
    switch (pick) {
      case 12:
        return V::Variant(Value(depth + 1));
      case 13: {
        std::vector<V> fields;
        const int n = 1 + Below(4);
        for (int i = 0; i < n; ++i) fields.push_back(Value(depth + 1));
        return V::Struct(std::move(fields));
      }
      case 14: {
        // An array of one element type: a first element made at random, the others of its type.
        const int n = Below(4);
        V first = Value(depth + 1);
        std::vector<V> elements;
        for (int i = 0; i < n; ++i) elements.push_back(Like(first, depth + 1));
        return V::Array(first.signature, std::move(elements));
      }
      default: {
        static const char keys[] = "ybnqiuxtdsog";
        V key = Basic(keys[Below(12)]);
        V value = Value(depth + 1);
        std::vector<V> entries;
        const int n = Below(3);
        for (int i = 0; i < n; ++i) entries.push_back(V::Entry(Like(key, depth + 1), Like(value, depth + 1)));
        return V::Array("{" + key.signature + value.signature + "}", std::move(entries));
      }
    }
  }

  // Another value of the same type as `model`, with values of its own.
  V Like(const V& model, int depth) {
    const char type = model.signature[0];
    if (type == 'v') return V::Variant(Value(depth + 1));
    if (type == '(') {
      std::vector<V> fields;
      for (const V& field : model.items) fields.push_back(Like(field, depth + 1));
      return V::Struct(std::move(fields));
    }
    if (type == '{') return V::Entry(Like(model.items[0], depth), Like(model.items[1], depth));
    if (type == 'a') {
      V out = model;  // its elements, already of the type
      return out;
    }
    return Basic(type);
  }

  V Basic(char type) {
    static const std::int64_t extremes[] = {0, 1, -1, INT_MIN, INT_MAX, 3, 2, LLONG_MIN};
    const std::int64_t n = Below(3) == 0 ? extremes[Below(8)] : static_cast<std::int64_t>(random_());
    switch (type) {
      case 'y':
        return V::Byte(static_cast<std::uint8_t>(n));
      case 'b':
        return V::Bool(n & 1);
      case 'n':
        return V::Int16(static_cast<std::int16_t>(n));
      case 'q':
        return V::UInt16(static_cast<std::uint16_t>(n));
      case 'i':
        return V::Int32(static_cast<std::int32_t>(n));
      case 'u':
        return V::UInt32(static_cast<std::uint32_t>(n));
      case 'x':
        return V::Int64(n);
      case 't':
        return V::UInt64(static_cast<std::uint64_t>(n));
      case 'd':
        return V::Double(static_cast<double>(n) / 7.0);
      case 'o':
        return V::Path(Below(2) ? "/" : "/MenuBar/p" + Word());
      case 'g':
        return V::Sig(Value(3).signature);
      default:
        return V::Str(Below(3) == 0 ? Member() : Word());
    }
  }

  std::string Word() {
    std::string out;
    const int n = Below(12);
    for (int i = 0; i < n; ++i) out += static_cast<char>('a' + Below(26));
    return out;
  }

  std::string Member() {
    static const char* members[] = {"GetLayout",
                                    "GetGroupProperties",
                                    "GetProperty",
                                    "Event",
                                    "EventGroup",
                                    "AboutToShow",
                                    "AboutToShowGroup",
                                    "Activate",
                                    "SecondaryActivate",
                                    "ContextMenu",
                                    "Scroll",
                                    "Get",
                                    "GetAll",
                                    "Set",
                                    "Introspect",
                                    "label",
                                    "enabled",
                                    "clicked",
                                    "opened",
                                    "Status",
                                    "IconPixmap",
                                    "Frob"};
    return members[Below(static_cast<int>(std::size(members)))];
  }

  std::string Interface(const std::string& own) {
    switch (Below(6)) {
      case 0:
        return "";
      case 1:
        return kProps;
      case 2:
        return kIntro;
      case 3:
        return "org.example.I" + std::to_string(Below(3));
      default:
        return own;
    }
  }

  // One call's arguments: now and then exactly the member's own signature.
  std::vector<V> Arguments(const std::string& member) {
    if (Below(4) == 0) {
      if (member == "GetLayout") return {Basic('i'), Basic('i'), V::StrArray({Word()})};
      if (member == "GetGroupProperties")
        return {V::Int32Array({Small(), Small(), Small()}), V::StrArray({})};
      if (member == "GetProperty") return {V::Int32(Small()), Basic('s')};
      if (member == "Event") return {V::Int32(Small()), Basic('s'), V::Variant(Value(2)), Basic('u')};
      if (member == "EventGroup")
        return {V::Array(
            "(isvu)", {V::Struct({V::Int32(Small()), V::Str("hovered"), V::Variant(Value(2)), Basic('u')})})};
      if (member == "AboutToShow") return {V::Int32(Small())};
      if (member == "AboutToShowGroup") return {V::Int32Array({Small(), Small()})};
      if (member == "Scroll") return {Basic('i'), Basic('s')};
      if (member == "Get") return {Basic('s'), Basic('s')};
      if (member == "Set") return {Basic('s'), Basic('s'), V::Variant(Value(1))};
      if (member == "GetAll") return {Basic('s')};
      return {Basic('i'), Basic('i')};
    }
    std::vector<V> out;
    const int n = Below(5);
    for (int i = 0; i < n; ++i) out.push_back(Value(0));
    // A signature has at most 255 characters.
    while (SignatureOf(out).size() > 255) out.pop_back();
    return out;
  }

  int Small() { return Below(6) - 1; }
  int Below(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }

 private:
  std::mt19937 random_;
};

TEST_F(DBusProtocolTest, MessagesMadeAtRandomFromTheTypeGrammarAreAllAnswered) {
  unsigned seed = 20260615;
  if (const char* given = std::getenv("QUORVEL_DBUS_FUZZ_SEED"))
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  constexpr int kPerObject = 10000;
  constexpr int kBatch = 64;
  RandomMessages random(seed);
  struct Target {
    std::string path;
    std::string interface;
  };
  for (const Target& target : {Target{kMenuPath, kMenu}, Target{kItemPath, kItem}}) {
    std::map<std::string, int> answers;  // by error name; "" for a reply
    int sent = 0;
    while (sent < kPerObject) {
      std::vector<std::pair<std::uint32_t, std::string>> batch;
      for (int i = 0; i < kBatch; ++i, ++sent) {
        const std::string member = random.Member();
        const std::string interface = random.Interface(target.interface);
        const std::vector<V> args = random.Arguments(member);
        batch.emplace_back(client_->Send(service_, target.path, interface, member, args),
                           interface + "." + member + "(" + SignatureOf(args) + ")");
      }
      for (const auto& [serial, what] : batch) {
        const WireReply reply = client_->Wait(serial);
        ASSERT_TRUE(reply.answered) << target.path << " " << what << " not answered; seed " << seed
                                    << " (QUORVEL_DBUS_FUZZ_SEED), message " << sent;
        ++answers[reply.error ? reply.errorName : std::string()];
      }
    }
    ASSERT_TRUE(StillAnswers()) << target.path << ": seed " << seed;
    // The messages reached the methods themselves, not only the checks in front of them.
    EXPECT_GT(answers[""], kPerObject / 50) << target.path << ": seed " << seed;
    EXPECT_GT(answers[kInvalidArgs], kPerObject / 10) << target.path << ": seed " << seed;
    EXPECT_GT(answers[kUnknownMethod], 0) << target.path << ": seed " << seed;
    EXPECT_GT(answers[kUnknownInterface], 0) << target.path << ": seed " << seed;
  }
}

}  // namespace
