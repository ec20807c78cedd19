#include "XEmbedTray.h"

#include <xcb/xcb.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "QtConvert.h"
#include "QtShell.h"
#include "Xcb.h"

namespace qtui {

namespace {

constexpr std::uint32_t kRequestDock = 0;   // the tray opcode's SYSTEM_TRAY_REQUEST_DOCK
constexpr std::uint32_t kXEmbedMapped = 1;  // _XEMBED_INFO's flag: the embedder maps the window
constexpr int kTooltipDelayMs = 700;
constexpr std::uint16_t kFirstSize = 22;     // until the tray gives the window its size
constexpr std::uint32_t kMinSize = 1u << 4;  // WM_NORMAL_HINTS flags
constexpr std::uint32_t kBaseSize = 1u << 8;

// The screen the program's display names ($DISPLAY's ".n"), as Qt opened it.
xcb_screen_t* ScreenOf(xcb_connection_t* c, int& number) {
  number = 0;
  char* host = nullptr;
  int display = 0;
  if (xcb_parse_display(nullptr, &host, &display, &number) == 0) number = 0;
  std::free(host);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
    if (i == number) return it.data;
  number = 0;
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

// The visual whose id the tray manager asks icons to use, when it is one of 32 bits (the icon is
// then drawn with its alpha); else 0 and the icon takes its tray's background.
xcb_visualid_t ArgbVisual(xcb_screen_t* screen, xcb_visualid_t id) {
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
    if (depths.data->depth != 32) continue;
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
      if (visuals.data->visual_id == id) return id;
  }
  return 0;
}

class XEmbedTrayIcon final : public ui::NativeTrayIcon, public QAbstractNativeEventFilter {
 public:
  XEmbedTrayIcon(xcb_connection_t* c, xcb_screen_t* screen, int screenNumber, ui::TrayIconSpec spec)
      : c_(c),
        screen_(screen),
        hint_(std::move(spec.hint)),
        picture_(ToQImage(spec.icon)),
        drawings_(ToQDrawings(spec.icon)),
        activated_(std::move(spec.activated)),
        lost_(std::move(spec.lost)) {
    selection_ = InternAtom(c_, "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber));
    manager_ = InternAtom(c_, "MANAGER");
    opcode_ = InternAtom(c_, "_NET_SYSTEM_TRAY_OPCODE");
    info_ = InternAtom(c_, "_XEMBED_INFO");
    visualProperty_ = InternAtom(c_, "_NET_SYSTEM_TRAY_VISUAL");
    pid_ = InternAtom(c_, "_NET_WM_PID");
    // A new tray manager announces itself to the root window's structure listeners; Qt's own
    // selection on the root stays as it is.
    auto attributes =
        TakeReply(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, screen_->root), nullptr));
    const std::uint32_t mask =
        (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);

