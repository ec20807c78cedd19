// An icon in the desktop's notification area, with a popup menu and the restore and minimise
// actions on the application's taskbar window.
//
// The component works on numbered messages: what the desktop reports over the icon arrives at the
// component's own window procedure as the callback message (1025) with the mouse message (512..521)
// in the second parameter; the end of the session arrives there as 17 and 22. While the icon is
// shown, the component also sees every message for the application's taskbar window before the
// application does (the interception).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Backend.h"
#include "Component.h"
#include "Messages.h"
#include "Object.h"
#include "UiTypes.h"

class TPopupMenu;

// The mouse gesture on the icon that triggers an action.
enum TTrayIconMessage {
  imClick,             // a press and release of one button
  imDoubleClick,       // a double-click with any button
  imMouseDown,         // a press of any button
  imMouseUp,           // a release of any button
  imLeftClickUp,       // a release of the left button
  imLeftDoubleClick,   // a double-click with the left button
  imRightClickUp,      // a release of the right button
  imRightDoubleClick,  // a double-click with the right button
  imNone               // nothing
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
// Sender, button, cursor position on the screen.
using TTrayMouseEvent = std::function<void(TObject* sender, TMouseButton button, int x, int y)>;

class TTrayIcon : public TComponent {
 public:
  static constexpr unsigned kCallbackMessage = qv::WM_USER + 1;

  // Prepares the registration with the notification area; adds no icon.
  explicit TTrayIcon(TComponent* owner);
  // Takes the icon away if it is there, whatever the desktop answers, ends the interception and
  // releases the component's window procedure.
  ~TTrayIcon() override;

  // The flag takes the new value before the desktop is asked. Showing: the desktop adds the icon
  // (refused, or an icon is there already: EOutOfResources "Cannot Create System Shell
  // Notification Icon"), then Hide becomes true and the interception starts. Hiding: the desktop
  // takes the icon away (refused, or there is no icon: EOutOfResources "Cannot Remove System
  // Shell Notification Icon"), then Hide becomes false and the interception stops. A refusal
  // leaves the interception as it was; an icon the desktop kept goes on reporting.
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  // The tooltip; the icon has one only when the hint is not empty.
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string hint);
  // The menu ShowMenu opens, also handed to hosts that draw the icon's menu themselves.
  TPopupMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(TPopupMenu* menu);
  // Only stored: true once the icon was added, false once it was removed.
  bool Hide() const { return hide_; }
  void SetHide(bool hide) { hide_ = hide; }
  TTrayIconMessage RestoreOn() const { return restoreOn_; }
  void SetRestoreOn(TTrayIconMessage gesture) { restoreOn_ = gesture; }
  TTrayIconMessage PopupMenuOn() const { return popupMenuOn_; }
  void SetPopupMenuOn(TTrayIconMessage gesture) { popupMenuOn_ = gesture; }
  // The picture is the application's: there is no image list to pick from or animate through, so
  // IconIndex and AnimateInterval are only stored and Animate stays off.
  int IconIndex() const { return iconIndex_; }
  void SetIconIndex(int index) { iconIndex_ = index; }
  int AnimateInterval() const { return animateInterval_; }
  void SetAnimateInterval(int interval) { animateInterval_ = interval; }
  bool Animate() const { return false; }
  void SetAnimate(bool) {}

  // Opens the popup menu at the cursor, after making the active form the foreground window.
  void ShowMenu();
  // Restores the application, shows its taskbar window restored and makes it the foreground
  // window. The main form's visibility is not touched.
  void Restore();
  // Minimises the application and hides its taskbar window.
  void Minimize();

  // True while the icon's interception of the application's messages is on.
  bool Intercepting() const { return intercepting_; }
  unsigned Id() const { return id_; }

  // The mouse message (512..521) that stands for what the desktop reported.
  static unsigned MouseMessageOf(ui::TrayActivation activation);

  void Loaded() override;

  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  TNotifyEvent OnClick;  // a press and release of one button over the icon
  TTrayMouseEvent OnMouseDown;
  TTrayMouseEvent OnMouseUp;
  TTrayMouseEvent OnMouseMove;
  TNotifyEvent OnCreate;   // once loading is complete
  TNotifyEvent OnDestroy;  // as destruction begins

 private:
  void Activated(ui::TrayActivation activation);
  void RemoveIcon();             // at the end of the session
  void Lost(ui::TrayLoss loss);  // the desktop dropped the icon for good
  ui::NativeMenu* NativeMenu() const;
  void WndProc(TMessage& message);
  void MouseMessage(unsigned mouse);
  bool Matches(TTrayIconMessage gesture, unsigned mouse, bool clicked) const;
  void StartInterception();
  void StopInterception();
  bool AppHook(TMessage& message);

  bool visible_ = false;
  std::string hint_;
  TPopupMenu* popupMenu_ = nullptr;
  bool hide_ = true;
  TTrayIconMessage restoreOn_ = imDoubleClick;
  TTrayIconMessage popupMenuOn_ = imNone;
  int iconIndex_ = 0;
  int animateInterval_ = 1000;
  bool intercepting_ = false;
  unsigned pressed_ = 0;  // buttons pressed over the icon and not yet released, one bit each
  unsigned id_ = 0;
  std::unique_ptr<ui::NativeTrayIcon> native_;  // while the desktop has the icon
};
