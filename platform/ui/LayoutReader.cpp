/*
 * Turns parsed layout text into live components on an existing root. Read checks the layout's
 * class, writes the root's properties, then creates the nested objects depth-first in layout
 * order. Properties naming another component are queued and resolved only once every component
 * exists, so a reference may point forward in the text. line_ follows the element being handled,
 * so every failure reports where it comes from.
 */
#include "LayoutReader.h"

#include "Exception.h"
#include "Format.h"
#include "LayoutClasses.h"
#include "LayoutText.h"

bool TLayoutBindings::BindField(const std::string& name, TComponent* component) const {
  const auto it = fields_.find(name);
  // A name without a field passes, since a component needs no field to exist.
  return it == fields_.end() || it->second(component);
}

const TNotifyEvent* TLayoutBindings::FindHandler(const std::string& name) const {
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

namespace {

class Reader final : public TLayoutContext {
 public:
  Reader(TComponent& root, const TLayoutBindings& bindings) : root_(root), bindings_(bindings) {}

  TNotifyEvent Handler(const std::string& name) override {
    const TNotifyEvent* handler = bindings_.FindHandler(name);
    if (!handler) Fail(qv::Format("%s has no handler %s", bindings_.FormClass().c_str(), name.c_str()));
    return *handler;
  }

  void Reference(const std::string& name, std::function<void(TComponent*)> resolve) override {
    // The current line is kept with the request, so a failed lookup later reports the property's
    // line and not the last line read.
    references_.push_back({name, std::move(resolve), line_});
  }

  [[noreturn]] void Fail(const std::string& what) override {
    throw Exception(qv::Format("Form layout, line %d: %s", line_, what.c_str()));
  }

  std::vector<TComponent*> Read(const std::string& rootTable, const TLayoutObject& document) {
    line_ = document.line;
    // The layout must name the bindings' class, while `rootTable` separately chooses which
    // property table the root uses.
    if (document.className != bindings_.FormClass())
      Fail(qv::Format("the layout is of %s, not %s", document.className.c_str(),
                      bindings_.FormClass().c_str()));
    const TLayoutClass* table = FindLayoutClass(rootTable);
    if (!table) Fail(qv::Format("unknown class %s", rootTable.c_str()));
    // Order matters: the root's own properties come before any child is created, then the children
    // follow depth-first.
    root_.SetName(document.name);
    SetProperties(root_, *table, document);
    for (const TLayoutObject& child : document.children) Create(root_, child);
    // Resolved in the order recorded; FindComponent searches the root, which owns every created
    // component.
    for (const Pending& pending : references_) {
      line_ = pending.line;
      TComponent* found = root_.FindComponent(pending.name);
      if (!found) Fail(qv::Format("unknown component %s", pending.name.c_str()));
      pending.resolve(found);
    }
    return created_;
  }

 private:
  struct Pending {
    std::string name;
    std::function<void(TComponent*)> resolve;
    int line;
  };

  void SetProperties(TComponent& target, const TLayoutClass& table, const TLayoutObject& object) {
    for (const TLayoutProperty& property : object.properties) {
      line_ = property.line;
      const TPropertySetter* setter = table.FindProperty(property.name);
      if (!setter) Fail(qv::Format("%s has no property %s", object.className.c_str(), property.name.c_str()));
      (*setter)(&target, property.value, *this);
    }
  }

  void Create(TComponent& container, const TLayoutObject& object) {
    line_ = object.line;
    const TLayoutClass* layoutClass = FindLayoutClass(object.className);
    if (!layoutClass) Fail(qv::Format("unknown class %s", object.className.c_str()));
    // Names are checked across the whole form and not per container, so two panels cannot both
    // hold a child with the same name.
    if (root_.FindComponent(object.name))
      Fail(qv::Format("a second component named %s", object.name.c_str()));
    // The owner is always the root, whatever the nesting; the container only receives the child
    // through AddLayoutChild.
    TComponent* component = layoutClass->Create(&root_);
    // Recorded at once, so created_ keeps the order of creation even for children of children.
    created_.push_back(component);
    component->SetName(object.name);
    auto* holder = dynamic_cast<TLayoutContainer*>(&container);
    if (!holder || !holder->AddLayoutChild(component))
      Fail(qv::Format("%s cannot hold %s", container.Name().c_str(), object.name.c_str()));
    SetProperties(*component, *layoutClass, object);
    // The property loop moved line_ to its last property; a binding failure should name the
    // object's line.
    line_ = object.line;
    if (!bindings_.BindField(object.name, component))
      Fail(qv::Format("field %s is not of class %s", object.name.c_str(), object.className.c_str()));
    // Children are created after the parent's properties and binding, with this component as their
    // container.
    for (const TLayoutObject& child : object.children) Create(*component, child);
  }

  TComponent& root_;
  const TLayoutBindings& bindings_;
  std::vector<Pending> references_;
  std::vector<TComponent*> created_;
  int line_ = 0;
};

}  // namespace

std::vector<TComponent*> ReadLayout(TComponent& root, const std::string& rootTable, std::string_view text,
                                    const TLayoutBindings& bindings) {
  // The whole text is parsed first, so a syntax error is thrown before any component is created.
  const TLayoutObject document = ParseLayout(text);
  Reader reader(root, bindings);
  return reader.Read(rootTable, document);
}
