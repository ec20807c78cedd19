// A QMenu on the session bus as a com.canonical.dbusmenu object, for tray hosts that draw an
// item's menu themselves (StatusNotifierItem). The host reads the layout and the items' label and
// enabled state, and reports a choice with Event("clicked"), which triggers the QAction (and so
// runs the item's click handler) once the reply is on its way.
//
// The exporter follows the menu: a changed caption or enabled state (the program rewrites two
// captions every second) is announced with ItemsPropertiesUpdated and LayoutUpdated, gathered into
// one announcement per turn of the event loop; Qt reports no change for a text set to what it was.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "DBusDispatch.h"
#include "ReadingThread.h"
#include "SlicedWork.h"

class QAction;
class QMenu;

namespace qtui {

class PropertyNames;
struct EventGroupSummary;

class DBusMenuExporter final : public QDBusVirtualObject {
 public:
  static constexpr const char* kInterface = "com.canonical.dbusmenu";

  // Exports nothing yet: Export puts the object on the connection.
  explicit DBusMenuExporter(QMenu* menu);
  ~DBusMenuExporter() override;

  // Registers the object at `path`; false when the path is taken.
  bool Export(QDBusConnection connection, const QString& path);
  void SetMenu(QMenu* menu);
  unsigned Revision() const { return revision_; }
  // For a process going down under Qt (the exporter is then let go of, never destroyed): the calls
  // being read stay unanswered, and nothing is handed to the exporter any more.
  void Abandon() { calls_.Abandon(); }

  // A menu label as dbusmenu writes it: "_" marks the mnemonic, "__" is a plain underscore; Qt's
  // "&" marks it in the menu and "&&" is a plain ampersand.
  static QString Label(const QString& qtText);

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int IdOf(QAction* action);
  QAction* ActionOf(int id) const;
  void Watch(QAction* action);
  void Changed(QAction* action);
  void Announce();
  void AddMethods();
  bool Known(int id) const;
  void NoSuchItem(const QDBusMessage& message, int id);
  void Choose(QAction* action);
  void ReplyLayout(const QDBusMessage& message);
  void SendLayout(const QDBusMessage& message, int parent, int depth, const PropertyNames& wanted);
  void ReplyGroupProperties(const QDBusMessage& message);
  void SendGroupProperties(const QDBusMessage& message, bool anyId, std::vector<int> order,
                           const PropertyNames& wanted);
  void ReplyProperty(const QDBusMessage& message);
  void ReplyEvent(const QDBusMessage& message);
  void ReplyEventGroup(const QDBusMessage& message);
  void FinishEventGroup(const QDBusMessage& message, const EventGroupSummary& summary);
  void ReplyAboutToShow(const QDBusMessage& message);
  void ReplyAboutToShowGroup(const QDBusMessage& message);

  DBusDispatch dispatch_;
  QPointer<QMenu> menu_;
  QDBusConnection connection_{QString()};
  QString path_;
  bool exported_ = false;
  unsigned revision_ = 1;
  int nextId_ = 1;
  std::map<QAction*, int> ids_;  // stable for an action's life: a host may hold an id across changes
  std::map<int, QAction*> changed_;
  bool layoutChanged_ = false;
  bool announcePending_ = false;
  // Calls with long arrays are read a slice at a time, kSliceElements between looks at the clock.
  static constexpr int kSliceElements = 256;
  SlicedWork slices_;
  // Last, so that it goes first: the calls it answers as the exporter goes need none of the rest.
  CallsBeingRead calls_{this};
};

}  // namespace qtui
