// The controls a form shows: the label, the edit box and the button.
#pragma once

#include <memory>
#include <string>

#include "Backend.h"
#include "Component.h"
#include "Object.h"
#include "UiTypes.h"

class TForm;

// A control placed on a form. Its state lives here; its native window exists from the moment the
// form's native window is made until the control or the form goes.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TForm* Parent() const { return parent_; }
  void SetParent(TForm* parent);

  int Left() const { return left_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  int Top() const { return top_; }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  int Width() const { return width_; }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  int Height() const { return height_; }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  void SetBounds(int left, int top, int width, int height);

  // A control shows its parent's font until it is given its own.
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

  // Position in the parent's tab sequence; only controls that take the focus have one.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int tabOrder) { tabOrder_ = tabOrder; }
  virtual bool CanFocus() const { return false; }

  void Loaded() override;

  // The form's side: scaling, font inheritance and the native window.
  virtual void ScaleBy(int multiplier, int divisor);
  void ParentFontChanged(const TFont& font);
  void CreateNative(ui::NativeForm& form);
  void DestroyNative() { native_.reset(); }
  ui::NativeControl* Native() const { return native_.get(); }

 protected:
  virtual ui::ControlKind Kind() const = 0;
  // The text the native control shows.
  virtual std::string NativeText() const = 0;
  virtual void Click() {}
  virtual void FontChanged() {}
  bool IsLoaded() const { return loaded_; }

 private:
  TForm* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TFont font_;
  bool parentFont_ = true;
  int tabOrder_ = -1;
  bool loaded_ = false;
  std::unique_ptr<ui::NativeControl> native_;
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  // Sizes the label to its text whenever the text or the font changes (after loading).
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);

  void Loaded() override;

 protected:
  ui::ControlKind Kind() const override { return ui::ControlKind::Label; }
  std::string NativeText() const override { return caption_; }
  void FontChanged() override { AdjustBounds(); }

 private:
  void AdjustBounds();
  std::string caption_;
  bool autoSize_ = true;
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);

  // What the box holds: what the program put there, or what the user typed since.
  std::string Text() const;
  void SetText(std::string text);

  bool CanFocus() const override { return true; }

 protected:
  ui::ControlKind Kind() const override { return ui::ControlKind::Edit; }
  std::string NativeText() const override { return text_; }

 private:
  std::string text_;
};

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);

  bool CanFocus() const override { return true; }

  // Presses the button as a click would.
  void Click() override;

  TNotifyEvent OnClick;

 protected:
  ui::ControlKind Kind() const override { return ui::ControlKind::Button; }
  std::string NativeText() const override { return caption_; }

 private:
  std::string caption_;
};