    embedWait_.setSingleShot(true);
    embedWait_.setInterval(kEmbedWaitMs);
    QObject::connect(&embedWait_, &QTimer::timeout, &embedWait_, [this] { EmbedWaitOver(); });
    trayWait_.setSingleShot(true);
    trayWait_.setInterval(kTrayReturnWaitMs);
    QObject::connect(&trayWait_, &QTimer::timeout, &trayWait_, [this] { TrayWaitOver(); });
    tooltip_.setSingleShot(true);
    tooltip_.setInterval(kTooltipDelayMs);
    QObject::connect(&tooltip_, &QTimer::timeout, &tooltip_, [this] {
      if (!hint_.empty()) QToolTip::showText(QCursor::pos(), ToQString(hint_));
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
    Dock(OwnerNow());
  }

  ~XEmbedTrayIcon() override {
    *alive_ = false;
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    if (DisplayGone()) return;
    QToolTip::hideText();
    DropWindow();
    xcb_flush(c_);
  }

  bool Docked() const { return embedded_; }

  void SetPicture(const TIconImage* icon, const std::string& hint) override {
    picture_ = ToQImage(icon);
    drawings_ = ToQDrawings(icon);
    hint_ = hint;
    Paint();
  }

  void SetMenu(ui::NativeMenu*) override {}

  bool Remove() override {
    removed_ = true;
    embedWait_.stop();
    trayWait_.stop();
    tooltip_.stop();
    QToolTip::hideText();
    if (!DisplayGone()) {
      DropWindow();
      xcb_flush(c_);
    }
    return true;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (removed_ || type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
        // A tray manager took the selection: the icon goes to it, whoever had it before.
        if (m->window == screen_->root && m->type == manager_ && m->data.data32[1] == selection_)
          Dock(static_cast<xcb_window_t>(m->data.data32[2]));
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto* gone = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (gone->window == window_) {
          // Destroyed along with a tray that did not keep it.
          window_ = XCB_WINDOW_NONE;
          TrayLeft();
        } else if (gone->window == owner_ && gone->event == owner_) {
          owner_ = XCB_WINDOW_NONE;
          TrayLeft();
          // A successor may already hold the selection (its MANAGER message may have come first).
          if (const xcb_window_t now = OwnerNow()) Dock(now);
        }
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* r = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (r->window != window_ || r->event != window_) break;
        parent_ = r->parent;
        if (TraysWindow(parent_)) {
          takenIn_ = true;
          CheckEmbedded();  // a tray that maps the icon before it takes it in
        } else {
          // Back on the root (the X server puts the windows of a tray that died there, and a
          // window manager may frame them) or anywhere else: the tray has let go of the icon,
          // whatever had been seen of its embedding. The window goes before anyone shows it.
          Released();
        }
        break;
      }
      case XCB_MAP_NOTIFY: {
        const auto* m = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (m->window != window_ || m->event != window_) break;
        mapped_ = true;
        CheckEmbedded();
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* u = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        if (u->window != window_ || u->event != window_) break;
        mapped_ = false;
        break;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto* g = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (g->window != window_ || g->event != window_) break;
        if (g->width != width_ || g->height != height_) {
          width_ = g->width;
          height_ = g->height;
          Paint();
        }
        break;
      }
      case XCB_EXPOSE: {
        const auto* e = reinterpret_cast<const xcb_expose_event_t*>(event);
        if (e->window == window_ && e->count == 0) Paint();
        break;
      }
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(event);
        if (b->event != window_) break;
        Button((event->response_type & 0x7f) == XCB_BUTTON_PRESS, b->detail, b->root_x, b->root_y);
        return true;
      }
      case XCB_ENTER_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
        if (e->event == window_) tooltip_.start();
        break;
      }
      case XCB_LEAVE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(event);
        if (e->event != window_) break;
        tooltip_.stop();
        QToolTip::hideText();
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  xcb_window_t OwnerNow() {
    auto reply =
        TakeReply(xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr));
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
  }

  // Asks this tray manager to embed a window of the icon made for it.
  void Dock(xcb_window_t owner) {
    if (removed_) return;
    // The manager's end comes as its window's destruction. One that is gone before we watch it
    // no longer holds the selection: the icon goes to whoever holds it now.
    for (int tries = 0; owner != XCB_WINDOW_NONE && tries < 8; ++tries) {
      if (owner == owner_ && window_ != XCB_WINDOW_NONE) return;  // asked already
      const std::uint32_t watch = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      // Checked: a window that is gone already answers with an error, which is ours, not Qt's.
      std::free(
          xcb_request_check(c_, xcb_change_window_attributes_checked(c_, owner, XCB_CW_EVENT_MASK, &watch)));
      const xcb_window_t now = OwnerNow();
      if (now == owner) break;
      owner = now;
    }
    DropWindow();
    owner_ = owner;
    if (owner_ == XCB_WINDOW_NONE) {
      Wait();
      return;
    }
    MakeWindow();
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = owner_;
    request.type = opcode_;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = kRequestDock;
    request.data.data32[2] = window_;
    std::free(xcb_request_check(c_, xcb_send_event_checked(c_, 0, owner_, XCB_EVENT_MASK_NO_EVENT,
                                                           reinterpret_cast<const char*>(&request))));
    embedWait_.start();
  }

