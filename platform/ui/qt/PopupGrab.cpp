#include "PopupGrab.h"

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QWindow>

#include <cstdint>

#include "Xcb.h"

namespace qtui {

namespace {

constexpr int kRetryMs = 50;
// A shell lets go of the pointer once it has answered the press (some 50 ms later on a loaded
// machine); a menu that has no grab after this long will not get one and is closed.
constexpr qint64 kGiveUpMs = 4000;

// Whether this client holds the pointer now, by a grab of its own: the X server answers a client's
// grab with AlreadyGrabbed only while another client holds the pointer, or while this client holds
// it by a grab of the other kind (core or XInput 2, whichever Qt uses), and otherwise takes (or
// keeps) the pointer for it.
bool XInputPointerTaken(xcb_connection_t* connection, xcb_window_t window) {
  const xcb_query_extension_reply_t* input = xcb_get_extension_data(connection, &xcb_input_id);
  if (!input || !input->present) return false;
  auto devices = TakeReply(xcb_input_xi_query_device_reply(
      connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL_MASTER), nullptr));
  if (!devices) return false;
  bool any = false;
  for (auto it = xcb_input_xi_query_device_infos_iterator(devices.get()); it.rem > 0;
       xcb_input_xi_device_info_next(&it)) {
    if (it.data->type != XCB_INPUT_DEVICE_TYPE_MASTER_POINTER) continue;
    std::uint32_t mask = XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE |
                         XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_ENTER |
                         XCB_INPUT_XI_EVENT_MASK_LEAVE;
    auto grab = TakeReply(xcb_input_xi_grab_device_reply(
        connection,
        xcb_input_xi_grab_device(connection, window, XCB_CURRENT_TIME, XCB_NONE, it.data->deviceid,
                                 XCB_INPUT_GRAB_MODE_22_ASYNC, XCB_INPUT_GRAB_MODE_22_ASYNC, 0, 1, &mask),
        nullptr));
    if (!grab || grab->status != XCB_GRAB_STATUS_SUCCESS) return false;
    any = true;
  }
  return any;
}

bool CorePointerTaken(xcb_connection_t* connection, xcb_window_t window) {
  const std::uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                             XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                             XCB_EVENT_MASK_LEAVE_WINDOW;
  auto grab = TakeReply(
      xcb_grab_pointer_reply(connection,
                             xcb_grab_pointer(connection, 0, window, mask, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                             nullptr));
  return grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
}

// Lives beside the menu it watches, from its first popup on.
class PopupGrab final : public QObject {
 public:
  static constexpr const char* kName = "quorvel-popup-grab";

  explicit PopupGrab(QMenu* menu) : QObject(menu), menu_(menu) {
    setObjectName(QLatin1String(kName));
    timer_.setInterval(kRetryMs);
    connect(&timer_, &QTimer::timeout, this, &PopupGrab::Check);
    menu->installEventFilter(this);
  }

  void Opened() {
    since_.start();
    open_ = true;
    timer_.start();
    Check();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == menu_ && event->type() == QEvent::Hide) Closed();
    return false;
  }

 private:
  void Check() {
    QWindow* window = menu_->windowHandle();
    if (!menu_->isVisible() || !window) {
      timer_.stop();
      return;
    }
    if (Grabbed(window)) {
      timer_.stop();
      return;
    }
    if (since_.hasExpired(kGiveUpMs)) {
      timer_.stop();
      menu_->close();
    }
  }

  bool Grabbed(QWindow* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection) return true;  // nothing to check with
    // Qt's answer for the keyboard is the X server's.
    const bool keyboard = window->setKeyboardGrabEnabled(true);
    const auto id = static_cast<xcb_window_t>(window->winId());
    const bool pointer = XInputPointerTaken(connection, id) || CorePointerTaken(connection, id);
    // Qt grabs again its own way, and notes its window as the pointer's grabber; it only changes
    // the grab this client holds now.
    if (pointer) window->setMouseGrabEnabled(true);
    return keyboard && pointer;
  }

  // Qt lets go of the grabs of a popup only when it had them from the start.
  void Closed() {
    timer_.stop();
    if (!open_) return;
    open_ = false;
    if (QWindow* window = menu_->windowHandle()) {
      window->setMouseGrabEnabled(false);
      window->setKeyboardGrabEnabled(false);
    }
  }

  QMenu* menu_;
  QTimer timer_;
  QElapsedTimer since_;
  bool open_ = false;
};

}  // namespace

void KeepPopupGrabbed(QMenu* menu) {
  if (!menu || QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto* grab = static_cast<PopupGrab*>(
      menu->findChild<QObject*>(QLatin1String(PopupGrab::kName), Qt::FindDirectChildrenOnly));
  if (!grab) grab = new PopupGrab(menu);
  grab->Opened();
}

}  // namespace qtui
