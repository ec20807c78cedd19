// Builds a form's components from its layout text.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Component.h"
#include "Object.h"

// What a form class tells the reader: its class name as the layout names it, the fields that
// refer to its components, and its handlers by name.
class TLayoutBindings {
 public:
  explicit TLayoutBindings(std::string formClass) : formClass_(std::move(formClass)) {}

  const std::string& FormClass() const { return formClass_; }

  template <class T>
  TLayoutBindings& Field(const std::string& name, T*& field) {
    fields_[name] = [&field](TComponent* component) {
      T* typed = dynamic_cast<T*>(component);
      if (typed) field = typed;
      return typed != nullptr;
    };
    return *this;
  }

  TLayoutBindings& Handler(const std::string& name, TNotifyEvent handler) {
    handlers_[name] = std::move(handler);
    return *this;
  }

  // False when the field exists but the component is of another class; true otherwise.
  bool BindField(const std::string& name, TComponent* component) const;
  // nullptr for an unknown handler.
  const TNotifyEvent* FindHandler(const std::string& name) const;

 private:
  std::string formClass_;
  std::map<std::string, std::function<bool(TComponent*)>> fields_;
  std::map<std::string, TNotifyEvent> handlers_;
};

// Reads the layout onto `root` (already constructed, the owner of everything the layout creates):
// the root's properties through the table of `rootTable`, then each component in layout order,
// created with `root` as owner, named, handed to the object it is nested in, given its properties
// and bound to its field; then the references between components are resolved. Gives the
// components in the order created. Loaded() is left to the caller.
//
// Throws Exception with a message naming the line for an unknown class, property, handler or
// component, and for a value of the wrong kind; whatever a component's construction throws
// passes through unchanged.
std::vector<TComponent*> ReadLayout(TComponent& root, const std::string& rootTable, std::string_view text,
                                    const TLayoutBindings& bindings);
