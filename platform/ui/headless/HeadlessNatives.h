// The native objects of the headless backend: each writes what happens to it into its record and
// the backend's log.
#pragma once

#include <memory>
#include <string>

#include "HeadlessBackend.h"

namespace headless::natives {

// A handle onto a ControlRecord owned by its form's record. Destroying the handle marks the record
// dead and logs it, but keeps the record, so a test can still read the control's last bounds and
// text.
class Control final : public ui::NativeControl {
 public:
  Control(HeadlessBackend& backend, ControlRecord* record) : backend_(backend), record_(record) {}
  ~Control() override {
    record_->alive = false;
    backend_.log.push_back("control " + record_->name + " destroyed");
  }
  void SetBounds(int left, int top, int width, int height) override {
    record_->left = left;
    record_->top = top;
    record_->width = width;
    record_->height = height;
  }
  void SetText(const std::string& text) override { record_->text = text; }
  std::string Text() const override { return record_->text; }
  void SetFont(const TFont& font) override { record_->font = font; }
  ControlRecord* Record() const { return record_; }

 private:
  HeadlessBackend& backend_;
  ControlRecord* record_;
};

class Form final : public ui::NativeForm {
 public:
  Form(HeadlessBackend& backend, FormRecord* record) : backend_(backend), record_(record) {}
  // visible is cleared directly, so a destroyed window logs only "destroyed", never "hidden". The
  // form's control records are left as they are; each is marked dead only by its own Control
  // handle.
  ~Form() override {
    record_->alive = false;
    record_->visible = false;
    backend_.log.push_back("form " + record_->name + " destroyed");
  }
  std::unique_ptr<ui::NativeControl> CreateControl(ui::ControlKind kind, const std::string& name,
                                                   std::function<void()> click) override {
    // The click handler is stored on the record; Backend::Click calls it only while the form is
    // visible, and PressEnter only when the control is the focused button.
    auto record = std::make_unique<ControlRecord>();
    record->name = name;
    record->kind = kind;
    record->click = std::move(click);
    ControlRecord* raw = record.get();
    record_->controls.push_back(std::move(record));
    return std::make_unique<Control>(backend_, raw);
  }
  void SetCaption(const std::string& caption) override { record_->caption = caption; }
  void SetGeometry(int left, int top, int clientWidth, int clientHeight) override {
    record_->left = left;
    record_->top = top;
    record_->clientWidth = clientWidth;
    record_->clientHeight = clientHeight;
  }
  void SetBorder(TBorderStyle style, TBorderIcons icons) override {
    record_->borderStyle = style;
    record_->borderIcons = icons;
  }
  void SetColor(TColor color) override { record_->color = color; }
  void SetIcon(const TIconImage* icon) override { record_->icon = icon; }
  void SetTabOrder(const std::vector<ui::NativeControl*>& order) override {
    record_->tabOrder.clear();
    // Each control is stored by name; a control that is not a headless Control is stored as an
    // empty name.
    for (ui::NativeControl* control : order) record_->tabOrder.push_back(Name(control));
  }
  // A null control clears the focus to an empty name.
  void SetFocusControl(ui::NativeControl* control) override { record_->focus = control ? Name(control) : ""; }
  void SetVisible(bool visible) override {
    // Only real changes are logged, so showing a shown form twice gives one "shown" line.
    // everShown, once set, is never cleared.
    if (visible == record_->visible) return;
    record_->visible = visible;
    if (visible) record_->everShown = true;
    backend_.log.push_back("form " + record_->name + (visible ? " shown" : " hidden"));
  }
  void SetMinimized(bool minimized) override { record_->minimized = minimized; }
  // Records the name in foreground only; neither visible nor minimized changes.
  void BringToFront() override { backend_.foreground = record_->name; }

 private:
  static std::string Name(ui::NativeControl* control) {
    auto* own = dynamic_cast<Control*>(control);
    return own ? own->Record()->name : std::string();
  }

  HeadlessBackend& backend_;
  FormRecord* record_;
};

// Holds no tick logic itself: Backend::Tick drives the record, and destroying this handle clears
// alive, which stops the ticks and logs "stopped".
class Timer final : public ui::NativeTimer {
 public:
  Timer(HeadlessBackend& backend, TimerRecord* record) : backend_(backend), record_(record) {}
  ~Timer() override {
    record_->alive = false;
    backend_.log.push_back("timer " + std::to_string(record_->interval) + " stopped");
  }

