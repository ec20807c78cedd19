#include "QtAppWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QWidget>

#include "QtConvert.h"
#include "QtShell.h"

namespace qtui {

namespace {

// A one-pixel frameless top-level that is only ever shown minimised (its entry in the task list,
// nothing on the screen) unless the program restores it. What the window manager does to it comes
// back as the entry's events.
class AppWidget final : public QWidget {
 public:
  explicit AppWidget(ui::AppWindowEvents events) : events_(std::move(events)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(1, 1);
    move(0, 0);
  }

  void SetState(ui::AppWindowState state) {
    switch (state) {
      case ui::AppWindowState::Hidden:
        restored_ = false;
        hide();
        break;
      case ui::AppWindowState::Restored:
        restored_ = true;
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        break;
      case ui::AppWindowState::Minimized:
        restored_ = false;
        if (!isVisible()) {
          showMinimized();
        } else if (!(windowState() & Qt::WindowMinimized)) {
          setWindowState(windowState() | Qt::WindowMinimized);
        }
        break;
    }
  }

  void Front() {
    raise();
    activateWindow();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || applying_) return;
    const bool minimized = windowState() & Qt::WindowMinimized;
    if (minimized && restored_) {
      // The user minimised the entry.
      restored_ = false;
      Run(events_.minimize);
    } else if (!minimized && !restored_ && isVisible()) {
      // The user picked the entry: the application restores; the entry itself stays minimised
      // unless the program restored it meanwhile.
      Run(events_.restore);
      if (!restored_ && isVisible()) {
        applying_ = true;
        setWindowState(windowState() | Qt::WindowMinimized);
        applying_ = false;
      }
      Run(events_.activated);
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

  ui::AppWindowEvents events_;
  bool restored_ = false;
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
