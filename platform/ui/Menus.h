// A popup menu and its items.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Component.h"
#include "LayoutClasses.h"
#include "Object.h"

class TPopupMenu;

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  // A disabled item is shown greyed and cannot be chosen.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

  TPopupMenu* Menu() const { return menu_; }

  // Chooses the item as the user would.
  void Click();

  TNotifyEvent OnClick;

 private:
  friend class TPopupMenu;
  void Attach(ui::NativeMenu& menu);

  std::string caption_;
  bool enabled_ = true;
  TPopupMenu* menu_ = nullptr;
  std::unique_ptr<ui::NativeMenuItem> native_;
};

class TPopupMenu : public TComponent, public TLayoutContainer {
 public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  void Add(TMenuItem* item);
  void Remove(TMenuItem* item);

  // Opens the menu at a screen position; returns at once, a choice comes later.
  void Popup(int x, int y);

  // The native menu, made when first needed with the items as they are then (a tray icon hands
  // it to hosts that draw the menu themselves).
  ui::NativeMenu& Native();
  // `gone` runs when the menu is destroyed, so that whoever holds on to it lets go; once per key.
  void NotifyDestruction(const void* key, std::function<void()> gone);
  void RemoveDestructionNotice(const void* key);

  bool AddLayoutChild(TComponent* child) override;

 private:
  std::vector<TMenuItem*> items_;
  std::unique_ptr<ui::NativeMenu> native_;
  std::vector<std::pair<const void*, std::function<void()>>> watchers_;
};