 private:
  HeadlessBackend& backend_;
  TimerRecord* record_;
};

class MenuItem final : public ui::NativeMenuItem {
 public:
  MenuItem(HeadlessBackend& backend, MenuItemRecord* record) : backend_(backend), record_(record) {}
  ~MenuItem() override {
    record_->alive = false;
    backend_.log.push_back("item " + record_->name + " destroyed");
  }
  void SetCaption(const std::string& caption) override { record_->caption = caption; }
  void SetEnabled(bool enabled) override { record_->enabled = enabled; }

 private:
  HeadlessBackend& backend_;
  MenuItemRecord* record_;
};

class Menu final : public ui::NativeMenu {
 public:
  Menu(HeadlessBackend& backend, MenuRecord* record) : backend_(backend), record_(record) {}
  ~Menu() override {
    record_->alive = false;
    backend_.log.push_back("menu " + record_->name + " destroyed");
  }
  // Items keep the order in which they were added; ChooseMenuItem finds them by name and needs
  // alive and enabled.
  std::unique_ptr<ui::NativeMenuItem> AddItem(const std::string& name, std::function<void()> click) override {
    auto record = std::make_unique<MenuItemRecord>();
    record->name = name;
    record->click = std::move(click);
    MenuItemRecord* raw = record.get();
    record_->items.push_back(std::move(record));
    return std::make_unique<MenuItem>(backend_, raw);
  }
  void Popup(int x, int y) override {
    MenuRecord::Popup popup;
    popup.at = {x, y};
    // The captions and enabled flags are copied as they stand now, skipping dead items, so later
    // SetCaption or SetEnabled calls leave recorded popups unchanged.
    for (const auto& item : record_->items)
      if (item->alive) popup.items.emplace_back(item->caption, item->enabled);
    record_->popups.push_back(std::move(popup));
    backend_.log.push_back("menu " + record_->name + " popup");
  }
  // Used by TrayIcon::RecordOf to tie a tray icon to this menu's record.
  MenuRecord* Record() const { return record_; }

 private:
  HeadlessBackend& backend_;
  MenuRecord* record_;
};

class AppWindow final : public ui::NativeAppWindow {
 public:
  AppWindow(HeadlessBackend& backend, AppWindowRecord* record) : backend_(backend), record_(record) {}
  // Unlike the other natives, this one writes no log line when destroyed.
  ~AppWindow() override { record_->alive = false; }
  void SetTitle(const std::string& title) override { record_->title = title; }
  void SetIcon(const TIconImage* icon) override { record_->icon = icon; }
  void SetState(ui::AppWindowState state) override {
    record_->state = state;
    // Every call logs, even one that repeats the current state, unlike Form::SetVisible.
    switch (state) {
      case ui::AppWindowState::Hidden:
        backend_.log.push_back("appwindow hidden");
        break;
      case ui::AppWindowState::Minimized:
        backend_.log.push_back("appwindow minimized");
        break;
      case ui::AppWindowState::Restored:
        backend_.log.push_back("appwindow restored");
        break;
    }
  }
  void BringToFront() override { backend_.foreground = "app"; }

 private:
  HeadlessBackend& backend_;
  AppWindowRecord* record_;
};

class TrayIcon final : public ui::NativeTrayIcon {
 public:
  TrayIcon(HeadlessBackend& backend, TrayRecord* record) : backend_(backend), record_(record) {}
  // Whatever the desktop answers, the icon goes.
  ~TrayIcon() override {
    // An icon already gone through Remove or TrayLose is neither reported to duringTray nor logged
    // a second time.
    if (!record_->present) return;
    if (backend_.duringTray) backend_.duringTray("remove");
    record_->present = false;
    backend_.log.push_back("tray remove");
  }
  void SetPicture(const TIconImage* icon, const std::string& hint) override {
    record_->icon = icon;
    record_->hint = hint;
    backend_.log.push_back("tray picture");
  }
  void SetMenu(ui::NativeMenu* menu) override { record_->menu = RecordOf(menu); }
  bool Remove() override {
    if (backend_.duringTray) backend_.duringTray("remove");
    // A refused removal leaves present true, so when the handle is later destroyed the destructor
    // calls duringTray again and logs "tray remove".
    if (backend_.refuseTrayRemove) {
      backend_.log.push_back("tray remove refused");
      return false;
    }
    record_->present = false;
    backend_.log.push_back("tray remove");
    return true;
  }

  static MenuRecord* RecordOf(ui::NativeMenu* menu) {
    // dynamic_cast of a null pointer gives null, so SetMenu(nullptr) clears the icon's menu
    // record.
    auto* own = dynamic_cast<Menu*>(menu);
    return own ? own->Record() : nullptr;
  }

 private:
  HeadlessBackend& backend_;
  TrayRecord* record_;
};

}  // namespace headless::natives
