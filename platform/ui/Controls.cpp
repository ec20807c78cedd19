/*
 * Controls keep their own state (bounds, font, text, caption) and pass each change to their native
 * control only while one exists; CreateNative hands the whole state over at once when the form
 * makes its window. A control joins a form through SetParent, which registers it in the form's
 * list, gives focusable controls the next tab position and takes the form's font while ParentFont
 * holds. Native clicks reach the virtual Click through Application->Dispatch. An AutoSize label
 * measures its caption with the backend, but only once it is loaded.
 */
#include "Controls.h"

#include "Application.h"
#include "Form.h"

TControl::TControl(TComponent* owner) : TComponent(owner) {}

// The control's native window goes first, then RemoveControl takes it out of the form's list,
// which the form's destructor loop depends on to shrink.
TControl::~TControl() {
  native_.reset();
  if (parent_) parent_->RemoveControl(this);
}

void TControl::SetParent(TForm* parent) {
  if (parent == parent_) return;
  if (parent_) parent_->RemoveControl(this);
  // The old native control belonged to the old form's window; when the new form has no window yet,
  // its CreateHandle makes one later.
  native_.reset();
  parent_ = parent;
  if (!parent_) return;
  // The new control goes last in the sequence: with two focusable controls already on the form it
  // gets 2.
  if (CanFocus()) tabOrder_ = static_cast<int>(parent_->TabSequence().size());
  parent_->InsertControl(this);
  if (parentFont_) font_ = parent_->Font();
  if (parent_->Native()) CreateNative(*parent_->Native());
}

void TControl::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (native_) native_->SetBounds(left_, top_, width_, height_);
}

void TControl::SetFont(const TFont& font) {
  parentFont_ = false;
  if (font == font_) return;
  font_ = font;
  if (native_) native_->SetFont(font_);
  FontChanged();
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  if (parentFont_ && parent_) ParentFontChanged(parent_->Font());
}

void TControl::ParentFontChanged(const TFont& font) {
  if (!parentFont_ || font == font_) return;
  font_ = font;
  if (native_) native_->SetFont(font_);
  FontChanged();
}

void TControl::Loaded() {
  TComponent::Loaded();
  loaded_ = true;
}

// Example: scaling by 16/13 passes each of left, top, width and height through MulDiv(value, 16,
// 13). Only a control with its own font scales it here; a parent-font control already took the
// scaled font from the form's SetFont.
void TControl::ScaleBy(int multiplier, int divisor) {
  SetBounds(qv::MulDiv(left_, multiplier, divisor), qv::MulDiv(top_, multiplier, divisor),
            qv::MulDiv(width_, multiplier, divisor), qv::MulDiv(height_, multiplier, divisor));
  if (!parentFont_) {
    TFont scaled = font_;
    scaled.SetHeight(qv::MulDiv(font_.Height(), multiplier, divisor));
    SetFont(scaled);
  }
}

void TControl::CreateNative(ui::NativeForm& form) {
  // The click goes through Dispatch, so whatever Click or its handler throws ends in the error
  // box.
  native_ = form.CreateControl(Kind(), Name(), [this] { Application->Dispatch([this] { Click(); }); });
  native_->SetFont(font_);
  native_->SetText(NativeText());
  native_->SetBounds(left_, top_, width_, height_);
}

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

void TLabel::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (Native()) Native()->SetText(caption_);
  AdjustBounds();
}

void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  AdjustBounds();
}

void TLabel::Loaded() {
  TControl::Loaded();
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  // Before Loaded nothing is measured, so captions and fonts set while a layout is read cost no
  // text measurement; Loaded then sizes the label once.
  if (!autoSize_ || !IsLoaded()) return;
  const TSize size = ui::PlatformBackend().TextExtent(Font(), caption_);
  // Only width and height follow the text; the label keeps its left and top.
  SetBounds(Left(), Top(), size.width, size.height);
}

TEdit::TEdit(TComponent* owner) : TControl(owner) {}

std::string TEdit::Text() const {
  // Once the native control exists it holds what the user typed, so text_ is only the program's
  // last value.
  return Native() ? Native()->Text() : text_;
}

void TEdit::SetText(std::string text) {
  text_ = std::move(text);
  if (Native()) Native()->SetText(text_);
}

TButton::TButton(TComponent* owner) : TControl(owner) {}

void TButton::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  if (Native()) Native()->SetText(caption_);
}

void TButton::Click() {
  qv::Raise(OnClick, this);
}
