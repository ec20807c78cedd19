/*
 * Gives the application its icon and nothing else: title, state and raising are ignored, and the
 * icon is skipped once the display is gone.
 */
#include "QtAppWindow.h"

#include <QApplication>

#include "QtConvert.h"
#include "QtShell.h"

namespace qtui {

namespace {

class QtAppWindow final : public ui::NativeAppWindow {
 public:
  void SetTitle(const std::string&) override {}
  void SetIcon(const TIconImage* icon) override {
    if (!DisplayGone()) QApplication::setWindowIcon(ToQIcon(icon));
  }
  void SetState(ui::AppWindowState) override {}
  void BringToFront() override {}
};

}  // namespace

// The events are not kept, since this object never reports anything back.
std::unique_ptr<ui::NativeAppWindow> CreateQtAppWindow(ui::AppWindowEvents) {
  return std::make_unique<QtAppWindow>();
}

}  // namespace qtui
