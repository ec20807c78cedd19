// The layout tables of the layer's own classes.
#include "Controls.h"
#include "Form.h"
#include "LayoutClasses.h"
#include "Menus.h"
#include "Timer.h"
#include "TrayIcon.h"

// Receives each finished table. The tables below are built completely before they are handed over.
void RegisterStandardLayoutClass(TLayoutClass layoutClass);  // LayoutClasses.cpp

namespace {

using namespace layout;

// The table for C under the given layout name, with Tag added, because TComponent::SetTag applies
// to every component.
template <class C>
TLayoutClass ComponentClass(const char* name) {
  TLayoutClass c = TLayoutClass::Of<C>(name);
  c.Property("Tag", IntegerProperty(&TComponent::SetTag));
  return c;
}

// Adds position, size, ParentFont, TabOrder and the font properties to the component table. The
// setters are TControl's, so one table shape serves each derived control.
template <class C>
TLayoutClass ControlClass(const char* name) {
  TLayoutClass c = ComponentClass<C>(name);
  c.Property("Left", IntegerProperty(&TControl::SetLeft))
      .Property("Top", IntegerProperty(&TControl::SetTop))
      .Property("Width", IntegerProperty(&TControl::SetWidth))
      .Property("Height", IntegerProperty(&TControl::SetHeight))
      .Property("ParentFont", BooleanProperty(&TControl::SetParentFont))
      .Property("TabOrder", IntegerProperty(&TControl::SetTabOrder));
  AddFontProperties<TControl>(c);
  return c;
}

// One list serves both RestoreOn and PopupMenuOn, so the two read the same gesture names. The
// static is built on the first call and shared after that.
const std::vector<std::pair<const char*, int>>& TrayMessageNames() {
  static const std::vector<std::pair<const char*, int>> names = {
      {"imClick", imClick},
      {"imDoubleClick", imDoubleClick},
      {"imMouseDown", imMouseDown},
      {"imMouseUp", imMouseUp},
      {"imLeftClickUp", imLeftClickUp},
      {"imLeftDoubleClick", imLeftDoubleClick},
      {"imRightClickUp", imRightClickUp},
      {"imRightDoubleClick", imRightDoubleClick},
      {"imNone", imNone},
  };
  return names;
}

// TForm's table serves every form class; the root of a layout is read through it.
TLayoutClass FormClass() {
  // Not built on ComponentClass: its creator makes a TForm directly, so Tag is listed here by hand
  // with TForm's own setters.
  TLayoutClass c("TForm", [](TComponent* owner) -> TComponent* { return new TForm(owner); });
  c.Property("Tag", IntegerProperty(&TComponent::SetTag))
      .Property("Caption", TextProperty(&TForm::SetCaption))
      .Property("Left", IntegerProperty(&TForm::SetLeft))
      .Property("Top", IntegerProperty(&TForm::SetTop))
      .Property("ClientWidth", IntegerProperty(&TForm::SetClientWidth))
      .Property("ClientHeight", IntegerProperty(&TForm::SetClientHeight))
      .Property("BorderStyle", EnumProperty(&TForm::SetBorderStyle, {{"bsNone", bsNone},
                                                                     {"bsSingle", bsSingle},
                                                                     {"bsSizeable", bsSizeable},
                                                                     {"bsDialog", bsDialog},
                                                                     {"bsToolWindow", bsToolWindow},
                                                                     {"bsSizeToolWin", bsSizeToolWin}}))
      .Property("BorderIcons", SetProperty(&TForm::SetBorderIcons, {{"biSystemMenu", biSystemMenu},
                                                                    {"biMinimize", biMinimize},
                                                                    {"biMaximize", biMaximize},
                                                                    {"biHelp", biHelp}}))
      .Property("Color", EnumProperty(&TForm::SetColor, ColorNames(), true))
      .Property("OldCreateOrder", BooleanProperty(&TForm::SetOldCreateOrder))
      .Property("OnCreate", EventProperty(&TForm::OnCreate))
      .Property("PixelsPerInch", IntegerProperty(&TForm::SetPixelsPerInch))
      .Property("TextHeight", IntegerProperty(&TForm::SetTextHeight))
      .Property("Visible", BooleanProperty(&TForm::SetVisible));
  // The font properties go through TForm's setters here, not TControl's.
  AddFontProperties<TForm>(c);
  return c;
}

}  // namespace

