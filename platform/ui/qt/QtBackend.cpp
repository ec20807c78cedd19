// The Qt 6 backend: QApplication's loop, widgets for forms (QtForm), the taskbar window
// (QtAppWindow), the tray icon (QtTray), QTimer, QMenu and QMessageBox.
#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSessionManager>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Backend.h"
#include "PopupGrab.h"
#include "QtAppWindow.h"
#include "QtConvert.h"
#include "QtForm.h"
#include "QtMenu.h"
#include "QtPlatformCheck.h"
#include "QtShell.h"
#include "QtSignals.h"
#include "QtTray.h"
#include "Synchronize.h"

namespace qtui {

namespace {

// Runs the calls other threads queued for the GUI thread.
class Waker final : public QObject {
 public:
  static QEvent::Type Type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != Type()) return QObject::event(event);
    CheckSynchronize();
    return true;
  }
};

class Timer final : public ui::NativeTimer {
 public:
  Timer(unsigned intervalMs, std::function<void()> tick) {
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(static_cast<int>(intervalMs));
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [tick = std::move(tick)] { tick(); });
    timer_->start();
  }
  ~Timer() override {
    if (DisplayGone())
      (void)timer_.release();
    else
      timer_->stop();
  }

 private:
  std::unique_ptr<QTimer> timer_ = std::make_unique<QTimer>();
};

class MenuItem final : public ui::NativeMenuItem {
 public:
  explicit MenuItem(QAction* action) : action_(action) {}
  ~MenuItem() override {
    if (!DisplayGone()) std::unique_ptr<QAction> owned(action_.data());
  }
  void SetCaption(const std::string& caption) override {
    if (action_) action_->setText(ToQString(caption));
  }
  void SetEnabled(bool enabled) override {
    if (action_) action_->setEnabled(enabled);
  }

 private:
  QPointer<QAction> action_;
};

class Menu final : public ui::NativeMenu {
 public:
  explicit Menu(const std::string& name) {
    menu_->setObjectName(ToQString(name));
    LetKeysReachDisabledItems(menu_.get());
  }
  ~Menu() override {
    if (DisplayGone()) (void)menu_.release();
  }
  std::unique_ptr<ui::NativeMenuItem> AddItem(const std::string& name, std::function<void()> click) override {
    QAction* action = menu_->addAction(QString());
    action->setObjectName(ToQString(name));
    QObject::connect(action, &QAction::triggered, action, [click = std::move(click)] {
      if (click) click();
    });
    return std::make_unique<MenuItem>(action);
  }
  void Popup(int x, int y) override {
    if (PopupsNeedAParent()) {
      // Never a window of its own: without a focused window to hang from, the desktop's tray
      // shows the exported menu at the icon instead.
      QWidget* parent = PopupParent();
      if (!parent || !parent->windowHandle()) return;
      menu_->winId();
      menu_->windowHandle()->setTransientParent(parent->windowHandle());
    }
    menu_->popup(QPoint(x, y));
    KeepPopupGrabbed(menu_.get());
  }
  QMenu* Widget() { return menu_.get(); }

 private:
  std::unique_ptr<QMenu> menu_ = std::make_unique<QMenu>();
};

class QtBackend final : public ui::Backend {
 public:
  // Whatever is left at static destruction stays: Qt is not torn down that late.
  ~QtBackend() override {
    if (app_) keptToTheEnd_ = app_.release();
    keptWaker_ = waker_.release();
  }

