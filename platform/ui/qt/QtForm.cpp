/*
 * Puts a form on the screen as a top-level Qt widget, with its controls as child widgets. QtForm
 * owns a FormWidget, which turns the desktop's close, move and minimise events into the form's
 * callbacks. QtForm keeps the requested corner and client size and applies them together with the
 * border style. When the form is shown, its frame is fitted onto a screen's work area, and fitted
 * once more after the window manager reports the frame margins. Controls hold their widget through
 * a QPointer, so a widget already deleted along with the form reads as null and is not deleted a
 * second time.
 */
#include "QtForm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <vector>

#include "QtConvert.h"
#include "QtShell.h"
#include "ReadingOrder.h"
#include "WorkArea.h"

namespace qtui {

void DestroyWidget(QPointer<QWidget>& widget) {
  // The temporary unique_ptr is the whole body of the if, so it deletes the widget at once. A
  // pointer that Qt has already cleared deletes nothing. While DisplayGone reports true, the
  // widget is left undeleted and only the pointer is cleared.
  if (!DisplayGone()) std::unique_ptr<QWidget> owned(widget.data());
  widget = nullptr;
}

// The desktop's close request (window manager, task list) becomes the form's close operation,
// which decides; the widget itself never closes or hides on its own.
class FormWidget final : public QWidget {
 public:
  explicit FormWidget(ui::FormEvents events) : events_(std::move(events)) {}

  // Where the window stands while it is on the screen, as the window manager placed it or the user
  // moved it: its frame's outer corner.
  std::function<void(QPoint)> placed;

  void ReportMoved(int left, int top) {
    if (events_.moved) events_.moved(left, top);
  }

  // The program's own minimising and restoring, which must not come back as commands.
  void SetMinimized(bool minimized) {
    applying_ = true;
    if (minimized)
      setWindowState(windowState() | Qt::WindowMinimized);
    else
      setWindowState(windowState() & ~Qt::WindowMinimized);
    applying_ = false;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event keeps Qt from hiding the widget; it goes away only if the close handler
    // hides or destroys the form.
    event->ignore();
    if (events_.closeRequest) events_.closeRequest();
  }

  void moveEvent(QMoveEvent* event) override {
    QWidget::moveEvent(event);
    // Moves made while the widget is hidden, such as ApplyGeometry before show, are not reported.
    if (isVisible() && placed) placed(frameGeometry().topLeft());
  }

  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // While applying_ is set, the state change comes from SetMinimized and must not echo back.
    if (event->type() != QEvent::WindowStateChange || applying_) return;
    const bool minimized = windowState() & Qt::WindowMinimized;
    const bool was = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
    // Only the edges are reported: into minimised gives minimized() and out of it gives
    // restored(). Maximising and similar changes report nothing.
    if (minimized && !was && events_.minimized) events_.minimized();
    if (!minimized && was && events_.restored) events_.restored();
  }

 private:
  ui::FormEvents events_;
  bool applying_ = false;
};

namespace {

// Enter and Return press the focused button, as Space does.
class Button final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      // Accepting the key keeps it from reaching the parent window as well.
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// Each method casts the widget by kind_, which must match the class CreateControl built for that
// kind.
class Control final : public ui::NativeControl {
 public:
  Control(ui::ControlKind kind, QWidget* widget) : kind_(kind), widget_(widget) {}
  ~Control() override { DestroyWidget(widget_); }

  void SetBounds(int left, int top, int width, int height) override {
    if (widget_) widget_->setGeometry(left, top, width, height);
  }
  void SetText(const std::string& text) override {
    if (!widget_) return;
    switch (kind_) {
      case ui::ControlKind::Label:
        static_cast<QLabel*>(widget_.data())->setText(ToQString(text));
        break;
      case ui::ControlKind::Edit:
        static_cast<QLineEdit*>(widget_.data())->setText(ToQString(text));
        break;
      case ui::ControlKind::Button:
        static_cast<QPushButton*>(widget_.data())->setText(ToQString(text));
        break;
    }
  }
  std::string Text() const override {
    if (!widget_) return {};
    switch (kind_) {
      case ui::ControlKind::Label:
        return FromQString(static_cast<QLabel*>(widget_.data())->text());
      case ui::ControlKind::Edit:
        return FromQString(static_cast<QLineEdit*>(widget_.data())->text());
      case ui::ControlKind::Button:
        return FromQString(static_cast<QPushButton*>(widget_.data())->text());
    }
    // Reached only for a kind value outside the three cases.
    return {};
  }
  void SetFont(const TFont& font) override {
    if (widget_) widget_->setFont(ToQFont(font));
  }
  QWidget* Widget() const { return widget_.data(); }

 private:
  ui::ControlKind kind_;
  QPointer<QWidget> widget_;
};

}  // namespace