  void MakeWindow() {
    argb_ = false;
    xcb_visualid_t visual = screen_->root_visual;
    std::uint8_t depth = XCB_COPY_FROM_PARENT;
    auto asked = TakeReply(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, owner_, visualProperty_, XCB_ATOM_VISUALID, 0, 1), nullptr));
    if (asked && xcb_get_property_value_length(asked.get()) >= 4) {
      const auto id = *static_cast<const xcb_visualid_t*>(xcb_get_property_value(asked.get()));
      if (ArgbVisual(screen_, id) != 0) {
        visual = id;
        depth = 32;
        argb_ = true;
        // Kept while the window lives: a tray makes its frame for the icon with the icon's colormap.
        colormap_ = xcb_generate_id(c_);
        xcb_create_colormap(c_, XCB_COLORMAP_ALLOC_NONE, colormap_, screen_->root, visual);
      }
    }
    window_ = xcb_generate_id(c_);
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE |
                                 XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                 XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;
    if (argb_) {
      const std::uint32_t values[] = {0, 0, events, colormap_};
      xcb_create_window(
          c_, depth, window_, screen_->root, 0, 0, kFirstSize, kFirstSize, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
          visual, XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
    } else {
      // The tray's own background shows through where the picture is transparent.
      const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, events};
      xcb_create_window(c_, depth, window_, screen_->root, 0, 0, kFirstSize, kFirstSize, 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, visual, XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK,
                        values);
    }
    width_ = height_ = kFirstSize;
    parent_ = screen_->root;
    mapped_ = false;
    takenIn_ = false;
    // A press in the new window does not pair with one in the old into a double-click.
    lastButton_ = 0;
    // The size it asks for: trays that size icons by their hints give it this much.
    std::uint32_t hints[18] = {};
    hints[0] = kMinSize | kBaseSize;
    hints[5] = hints[6] = hints[15] = hints[16] = kFirstSize;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS,
                        32, 18, hints);
    const std::uint32_t info[] = {0, kXEmbedMapped};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, info_, info_, 32, 2, info);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, pid_, XCB_ATOM_CARDINAL, 32, 1, &pid);
    static const char kClass[] = "quorvel\0Quorvel";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        sizeof kClass, kClass);
    const QByteArray title = ToQString(hint_).toUtf8();
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.constData());
  }

  void DropWindow() {
    embedded_ = false;
    embedWait_.stop();
    if (window_ != XCB_WINDOW_NONE) {
      // Destroyed rather than left behind: a tray that goes away would hand it to the root window.
      xcb_destroy_window(c_, window_);
      window_ = XCB_WINDOW_NONE;
    }
    if (colormap_ != XCB_COLORMAP_NONE) {
      xcb_free_colormap(c_, colormap_);
      colormap_ = XCB_COLORMAP_NONE;
    }
  }

  // A window of the tray manager asked last: one its X client made (a client's resources share
  // the bits above the server's resource mask), so never the root or a window manager's frame.
  bool TraysWindow(xcb_window_t window) const {
    if (window == XCB_WINDOW_NONE || window == screen_->root || owner_ == XCB_WINDOW_NONE) return false;
    const std::uint32_t client = ~xcb_get_setup(c_)->resource_id_mask;
    return (window & client) == (owner_ & client);
  }

  void CheckEmbedded() {
    if (embedded_ || !mapped_ || window_ == XCB_WINDOW_NONE) return;
    auto tree = TakeReply(xcb_query_tree_reply(c_, xcb_query_tree(c_, window_), nullptr));
    if (!tree || !TraysWindow(tree->parent)) return;
    parent_ = tree->parent;
    embedded_ = true;
    everEmbedded_ = true;
    trayGone_ = false;
    embedWait_.stop();
    trayWait_.stop();
    Paint();
  }

  // The icon's window left the tray's windows. A tray that had taken it in had it, mapped or not:
  // what follows is its loss (Gone), not a refusal.
  void Released() {
    if (window_ != XCB_WINDOW_NONE) DropWindow();
    TrayLeft();
  }

  // The icon is in no tray any more.
  void TrayLeft() {
    if (takenIn_) everEmbedded_ = true;
    takenIn_ = false;
    if (embedded_) DropWindow();
    Wait();
  }

  // No tray has the icon now. One that had it may come back (a panel that restarts) within the
  // grace time; an icon that was never docked is refused unless a tray embeds it soon.
  void Wait() {
    if (embedded_) return;
    if (everEmbedded_) {
      if (!trayWait_.isActive() && !trayGone_) trayWait_.start();
    } else if (!embedWait_.isActive()) {
      embedWait_.start();
    }
  }

  void TrayWaitOver() {
    // A tray that is embedding the icon right now gets its time.
    if (embedWait_.isActive()) {
      trayGone_ = true;
      return;
    }
    if (!embedded_) Report(ui::TrayLoss::Gone);
  }

  void EmbedWaitOver() {
    if (embedded_) return;
    DropWindow();
    owner_ = XCB_WINDOW_NONE;
    if (!everEmbedded_) {
      Report(ui::TrayLoss::Refused);
    } else if (trayGone_) {
      Report(ui::TrayLoss::Gone);
    } else if (!trayWait_.isActive()) {
      // A new tray that never took the icon: another one may still come.
      trayWait_.start();
    }
  }

  // Told from the message loop, after what is queued; the owner may destroy the icon in it.
  void Report(ui::TrayLoss loss) {
    if (removed_ || reported_) return;
    reported_ = true;
    embedWait_.stop();
    trayWait_.stop();
    ui::PlatformBackend().Post([alive = std::weak_ptr<bool>(alive_), lost = lost_, loss] {
      if (auto still = alive.lock(); still && *still && lost) lost(loss);
    });
  }

  void Button(bool press, std::uint8_t button, int x, int y) {
    tooltip_.stop();
    QToolTip::hideText();
    int which = 0;
    switch (button) {
      case 1:
        which = 0;
        break;
      case 2:
        which = 2;
        break;
      case 3:
        which = 1;
        break;
      default:
        return;  // the wheel
    }
    using A = ui::TrayActivation;
    static constexpr A kPress[] = {A::LeftPress, A::RightPress, A::MiddlePress};
    static constexpr A kRelease[] = {A::LeftRelease, A::RightRelease, A::MiddleRelease};
    static constexpr A kDouble[] = {A::LeftDoubleClick, A::RightDoubleClick, A::MiddleDoubleClick};
    A activation = kRelease[which];
    if (press) {
      // A second press of the same button soon enough and near enough is a double-click, which
      // takes that press's place; a third starts over.
      const int distance = QGuiApplication::styleHints()->startDragDistance();
      const bool twice = lastButton_ == button && sincePress_.isValid() &&
                         sincePress_.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval() &&
                         std::abs(x - lastX_) <= distance && std::abs(y - lastY_) <= distance;
      activation = twice ? kDouble[which] : kPress[which];
      lastButton_ = twice ? 0 : button;
      lastX_ = x;
      lastY_ = y;
      sincePress_.start();
    }
    if (activated_) activated_(activation);
  }

  void Paint() {
    if (window_ == XCB_WINDOW_NONE || !embedded_ || DisplayGone()) return;
    const int w = width_, h = height_;
    if (w <= 0 || h <= 0) return;
    QImage canvas;
    if (argb_) {
      canvas = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
      canvas.fill(Qt::transparent);
    } else {
      // The tray's background, as the window shows it once cleared, under the picture.
      xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
      auto image = TakeReply(xcb_get_image_reply(
          c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, w, h, ~0u), nullptr));
      if (!image || xcb_get_image_data_length(image.get()) < w * h * 4) return;
      canvas = QImage(w, h, QImage::Format_RGB32);
      std::memcpy(canvas.bits(), xcb_get_image_data(image.get()), static_cast<std::size_t>(w) * h * 4);
    }
    if (!picture_.isNull()) {
      // The drawing made for the icon's size where there is one, else the picture scaled.
      QImage scaled;
      for (const QImage& drawing : drawings_)
        if (drawing.width() == std::min(w, h)) scaled = drawing;
      if (scaled.isNull()) scaled = picture_.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      QPainter painter(&canvas);
      painter.drawImage((w - scaled.width()) / 2, (h - scaled.height()) / 2, scaled);
    }
    const std::uint8_t depth = argb_ ? 32 : screen_->root_depth;
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, window_, 0, nullptr);
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc, static_cast<std::uint16_t>(w),
                  static_cast<std::uint16_t>(h), 0, 0, 0, depth,
                  static_cast<std::uint32_t>(canvas.sizeInBytes()), canvas.constBits());
    xcb_free_gc(c_, gc);
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  std::string hint_;
  QImage picture_;
  QList<QImage> drawings_;
  std::function<void(ui::TrayActivation)> activated_;
  std::function<void(ui::TrayLoss)> lost_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  xcb_atom_t selection_ = XCB_ATOM_NONE, manager_ = XCB_ATOM_NONE, opcode_ = XCB_ATOM_NONE,
             info_ = XCB_ATOM_NONE, visualProperty_ = XCB_ATOM_NONE, pid_ = XCB_ATOM_NONE;
  xcb_window_t owner_ = XCB_WINDOW_NONE;   // the tray manager asked last
  xcb_window_t window_ = XCB_WINDOW_NONE;  // the icon's window made for it
  xcb_window_t parent_ = XCB_WINDOW_NONE;
  xcb_colormap_t colormap_ = XCB_COLORMAP_NONE;  // the 32-bit visual's, while the window lives
  bool argb_ = false;
  bool mapped_ = false;
  bool embedded_ = false;      // in a tray window and mapped there now
  bool everEmbedded_ = false;  // some tray had it at some time
  bool takenIn_ = false;       // the window is in the tray's windows (mapped there or not yet)
  bool removed_ = false;
  bool reported_ = false;
  bool trayGone_ = false;  // the grace time ran out while a tray was about to embed the icon
  int width_ = 0, height_ = 0;

  QTimer embedWait_;  // from a dock request to the embedding
  QTimer trayWait_;   // from the tray's going to its return
  QTimer tooltip_;
  QElapsedTimer sincePress_;
  std::uint8_t lastButton_ = 0;
  int lastX_ = 0, lastY_ = 0;
};

}  // namespace

std::unique_ptr<ui::NativeTrayIcon> CreateXEmbedTrayIcon(ui::TrayIconSpec spec) {
  xcb_connection_t* c = X11Connection();
  if (!c || DisplayGone()) return nullptr;
  int number = 0;
  xcb_screen_t* screen = ScreenOf(c, number);
  const xcb_atom_t selection = InternAtom(c, "_NET_SYSTEM_TRAY_S" + std::to_string(number));
  auto owner = TakeReply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return nullptr;
  return std::make_unique<XEmbedTrayIcon>(c, screen, number, std::move(spec));
}

}  // namespace qtui
