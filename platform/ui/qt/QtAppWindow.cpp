#include "QtAppWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "QtConvert.h"
#include "QtShell.h"
#include "TaskbarWindowState.h"

namespace qtui {

namespace {

// A one-pixel frameless top-level that is only ever shown minimised (its entry in the task list,
// nothing on the screen) unless the program restores it. What the window manager does to it comes
// back as the entry's events.
//
// On Wayland no window can leave the task list, so the main window carries its own entry there,
// and a compositor has no "minimised" to show or report: the taskbar window is not mapped at all
// and only keeps the state the program asked for.
class AppWidget final : public QWidget {
 public:
  explicit AppWidget(ui::AppWindowEvents events)
      : events_(std::move(events)), mapped_(QGuiApplication::platformName() != QLatin1String("wayland")) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(1, 1);
    move(0, 0);
  }

  void SetState(ui::AppWindowState state) {
    switch (state) {
      case ui::AppWindowState::Hidden:
        state_.Ask(TaskbarWindowState::Asked::Hidden);
        if (mapped_) hide();
        break;
      case ui::AppWindowState::Restored:
        state_.Ask(TaskbarWindowState::Asked::Restored);
        if (!mapped_) break;
        Apply(windowState() & ~Qt::WindowMinimized);
        show();
        break;
      case ui::AppWindowState::Minimized:
        state_.Ask(TaskbarWindowState::Asked::Minimized);
        if (!mapped_) break;
        if (!isVisible()) {
          showMinimized();
        } else if (!(windowState() & Qt::WindowMinimized)) {
          Apply(windowState() | Qt::WindowMinimized);
        }
        break;
    }
  }

  void Front() {
    if (!mapped_) return;
    raise();
    activateWindow();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_ || !isVisible()) return;
    switch (state_.Changed(windowState() & Qt::WindowMinimized)) {
      case TaskbarWindowState::Report::UserMinimized:
        Run(events_.minimize);
        break;
      case TaskbarWindowState::Report::UserRestored:
        // The user picked the entry: the application restores; the entry itself stays minimised
        // unless the program restored it meanwhile.
        Run(events_.restore);
        if (state_.Current() == TaskbarWindowState::Asked::Minimized && isVisible())
          Apply(windowState() | Qt::WindowMinimized);
        Run(events_.activated);
        break;
      case TaskbarWindowState::Report::None:
        break;
    }
  }

  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    Run(events_.close);
  }

 private:
  static void Run(const std::function<void()>& event) {
    if (event) event();
  }

  // A state the program sets: its own change event is no report of the user's.
  void Apply(Qt::WindowStates states) {
    applying_ = true;
    setWindowState(states);
    applying_ = false;
  }

  ui::AppWindowEvents events_;
  const bool mapped_;
  TaskbarWindowState state_;
  bool applying_ = false;
};

class QtAppWindow final : public ui::NativeAppWindow {
 public:
  explicit QtAppWindow(ui::AppWindowEvents events)
      : widget_(std::make_unique<AppWidget>(std::move(events))) {}
  ~QtAppWindow() override {
    if (DisplayGone())
      (void)widget_.release();
    else
      widget_->hide();
  }
  void SetTitle(const std::string& title) override { widget_->setWindowTitle(ToQString(title)); }
  void SetIcon(const TIconImage* icon) override {
    const QIcon qicon = ToQIcon(icon);
    widget_->setWindowIcon(qicon);
    QApplication::setWindowIcon(qicon);
  }
  // The last form going away at shutdown hides the entry: not on a display that is gone.
  void SetState(ui::AppWindowState state) override {
    if (!DisplayGone()) widget_->SetState(state);
  }
  void BringToFront() override { widget_->Front(); }

 private:
  std::unique_ptr<AppWidget> widget_;
};

}  // namespace

std::unique_ptr<ui::NativeAppWindow> CreateQtAppWindow(ui::AppWindowEvents events) {
  return std::make_unique<QtAppWindow>(std::move(events));
}

}  // namespace qtui