QWidget* ControlWidget(ui::NativeControl* control) {
  // The result is null for a null control or for a control of another backend.
  auto* own = dynamic_cast<Control*>(control);
  return own ? own->Widget() : nullptr;
}

QtForm::QtForm(const std::string& name, ui::FormEvents events)
    : widget_(std::make_unique<FormWidget>(std::move(events))) {
  widget_->setObjectName(ToQString(name));
  // Closing this window does not count towards quitting the application when its last window
  // closes.
  widget_->setAttribute(Qt::WA_QuitOnClose, false);
  PrepareForm(widget_.get());
  // Invoked from moveEvent and from SetVisible(false) with the frame's outer corner. The stored
  // corner changes, and the move is reported, only when the corner differs from the one already
  // stored.
  widget_->placed = [this](QPoint corner) {
    const QWindow* window = widget_->windowHandle();
    // For example, if shown with zero margins and a 30-pixel title bar arrives later, a frame that
    // now runs past the bottom of the work area is moved up.
    if (fitPending_ && window && !window->frameMargins().isNull()) {
      // The frame is known now: where it does not fit the screen, it moves once more.
      fitPending_ = false;
      const QPoint fitted = FittedCorner(corner);
      if (fitted != corner) {
        widget_->move(fitted);
        // The move raises another moveEvent, which reports the fitted corner.
        return;
      }
    }
    if (corner.x() == left_ && corner.y() == top_) return;
    left_ = corner.x();
    top_ = corner.y();
    widget_->ReportMoved(left_, top_);
  };
}

QtForm::~QtForm() {
  if (DisplayGone()) {
    (void)widget_.release();
    return;
  }
  // Off the screen first, then gone with every child widget.
  widget_->hide();
  // Deleting the form deletes its child widgets too, and the QPointers of the controls then read
  // null.
  widget_.reset();
}

QWidget* QtForm::Widget() const {
  return widget_.get();
}

std::unique_ptr<ui::NativeControl> QtForm::CreateControl(ui::ControlKind kind, const std::string& name,
                                                         std::function<void()> click) {
  QWidget* widget = nullptr;
  switch (kind) {
    case ui::ControlKind::Label: {
      auto* label = new QLabel(widget_.get());
      // Plain text makes markup in the caption show literally.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
      break;
    }
    case ui::ControlKind::Edit:
      widget = new QLineEdit(widget_.get());
      break;
    case ui::ControlKind::Button: {
      auto* button = new Button(widget_.get());
      // The button is kept from becoming a default button when it has focus; Enter is handled by
      // Button itself.
      button->setAutoDefault(false);
      // The button is the connection's context, so the handler goes away with it. A null click
      // function does nothing.
      QObject::connect(button, &QPushButton::clicked, button, [click] {
        if (click) click();
      });
      widget = button;
      break;
    }
  }
  widget->setObjectName(ToQString(name));
  // Children added after their parent is shown are not shown by Qt on their own.
  widget->show();
  return std::make_unique<Control>(kind, widget);
}

void QtForm::SetCaption(const std::string& caption) {
  widget_->setWindowTitle(ToQString(caption));
}

void QtForm::SetGeometry(int left, int top, int clientWidth, int clientHeight) {
  left_ = left;
  top_ = top;
  clientWidth_ = clientWidth;
  clientHeight_ = clientHeight;
  ApplyGeometry();
}

void QtForm::ApplyGeometry() {
  // These styles lock the client size so that the user cannot resize the window; the others only
  // set the size.
  const bool fixed = style_ == bsSingle || style_ == bsDialog || style_ == bsToolWindow || style_ == bsNone;
  if (fixed)
    widget_->setFixedSize(clientWidth_, clientHeight_);
  else
    widget_->resize(clientWidth_, clientHeight_);
  // On a top-level window move() places the frame's outer corner.
  widget_->move(left_, top_);
}

QPoint QtForm::FittedCorner(QPoint corner) const {
  const QWindow* window = widget_->windowHandle();
  const QMargins margins = window ? window->frameMargins() : QMargins();
  // The outer size is the client size plus the margins. Client 400x300 with margins of 1, 1, 30
  // and 1 gives 402x331. Before the window manager reports margins they are zero.
  const TSize size{clientWidth_ + margins.left() + margins.right(),
                   clientHeight_ + margins.top() + margins.bottom()};
  std::vector<ui::ScreenArea> areas;
  // Each screen's available geometry leaves out the desktop's panels.
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect r = screen->availableGeometry();
    areas.push_back({r.x(), r.y(), r.width(), r.height()});
  }
  const TPoint place{corner.x(), corner.y()};
  const int index = ui::AreaForFrame(place, size, areas.data(), static_cast<int>(areas.size()));
  // A negative index, meaning no area was chosen, leaves the corner unchanged.
  if (index < 0) return corner;
  const TPoint fitted = ui::FitIntoArea(place, size, areas[static_cast<std::size_t>(index)]);
  return {fitted.x, fitted.y};
}

