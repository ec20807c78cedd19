// The component model: every component has an owner that destroys it; a component destroys what it
// owns in reverse order of creation. Components are made with `new T(owner)` and never deleted by
// hand: the owner holds them, and an ownerless component is held by a std::unique_ptr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Object.h"

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(owned_.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(const std::string& name) const;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t tag) { tag_ = tag; }

  // Design mode: the component is being edited in a form designer. The running program never is.
  bool Designing() const { return designing_; }
  // Sets design mode on this component and everything it owns.
  void SetDesigning(bool designing);

  // Called by the layout reader once every component of a layout exists and references between
  // them are resolved.
  virtual void Loaded() {}

  // Destroys one owned component now, ahead of the rest (a window destroys its controls first).
  void DestroyComponent(TComponent* component);

 protected:
  // Destroys everything owned, newest first. Derived destructors that must control when their
  // components go call this themselves; ~TComponent calls it for whatever is left.
  void DestroyComponents();

 private:
  void Insert(TComponent* component);
  std::unique_ptr<TComponent> Remove(TComponent* component);

  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> owned_;
  std::string name_;
  std::intptr_t tag_ = 0;
  bool designing_ = false;
};
