// A top-level window built from a stored layout, with its controls and other components.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"
#include "Component.h"
#include "LayoutClasses.h"
#include "LayoutReader.h"
#include "Object.h"
#include "UiTypes.h"

class TControl;

class TForm : public TComponent, public TLayoutContainer {
 public:
  explicit TForm(TComponent* owner);
  // Takes the native window off the screen first, then destroys the controls, newest first, then
  // the other components in reverse order of creation.
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  // Screen position of the window's outer top-left corner: where the layout puts it first, then
  // wherever the user moves it; showing the window again keeps that place.
  int Left() const { return left_; }
  void SetLeft(int left);
  int Top() const { return top_; }
  void SetTop(int top);
  int ClientWidth() const { return clientWidth_; }
  void SetClientWidth(int width);
  int ClientHeight() const { return clientHeight_; }
  void SetClientHeight(int height);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle style);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The font of every control that has none of its own.
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  // The screen the layout was made for: its pixels per inch and the text height of the form's font
  // there. Loading scales the layout when the running text height differs.
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int ppi) { pixelsPerInch_ = ppi; }
  int TextHeight() const { return textHeight_; }
  void SetTextHeight(int height) { textHeight_ = height; }
  // False: the creation event runs once the window and all its components are loaded.
  bool OldCreateOrder() const { return oldCreateOrder_; }
  void SetOldCreateOrder(bool old) { oldCreateOrder_ = old; }

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Asks OnCloseQuery; the main form then terminates the application (without hiding first), any
  // other form hides.
  void Close();

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }
  // The focusable controls in tab order.
  std::vector<TControl*> TabSequence() const;

  // Positions, sizes (client size included) and fonts times multiplier / divisor.
  void ScaleBy(int multiplier, int divisor);

  bool HandleAllocated() const { return native_ != nullptr; }
  ui::NativeForm* Native() const { return native_.get(); }
  // Makes the native window and those of the controls; the window stays hidden.
  void CreateHandle();
  void SetMinimized(bool minimized);
  void BringToFront();

  TNotifyEvent OnCreate;
  std::function<void(TObject* sender, bool& canClose)> OnCloseQuery;

  // The controls' side.
  bool AddLayoutChild(TComponent* child) override;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

 protected:
  // Builds the form from its layout: the form's properties, the components in layout order,
  // references, scaling to the running text height, Loaded on each, the creation event (through
  // the error box: a failing handler does not stop the creation), then the native windows.
  void ReadLayout(std::string_view text, const TLayoutBindings& bindings);

 private:
  void DoCreate();
  void UpdateGeometry();

  std::string caption_;
  int left_ = 0;
  int top_ = 0;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  TBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = kDefaultBorderIcons;
  TColor color_ = clBtnFace;
  TFont font_;
  int pixelsPerInch_ = 96;
  int textHeight_ = 0;
  bool oldCreateOrder_ = false;
  bool visible_ = false;
  bool loading_ = false;
  std::vector<TControl*> controls_;
  std::unique_ptr<ui::NativeForm> native_;
};
