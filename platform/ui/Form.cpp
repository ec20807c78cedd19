/*
 * A form holds its caption, geometry, border, colour, font and controls, and builds its native
 * window only when needed: CreateHandle makes it from that state, gives each control its native
 * control and sets tab order and focus. ReadLayout is the construction path: it reads the layout
 * with loading_ set so visibility is only recorded, rescales when the layout's text height differs
 * from the running font's, then runs Loaded, OnCreate and CreateHandle in that order. Visibility
 * changes and destruction are reported to Application so its taskbar window follows. The native
 * window's close, minimise and restore events come back through Dispatch.
 */
#include "Form.h"

#include <algorithm>

#include "Application.h"
#include "Controls.h"

TForm::TForm(TComponent* owner) : TComponent(owner) {}

TForm::~TForm() {
  visible_ = false;
  if (Application) Application->FormDestroyed(this);
  // The window leaves the screen before anything in it is destroyed.
  native_.reset();
  // Then the controls, newest first; a control owned elsewhere only leaves the form.
  while (!controls_.empty()) {
    // Each pass must shrink controls_: the control's destructor and SetParent(nullptr) both call
    // RemoveControl.
    TControl* control = controls_.back();
    if (control->Owner() == this)
      DestroyComponent(control);
    else
      control->SetParent(nullptr);
  }
  DestroyComponents();
}

void TForm::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (native_) native_->SetCaption(caption_);
}

void TForm::SetLeft(int left) {
  left_ = left;
  UpdateGeometry();
}

void TForm::SetTop(int top) {
  top_ = top;
  UpdateGeometry();
}

void TForm::SetClientWidth(int width) {
  clientWidth_ = width;
  UpdateGeometry();
}

void TForm::SetClientHeight(int height) {
  clientHeight_ = height;
  UpdateGeometry();
}

void TForm::UpdateGeometry() {
  // Every geometry setter sends all four values; before the window exists they are only kept for
  // CreateHandle.
  if (native_) native_->SetGeometry(left_, top_, clientWidth_, clientHeight_);
}

void TForm::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style;
  if (native_) native_->SetBorder(borderStyle_, borderIcons_);
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  if (native_) native_->SetBorder(borderStyle_, borderIcons_);
}

void TForm::SetColor(TColor color) {
  color_ = color;
  if (native_) native_->SetColor(color_);
}

void TForm::SetFont(const TFont& font) {
  font_ = font;
  // Only controls with ParentFont take the new font; ParentFontChanged ignores the others.
  for (TControl* control : controls_) control->ParentFontChanged(font_);
}

void TForm::SetVisible(bool visible) {
  if (loading_) {
    // A layout that makes the form visible: it is shown once it is built.
    visible_ = visible;
    return;
  }
  // Showing makes the window if needed; hiding never does.
  if (visible && !native_) CreateHandle();
  const bool changed = visible != visible_;
  visible_ = visible;
  if (native_) native_->SetVisible(visible);
  // Application hears only of a real change, so showing a visible form twice reports nothing.
  if (changed && Application) Application->FormVisibilityChanged(this, visible);
}

void TForm::Close() {
  bool canClose = true;
  // OnCloseQuery may set canClose to false and so keep the form open.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  // Closing the main form ends the message loop instead of hiding the form.
  if (Application && Application->MainForm() == this)
    Application->Terminate();
  else
    Hide();
}

