/*
 * Keeps the registry of classes a layout may name and turns layout values into typed property
 * writes. The standard classes are registered lazily and only once, the first time any class is
 * registered or looked up. Each class maps property names to setters. A setter checks the value's
 * kind through the helpers here; a kind mismatch, unknown name or unknown set member goes to the
 * reader's Fail and stops the read.
 */
#include "LayoutClasses.h"

#include <mutex>

#include "Format.h"

void RegisterStandardLayoutClasses();  // StandardClasses.cpp

TLayoutClass::TLayoutClass(std::string name, std::function<TComponent*(TComponent* owner)> create)
    : name_(std::move(name)), create_(std::move(create)) {}

TLayoutClass& TLayoutClass::Property(const std::string& name, TPropertySetter setter) {
  properties_[name] = std::move(setter);
  return *this;
}

TLayoutClass& TLayoutClass::Inherit(const TLayoutClass& base) {
  // emplace keeps a property the class already defines, so Property calls made before Inherit
  // override the base's setters.
  for (const auto& [name, setter] : base.properties_) properties_.emplace(name, setter);
  return *this;
}

const TPropertySetter* TLayoutClass::FindProperty(const std::string& name) const {
  const auto it = properties_.find(name);
  return it == properties_.end() ? nullptr : &it->second;
}

namespace {

std::map<std::string, TLayoutClass>& Classes() {
  static std::map<std::string, TLayoutClass> classes;
  return classes;
}

void EnsureStandardClasses() {
  static std::once_flag once;
  // call_once also makes concurrent first lookups wait until every standard class is in the map.
  std::call_once(once, [] { RegisterStandardLayoutClasses(); });
}

}  // namespace

void RegisterLayoutClass(TLayoutClass layoutClass) {
  // The standard classes go in first, so a user class of the same name replaces the standard one
  // and is not later overwritten by it.
  EnsureStandardClasses();
  const std::string name = layoutClass.Name();
  Classes().insert_or_assign(name, std::move(layoutClass));
}

// The standard classes register through here, before the once-flag is through.
void RegisterStandardLayoutClass(TLayoutClass layoutClass) {
  const std::string name = layoutClass.Name();
  Classes().insert_or_assign(name, std::move(layoutClass));
}

const TLayoutClass* FindLayoutClass(const std::string& name) {
  EnsureStandardClasses();
  const auto it = Classes().find(name);
  return it == Classes().end() ? nullptr : &it->second;
}

namespace layout {

namespace {

const char* KindName(TLayoutValue::Kind kind) {
  switch (kind) {
    case TLayoutValue::Kind::Integer:
      return "a number";
    case TLayoutValue::Kind::Text:
      return "a text";
    case TLayoutValue::Kind::Name:
      return "a name";
    case TLayoutValue::Kind::Set:
      return "a set";
  }
  return "a value";
}

// Fail through the reader; the throw after it only tells the compiler that nothing follows.
[[noreturn]] void Refuse(TLayoutContext& context, const std::string& what) {
  context.Fail(what);
  throw Exception(what);
}

void Want(const TLayoutValue& value, TLayoutValue::Kind kind, TLayoutContext& context) {
  // Fail never returns, so the callers below only read the field that matches the checked kind.
  if (value.kind != kind)
    context.Fail(qv::Format("%s is expected, not %s", KindName(kind), KindName(value.kind)));
}

}  // namespace

int Integer(const TLayoutValue& value, TLayoutContext& context) {
  Want(value, TLayoutValue::Kind::Integer, context);
  return static_cast<int>(value.integer);
}

std::string Text(const TLayoutValue& value, TLayoutContext& context) {
  Want(value, TLayoutValue::Kind::Text, context);
  return value.text;
}

bool Boolean(const TLayoutValue& value, TLayoutContext& context) {
  Want(value, TLayoutValue::Kind::Name, context);
  if (value.text == "True") return true;
  if (value.text == "False") return false;
  // Any other name, such as "true", is refused; the match is case-sensitive.
  Refuse(context, qv::Format("True or False is expected, not %s", value.text.c_str()));
}

const std::string& NameOf(const TLayoutValue& value, TLayoutContext& context) {
  Want(value, TLayoutValue::Kind::Name, context);
  return value.text;
}

int Enumerated(const TLayoutValue& value, const std::vector<std::pair<const char*, int>>& names,
               TLayoutContext& context, bool numbers) {
  // With `numbers`, an integer passes unchecked; for example, a colour written as 255 is returned
  // as 255 without consulting the table.
  if (numbers && value.kind == TLayoutValue::Kind::Integer) return static_cast<int>(value.integer);
  const std::string& name = NameOf(value, context);
  for (const auto& [known, number] : names)
    if (name == known) return number;
  Refuse(context, qv::Format("unknown value %s", name.c_str()));
}

unsigned SetOf(const TLayoutValue& value, const std::vector<std::pair<const char*, unsigned>>& names,
               TLayoutContext& context) {
  Want(value, TLayoutValue::Kind::Set, context);
  unsigned bits = 0;
  for (const std::string& item : value.items) {
    bool found = false;
    for (const auto& [known, bit] : names) {
      // Every entry with this name sets its bit, so duplicate table names OR their bits together;
      // a repeated item in the layout adds nothing new.
      if (item == known) {
        bits |= bit;
        found = true;
      }
    }
    // Fail never returns, so the first unknown member ends the read.
    if (!found) context.Fail(qv::Format("unknown set member %s", item.c_str()));
  }
  return bits;
}

const std::vector<std::pair<const char*, int>>& ColorNames() {
  // These names double as numbers through Enumerated's `numbers`, so a layout may also give a
  // colour as a plain integer.
  static const std::vector<std::pair<const char*, int>> names = {
      {"clBtnFace", clBtnFace}, {"clWindowText", clWindowText}, {"clWindow", clWindow},
      {"clBtnText", clBtnText}, {"clBlack", clBlack},           {"clWhite", clWhite},
  };
  return names;
}

const std::vector<std::pair<const char*, int>>& CharsetNames() {
  static const std::vector<std::pair<const char*, int>> names = {{"ANSI_CHARSET", ANSI_CHARSET},
                                                                 {"DEFAULT_CHARSET", DEFAULT_CHARSET}};
  return names;
}

const std::vector<std::pair<const char*, unsigned>>& FontStyleNames() {
  static const std::vector<std::pair<const char*, unsigned>> names = {
      {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};
  return names;
}

}  // namespace layout
