// A form as a Qt top-level widget, and its controls as child widgets.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "Backend.h"

namespace qtui {

// Destroys a widget now, whoever its Qt parent is.
void DestroyWidget(QPointer<QWidget>& widget);

class FormWidget;

class QtForm final : public ui::NativeForm {
 public:
  QtForm(const std::string& name, ui::FormEvents events);
  ~QtForm() override;

  std::unique_ptr<ui::NativeControl> CreateControl(ui::ControlKind kind, const std::string& name,
                                                   std::function<void()> click) override;
  void SetCaption(const std::string& caption) override;
  void SetGeometry(int left, int top, int clientWidth, int clientHeight) override;
  void SetBorder(TBorderStyle style, TBorderIcons icons) override;
  void SetColor(TColor color) override;
  void SetIcon(const TIconImage* icon) override;
  void SetTabOrder(const std::vector<ui::NativeControl*>& order) override;
  void SetFocusControl(ui::NativeControl* control) override;
  void SetVisible(bool visible) override;
  void SetMinimized(bool minimized) override;
  void BringToFront() override;

  QWidget* Widget() const;

 private:
  void ApplyGeometry();
  // The frame's corner that keeps a frame standing at `corner` wholly inside the work area of its
  // screen, with the frame's margins as far as the window manager has told them.
  QPoint FittedCorner(QPoint corner) const;
  // Controls raised in reading order (the accessible order is the order on the screen) and each
  // edit box named by the label before it.
  void ArrangeForReaders();

  std::unique_ptr<FormWidget> widget_;
  QPointer<QWidget> focus_;
  TBorderStyle style_ = bsSizeable;
  TBorderIcons icons_ = kDefaultBorderIcons;
  int left_ = 0, top_ = 0, clientWidth_ = 0, clientHeight_ = 0;
  bool shownOnce_ = false;
  // Shown before the window manager told the frame's margins: fitted again once it has.
  bool fitPending_ = false;
};

// The widget a control draws in, for the tab order and the focus.
QWidget* ControlWidget(ui::NativeControl* control);

}  // namespace qtui