std::vector<TControl*> TForm::TabSequence() const {
  std::vector<TControl*> sequence;
  for (TControl* control : controls_)
    if (control->CanFocus()) sequence.push_back(control);
  // A stable sort keeps controls with equal TabOrder in the order they joined the form.
  std::stable_sort(sequence.begin(), sequence.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  return sequence;
}

void TForm::ScaleBy(int multiplier, int divisor) {
  // Only the client size scales, not the position; the form's font is set before the controls
  // scale, so parent-font controls already carry the scaled font.
  clientWidth_ = qv::MulDiv(clientWidth_, multiplier, divisor);
  clientHeight_ = qv::MulDiv(clientHeight_, multiplier, divisor);
  UpdateGeometry();
  TFont scaled = font_;
  scaled.SetHeight(qv::MulDiv(font_.Height(), multiplier, divisor));
  SetFont(scaled);
  for (TControl* control : controls_) control->ScaleBy(multiplier, divisor);
}

void TForm::CreateHandle() {
  if (native_) return;
  ui::FormEvents events;
  events.closeRequest = [this] { Application->Dispatch([this] { Close(); }); };
  // Minimising or restoring a form in the window manager becomes the taskbar window's system
  // command, so it acts on the whole application.
  auto command = [](std::uintptr_t code) {
    return [code] {
      Application->Dispatch([code] {
        TMessage message{qv::WM_SYSCOMMAND, code, 0, 0};
        Application->AppWindowProc(message);
      });
    };
  };
  events.minimized = command(qv::SC_MINIMIZE);
  events.restored = command(qv::SC_RESTORE);
  // Only recorded: the window is already there.
  events.moved = [this](int left, int top) {
    left_ = left;
    top_ = top;
  };
  native_ = ui::PlatformBackend().CreateForm(Name(), std::move(events));
  native_->SetCaption(caption_);
  native_->SetBorder(borderStyle_, borderIcons_);
  native_->SetColor(color_);
  native_->SetIcon(Application ? Application->Icon() : nullptr);
  native_->SetGeometry(left_, top_, clientWidth_, clientHeight_);
  // Native controls must exist before the tab order is built, since it is made of their Native()
  // pointers.
  for (TControl* control : controls_) control->CreateNative(*native_);
  std::vector<ui::NativeControl*> order;
  for (TControl* control : TabSequence()) order.push_back(control->Native());
  native_->SetTabOrder(order);
  // The first control in tab order has the focus when the window first becomes active.
  native_->SetFocusControl(order.empty() ? nullptr : order.front());
  // Visibility comes last, after caption, border, geometry and controls are in place.
  native_->SetVisible(visible_);
}

void TForm::SetMinimized(bool minimized) {
  if (native_) native_->SetMinimized(minimized);
}

void TForm::BringToFront() {
  if (native_) native_->BringToFront();
}

bool TForm::AddLayoutChild(TComponent* child) {
  // Every child is accepted; only controls are placed on the form.
  if (auto* control = dynamic_cast<TControl*>(child)) control->SetParent(this);
  return true;
}

void TForm::InsertControl(TControl* control) {
  // A control already in the list is not added twice.
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.push_back(control);
}

void TForm::RemoveControl(TControl* control) {
  std::erase(controls_, control);
}

void TForm::ReadLayout(std::string_view text, const TLayoutBindings& bindings) {
  // The destructor clears loading_ also when reading the layout throws.
  struct Loading {
    bool& flag;
    explicit Loading(bool& f) : flag(f) { flag = true; }
    ~Loading() { flag = false; }
  };
  std::vector<TComponent*> created;
  {
    Loading loading(loading_);
    created = ::ReadLayout(*this, "TForm", text, bindings);
  }
  // A positive textHeight_ is compared with the running TextHeight of the form's font: 13 against
  // 16 gives ScaleBy(16, 13), and textHeight_ becomes 16 so the same scale is not applied again.
  if (textHeight_ > 0) {
    const int running = ui::PlatformBackend().TextHeight(font_);
    if (running > 0 && running != textHeight_) {
      ScaleBy(running, textHeight_);
      textHeight_ = running;
    }
  }
  // Loaded runs before the window is made, so auto-sized labels have their final bounds when
  // CreateHandle passes them on.
  for (TComponent* component : created) component->Loaded();
  Loaded();
  DoCreate();
  CreateHandle();
  // While loading, SetVisible only recorded visible_; CreateHandle has shown the window, and
  // Application is told here.
  if (visible_ && Application) Application->FormVisibilityChanged(this, true);
}

void TForm::DoCreate() {
  // Through Dispatch, an exception from OnCreate goes to the error box and ReadLayout still goes
  // on to make the window.
  if (OnCreate) Application->Dispatch([this] { OnCreate(this); });
}
