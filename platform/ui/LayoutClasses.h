// The classes a window layout may name, each with the table of its layout properties, and the
// helpers that turn a layout value into a property write.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Component.h"
#include "Exception.h"
#include "LayoutText.h"
#include "Object.h"
#include "UiTypes.h"

// What a property write may ask of the reader.
class TLayoutContext {
 public:
  virtual ~TLayoutContext() = default;
  // The form's handler of that name; an unknown name is an error.
  virtual TNotifyEvent Handler(const std::string& name) = 0;
  // Resolves `name` to a component of the form once every component exists.
  virtual void Reference(const std::string& name, std::function<void(TComponent*)> resolve) = 0;
  [[noreturn]] virtual void Fail(const std::string& what) = 0;
};

using TPropertySetter =
    std::function<void(TComponent* target, const TLayoutValue& value, TLayoutContext& context)>;

class TLayoutClass {
 public:
  TLayoutClass(std::string name, std::function<TComponent*(TComponent* owner)> create);

  template <class C>
  static TLayoutClass Of(std::string name) {
    return TLayoutClass(std::move(name), [](TComponent* owner) -> TComponent* { return new C(owner); });
  }

  const std::string& Name() const { return name_; }
  TComponent* Create(TComponent* owner) const { return create_(owner); }

  TLayoutClass& Property(const std::string& name, TPropertySetter setter);
  // Takes over every property of a base class.
  TLayoutClass& Inherit(const TLayoutClass& base);
  const TPropertySetter* FindProperty(const std::string& name) const;

 private:
  std::string name_;
  std::function<TComponent*(TComponent*)> create_;
  std::map<std::string, TPropertySetter> properties_;
};

// Classes are registered once per process; a later registration of the same name replaces it.
void RegisterLayoutClass(TLayoutClass layoutClass);
// nullptr when no class of that name is registered.
const TLayoutClass* FindLayoutClass(const std::string& name);

// A component that holds the components nested in it in a layout (a form its controls, a popup
// menu its items). Refusing a child makes the layout fail.
class TLayoutContainer {
 public:
  virtual ~TLayoutContainer() = default;
  virtual bool AddLayoutChild(TComponent* child) = 0;
};

namespace layout {

int Integer(const TLayoutValue& value, TLayoutContext& context);
std::string Text(const TLayoutValue& value, TLayoutContext& context);
bool Boolean(const TLayoutValue& value, TLayoutContext& context);
const std::string& NameOf(const TLayoutValue& value, TLayoutContext& context);
// A name from a table; also accepts an integer where `numbers` is true (colours, charsets).
int Enumerated(const TLayoutValue& value, const std::vector<std::pair<const char*, int>>& names,
               TLayoutContext& context, bool numbers = false);
unsigned SetOf(const TLayoutValue& value, const std::vector<std::pair<const char*, unsigned>>& names,
               TLayoutContext& context);

template <class C>
C* Target(TComponent* component, TLayoutContext& context) {
  C* target = dynamic_cast<C*>(component);
  if (!target) context.Fail("property of another class");
  return target;
}

template <class C, class A>
TPropertySetter IntegerProperty(void (C::*set)(A)) {
  return [set](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    (Target<C>(c, x)->*set)(static_cast<std::decay_t<A>>(Integer(v, x)));
  };
}

template <class C, class A>
TPropertySetter TextProperty(void (C::*set)(A)) {
  return
      [set](TComponent* c, const TLayoutValue& v, TLayoutContext& x) { (Target<C>(c, x)->*set)(Text(v, x)); };
}

template <class C>
TPropertySetter BooleanProperty(void (C::*set)(bool)) {
  return [set](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    (Target<C>(c, x)->*set)(Boolean(v, x));
  };
}

template <class C, class E>
TPropertySetter EnumProperty(void (C::*set)(E), std::vector<std::pair<const char*, int>> names,
                             bool numbers = false) {
  return [set, names = std::move(names), numbers](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    (Target<C>(c, x)->*set)(static_cast<E>(Enumerated(v, names, x, numbers)));
  };
}

template <class C, class S>
TPropertySetter SetProperty(void (C::*set)(S), std::vector<std::pair<const char*, unsigned>> names) {
  return [set, names = std::move(names)](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    (Target<C>(c, x)->*set)(static_cast<S>(SetOf(v, names, x)));
  };
}

// An event: a public std::function member, bound to the form's handler of the given name.
template <class C>
using EventMember = TNotifyEvent C::*;

template <class C>
TPropertySetter EventProperty(EventMember<C> member) {
  return [member](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    C* target = Target<C>(c, x);
    target->*member = x.Handler(NameOf(v, x));
  };
}

// A reference to another component of the form, set once all of them exist.
template <class C, class R>
TPropertySetter ReferenceProperty(void (C::*set)(R*)) {
  return [set](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
    C* target = Target<C>(c, x);
    const std::string name = NameOf(v, x);
    x.Reference(name, [target, set, name, &x](TComponent* found) {
      R* typed = dynamic_cast<R*>(found);
      if (!typed) x.Fail(name + " is of the wrong class");
      (target->*set)(typed);
    });
  };
}

// Font.Name, Font.Height, Font.Color, Font.Charset, Font.Style of a class with Font()/SetFont().
template <class C>
void AddFontProperties(TLayoutClass& layoutClass);

// The names of colours and charsets a layout may use.
const std::vector<std::pair<const char*, int>>& ColorNames();
const std::vector<std::pair<const char*, int>>& CharsetNames();
const std::vector<std::pair<const char*, unsigned>>& FontStyleNames();

template <class C>
void AddFontProperties(TLayoutClass& layoutClass) {
  auto change = [](auto edit) {
    return [edit](TComponent* c, const TLayoutValue& v, TLayoutContext& x) {
      C* target = Target<C>(c, x);
      TFont font = target->Font();
      edit(font, v, x);
      target->SetFont(font);
    };
  };
  layoutClass.Property(
      "Font.Name", change([](TFont& f, const TLayoutValue& v, TLayoutContext& x) { f.SetName(Text(v, x)); }));
  layoutClass.Property("Font.Height", change([](TFont& f, const TLayoutValue& v, TLayoutContext& x) {
                         f.SetHeight(Integer(v, x));
                       }));
  layoutClass.Property("Font.Color", change([](TFont& f, const TLayoutValue& v, TLayoutContext& x) {
                         f.SetColor(Enumerated(v, ColorNames(), x, true));
                       }));
  layoutClass.Property("Font.Charset", change([](TFont& f, const TLayoutValue& v, TLayoutContext& x) {
                         f.SetCharset(Enumerated(v, CharsetNames(), x, true));
                       }));
  layoutClass.Property("Font.Style", change([](TFont& f, const TLayoutValue& v, TLayoutContext& x) {
                         f.SetStyle(SetOf(v, FontStyleNames(), x));
                       }));
}

}  // namespace layout