  void Initialize(ui::AppEvents events) override {
    events_ = std::move(events);
    unavailable_ = CheckPlatform();
    if (!unavailable_.empty()) return;
    // The program reads no command line: Qt sees the program's name only.
    static char programName[] = "quorvel";
    static char* argv[] = {programName, nullptr};
    static int argc = 1;
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("Quorvel");
    // The desktop entry's name: the Wayland app_id, by which a desktop finds the program's name
    // and icon (X11 desktops go by WM_CLASS, "quorvel" "Quorvel", named in the entry too).
    QApplication::setDesktopFileName("org.quorvel.Quorvel");
    RememberDisplay();
    waker_ = std::make_unique<Waker>();
    QPointer<Waker> waker = waker_.get();
    SetWakeMainThread([waker] {
      // postEvent is safe from any thread; the event runs the queue on the GUI thread.
      if (waker) QCoreApplication::postEvent(waker.data(), new QEvent(Waker::Type()));
    });
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     waker_.get(), [] { CheckSynchronize(); });
    CatchCloseSignals([this] {
      if (events_.closeRequest) events_.closeRequest();
    });
    QObject::connect(app_.get(), &QGuiApplication::commitDataRequest, app_.get(),
                     [this](QSessionManager& manager) {
                       const bool consent = !events_.queryEndSession || events_.queryEndSession();
                       if (!consent) manager.cancel();
                       if (events_.endSession) events_.endSession(consent);
                     });
  }

  std::string Unavailable() const override { return unavailable_; }

  // Runs at process exit, once the application's windows are gone. The QApplication object is
  // left to the end of the process: parts of Qt that it would call on its way out may already be
  // gone by then.
  void Shutdown() override {
    if (loopDepth_ > 0) {
      // A loop never returned: Qt is ending the process from inside it because the X server has
      // gone (its "exit(1)"). The shutdown that needs no display has run, the history is written;
      // what is left of exit's work is Qt taking down a connection that is gone. The program
      // ends with its own status, 0.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    SetWakeMainThread({});
    // Tray icons taken away meanwhile wait for the loop to delete them; it runs no more.
    if (app_) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waker_.reset();
    keptToTheEnd_ = app_.release();
    events_ = {};
  }

  int TextHeight(const TFont& font) override { return QFontMetrics(ToQFont(font)).height(); }

  TSize TextExtent(const TFont& font, const std::string& text) override {
    const QFontMetrics metrics(ToQFont(font));
    return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
  }

  std::unique_ptr<ui::NativeForm> CreateForm(const std::string& name, ui::FormEvents events) override {
    return std::make_unique<QtForm>(name, std::move(events));
  }

  std::unique_ptr<ui::NativeAppWindow> CreateAppWindow(ui::AppWindowEvents events) override {
    return CreateQtAppWindow(std::move(events));
  }

  std::unique_ptr<ui::NativeTimer> CreateTimer(unsigned intervalMs, std::function<void()> tick) override {
    return std::make_unique<Timer>(intervalMs, std::move(tick));
  }

  std::unique_ptr<ui::NativeMenu> CreatePopupMenu(const std::string& name) override {
    return std::make_unique<Menu>(name);
  }

  std::unique_ptr<ui::NativeTrayIcon> CreateTrayIcon(ui::TrayIconSpec spec) override {
    return CreateQtTrayIcon(std::move(spec));
  }

  TPoint CursorPos() override {
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
  }

  void ShowMessageBox(const std::string& caption, const std::string& text, ui::MessageBoxIcon icon,
                      ui::MessageBoxButtons) override {
    if (!app_) {
      // No desktop to show a box on: the message goes to stderr.
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      std::fflush(stderr);
      return;
    }
    QMessageBox::Icon qicon = QMessageBox::Critical;
    if (icon == ui::MessageBoxIcon::Warning) qicon = QMessageBox::Warning;
    if (icon == ui::MessageBoxIcon::Information) qicon = QMessageBox::Information;
    // Over the window that was active, on its monitor; the rest of the application waits.
    QMessageBox box(qicon, ToQString(caption), ToQString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    ++loopDepth_;
    box.exec();
    --loopDepth_;
  }

  void RunLoop() override {
    if (app_ && !quit_) {
      ++loopDepth_;
      QApplication::exec();
      --loopDepth_;
    }
    quit_ = false;
  }

  void PostQuit() override {
    quit_ = true;
    if (app_) QCoreApplication::exit(0);
  }

  void Post(std::function<void()> call) override {
    if (!app_) return;
    auto run = [call = std::move(call)] { call(); };
    QMetaObject::invokeMethod(app_.get(), std::move(run), Qt::QueuedConnection);
  }

 private:
  ui::AppEvents events_;
  std::string unavailable_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<Waker> waker_;
  bool quit_ = false;
  int loopDepth_ = 0;  // loops of Qt's running now (the message loop, a box's)
  // What is left to the end of the process stays reachable from here.
  static inline QApplication* keptToTheEnd_ = nullptr;
  static inline Waker* keptWaker_ = nullptr;
};

}  // namespace

QMenu* QMenuOf(ui::NativeMenu* menu) {
  auto* own = dynamic_cast<Menu*>(menu);
  return own ? own->Widget() : nullptr;
}

}  // namespace qtui

ui::Backend& ui::PlatformBackend() {
  static qtui::QtBackend backend;
  return backend;
}