void QtForm::ArrangeForReaders() {
  std::vector<QWidget*> widgets;
  std::vector<ui::ControlBox> boxes;
  // Only direct children that are labels, edit boxes or buttons take part. widgets and boxes share
  // their indexes.
  for (QWidget* child : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    ui::ControlKind kind;
    if (qobject_cast<QLabel*>(child))
      kind = ui::ControlKind::Label;
    else if (qobject_cast<QLineEdit*>(child))
      kind = ui::ControlKind::Edit;
    else if (qobject_cast<QPushButton*>(child))
      kind = ui::ControlKind::Button;
    else
      continue;
    const QRect r = child->geometry();
    widgets.push_back(child);
    boxes.push_back({kind, r.x(), r.y(), r.width(), r.height()});
  }
  // Raising moves a widget to the end of its parent's children, the order readers walk.
  for (const int i : ui::ReadingOrder(boxes)) widgets[static_cast<std::size_t>(i)]->raise();
  const std::vector<int> labels = ui::NamingLabels(boxes);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (labels[i] >= 0)
      static_cast<QLabel*>(widgets[static_cast<std::size_t>(labels[i])])->setBuddy(widgets[i]);
}

void QtForm::SetBorder(TBorderStyle style, TBorderIcons icons) {
  style_ = style;
  icons_ = icons;
  Qt::WindowFlags flags = Qt::Window;
  if (style == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // The customise hint limits the title bar to the buttons listed here.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons & biSystemMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const bool sizeable = style == bsSizeable || style == bsSizeToolWin;
    if ((icons & biSystemMenu) && (icons & biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
    // A maximise button needs the system menu and a sizeable style, so bsDialog with biMaximize
    // still gets none.
    if ((icons & biSystemMenu) && (icons & biMaximize) && sizeable) flags |= Qt::WindowMaximizeButtonHint;
    if ((icons & biSystemMenu) && (icons & biHelp)) flags |= Qt::WindowContextHelpButtonHint;
  }
  const bool visible = widget_->isVisible();
  // setWindowFlags hides the widget, so it is shown again if it was visible. The geometry is
  // applied again because the style chooses between a fixed and a free size.
  widget_->setWindowFlags(flags);
  ApplyGeometry();
  if (visible) widget_->show();
}

void QtForm::SetColor(TColor color) {
  QPalette palette = widget_->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget_->setPalette(palette);
  // Without this the palette's Window colour is not painted as the background.
  widget_->setAutoFillBackground(true);
}

void QtForm::SetIcon(const TIconImage* icon) {
  widget_->setWindowIcon(ToQIcon(icon));
}

void QtForm::SetTabOrder(const std::vector<ui::NativeControl*>& order) {
  // Each neighbouring pair is linked; a control without a widget breaks only the links next to it.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    QWidget* a = ControlWidget(order[i]);
    QWidget* b = ControlWidget(order[i + 1]);
    if (a && b) QWidget::setTabOrder(a, b);
  }
  for (ui::NativeControl* control : order)
    if (QWidget* widget = ControlWidget(control)) widget->setFocusPolicy(Qt::StrongFocus);
}

void QtForm::SetFocusControl(ui::NativeControl* control) {
  focus_ = ControlWidget(control);
  // focus_ is a QPointer, so a deleted widget later reads as null; setting focus on a hidden
  // window only records it.
  if (focus_) focus_->setFocus(Qt::OtherFocusReason);
}

void QtForm::SetVisible(bool visible) {
  if (!visible) {
    // The place it leaves is the place it comes back to.
    fitPending_ = false;
    // Nothing is left to fit once hidden, and the current corner is stored through placed so that
    // showing again starts there.
    if (widget_->isVisible()) widget_->placed(widget_->frameGeometry().topLeft());
    widget_->hide();
    return;
  }
  ApplyGeometry();
  ArrangeForReaders();
  // Wholly on the screen it shows on; the place kept is where it stands then.
  widget_->move(FittedCorner(QPoint(left_, top_)));
  // Without a native window or known margins yet, the fit made above used zero margins; placed
  // fits again on the first move after the margins arrive.
  fitPending_ = !widget_->windowHandle() || widget_->windowHandle()->frameMargins().isNull();
  widget_->show();
  FormShown(widget_.get(), style_, icons_);
  // Focus and activation happen only on the first show; later shows keep whatever focus the window
  // had.
  if (!shownOnce_) {
    shownOnce_ = true;
    // The first control in tab order has the focus when the window first becomes active.
    if (focus_) focus_->setFocus(Qt::ActiveWindowFocusReason);
    widget_->activateWindow();
  }
}

void QtForm::SetMinimized(bool minimized) {
  widget_->SetMinimized(minimized);
}

void QtForm::BringToFront() {
  // Raising alone does not give the window keyboard focus, so it is also activated.
  widget_->raise();
  widget_->activateWindow();
}

}  // namespace qtui
