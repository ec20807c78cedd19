/*
 * Keeps popup menus and their items linked to native menus, which are made only when first needed.
 * A TPopupMenu holds raw item pointers, and each item holds its menu and, once attached, its
 * native item. Both sides clear these links when either one is destroyed or an item moves to
 * another menu. Native() builds the native menu and attaches the items present then; items added
 * later attach at once. Destruction watchers let a holder such as a tray icon let go of the menu.
 */
#include "Menus.h"

#include <algorithm>

#include "Application.h"

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

TMenuItem::~TMenuItem() {
  // The native item goes first, then the menu drops this item, so the menu never keeps a dangling
  // pointer.
  native_.reset();
  if (menu_) menu_->Remove(this);
}

void TMenuItem::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (native_) native_->SetCaption(caption_);
}

void TMenuItem::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (native_) native_->SetEnabled(enabled_);
}

void TMenuItem::Click() {
  // A disabled item ignores the click, whether it comes from the native menu or from code.
  if (enabled_) qv::Raise(OnClick, this);
}

void TMenuItem::Attach(ui::NativeMenu& menu) {
  // The native callback does not run Click directly; the application's Dispatch runs it later.
  native_ = menu.AddItem(Name(), [this] { Application->Dispatch([this] { Click(); }); });
  native_->SetCaption(caption_);
  native_->SetEnabled(enabled_);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner) {}

TPopupMenu::~TPopupMenu() {
  // The list is moved out before it is walked, so a callback that adds or removes notices cannot
  // change it during the loop.
  const auto watchers = std::move(watchers_);
  watchers_.clear();
  for (const auto& [key, gone] : watchers) gone();
  // Items are not deleted here. Only their links are cut, so that their destructors never call
  // Remove on this menu.
  for (TMenuItem* item : items_) {
    item->native_.reset();
    item->menu_ = nullptr;
  }
  items_.clear();
  native_.reset();
}

void TPopupMenu::Add(TMenuItem* item) {
  // An item belongs to at most one menu. Adding it again first removes it, so the same menu never
  // lists it twice.
  if (item->menu_) item->menu_->Remove(item);
  item->menu_ = this;
  items_.push_back(item);
  // With no native menu yet, Native() attaches the item later.
  if (native_) item->Attach(*native_);
}

void TPopupMenu::Remove(TMenuItem* item) {
  // Items of another menu, or of no menu, are left alone.
  if (item->menu_ != this) return;
  item->native_.reset();
  item->menu_ = nullptr;
  std::erase(items_, item);
}

void TPopupMenu::Popup(int x, int y) {
  Native().Popup(x, y);
}

ui::NativeMenu& TPopupMenu::Native() {
  if (!native_) {
    native_ = ui::PlatformBackend().CreatePopupMenu(Name());
    for (TMenuItem* item : items_) item->Attach(*native_);
  }
  return *native_;
}

void TPopupMenu::NotifyDestruction(const void* key, std::function<void()> gone) {
  // Replaces an earlier notice under the same key, so each key has one.
  RemoveDestructionNotice(key);
  watchers_.emplace_back(key, std::move(gone));
}

void TPopupMenu::RemoveDestructionNotice(const void* key) {
  std::erase_if(watchers_, [key](const auto& entry) { return entry.first == key; });
}

bool TPopupMenu::AddLayoutChild(TComponent* child) {
  auto* item = dynamic_cast<TMenuItem*>(child);
  // Only menu items can be layout children. False leaves any other child to the caller.
  if (!item) return false;
  Add(item);
  return true;
}