// The form table is registered first, then one table for each class. Every class except TForm
// starts from ComponentClass or ControlClass.
void RegisterStandardLayoutClasses() {
  RegisterStandardLayoutClass(FormClass());

  // A label is a control with a caption and AutoSize on top of the control properties.
  TLayoutClass label = ControlClass<TLabel>("TLabel");
  label.Property("Caption", TextProperty(&TLabel::SetCaption))
      .Property("AutoSize", BooleanProperty(&TLabel::SetAutoSize));
  RegisterStandardLayoutClass(std::move(label));

  // An edit box adds only Text to the control properties.
  TLayoutClass edit = ControlClass<TEdit>("TEdit");
  edit.Property("Text", TextProperty(&TEdit::SetText));
  RegisterStandardLayoutClass(std::move(edit));

  // A button adds Caption and the OnClick event.
  TLayoutClass button = ControlClass<TButton>("TButton");
  button.Property("Caption", TextProperty(&TButton::SetCaption))
      .Property("OnClick", EventProperty(&TButton::OnClick));
  RegisterStandardLayoutClass(std::move(button));

  // TTimer is a component, not a control: it has no position, size or font properties, only Tag
  // plus its own.
  TLayoutClass timer = ComponentClass<TTimer>("TTimer");
  timer.Property("Enabled", BooleanProperty(&TTimer::SetEnabled))
      .Property("Interval", IntegerProperty(&TTimer::SetInterval))
      .Property("OnTimer", EventProperty(&TTimer::OnTimer));
  RegisterStandardLayoutClass(std::move(timer));

  // A popup menu has only Tag. Its items come as nested objects, which TPopupMenu::AddLayoutChild
  // accepts.
  RegisterStandardLayoutClass(ComponentClass<TPopupMenu>("TPopupMenu"));

  // A menu item is a component too: caption, enabled state and click event, with no position.
  TLayoutClass item = ComponentClass<TMenuItem>("TMenuItem");
  item.Property("Caption", TextProperty(&TMenuItem::SetCaption))
      .Property("Enabled", BooleanProperty(&TMenuItem::SetEnabled))
      .Property("OnClick", EventProperty(&TMenuItem::OnClick));
  RegisterStandardLayoutClass(std::move(item));

  TLayoutClass tray = ComponentClass<TTrayIcon>("TTrayIcon");
  // PopupMenu takes a reference, such as PopupMenu1 in the text form, which goes to SetPopupMenu.
  // IconIndex and AnimateInterval are listed although TTrayIcon only stores them, and the value of
  // Animate is ignored. RestoreOn and PopupMenuOn read the same gesture names.
  tray.Property("Visible", BooleanProperty(&TTrayIcon::SetVisible))
      .Property("Hint", TextProperty(&TTrayIcon::SetHint))
      .Property("PopupMenu", ReferenceProperty(&TTrayIcon::SetPopupMenu))
      .Property("Hide", BooleanProperty(&TTrayIcon::SetHide))
      .Property("RestoreOn", EnumProperty(&TTrayIcon::SetRestoreOn, TrayMessageNames()))
      .Property("PopupMenuOn", EnumProperty(&TTrayIcon::SetPopupMenuOn, TrayMessageNames()))
      .Property("IconIndex", IntegerProperty(&TTrayIcon::SetIconIndex))
      .Property("AnimateInterval", IntegerProperty(&TTrayIcon::SetAnimateInterval))
      .Property("Animate", BooleanProperty(&TTrayIcon::SetAnimate))
      .Property("OnMinimize", EventProperty(&TTrayIcon::OnMinimize))
      .Property("OnRestore", EventProperty(&TTrayIcon::OnRestore))
      .Property("OnClick", EventProperty(&TTrayIcon::OnClick))
      .Property("OnCreate", EventProperty(&TTrayIcon::OnCreate))
      .Property("OnDestroy", EventProperty(&TTrayIcon::OnDestroy));
  RegisterStandardLayoutClass(std::move(tray));
}
