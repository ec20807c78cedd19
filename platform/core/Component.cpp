/*
 * Keeps a tree of components in which each owner holds its children in a vector of unique_ptr.
 * Insert and Remove are the only ways a child joins or leaves, and both keep the child's owner_ in
 * step. Destruction runs from the owner downward.
 */
#include "Component.h"

#include <algorithm>

#include "Exception.h"
#include "Format.h"

TComponent::TComponent(TComponent* owner) {
  if (owner) {
    owner->Insert(this);
    designing_ = owner->designing_;
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  // A component whose construction failed part-way, or that is destroyed through its owner's
  // DestroyComponent, leaves its owner's list here without being destroyed twice.
  if (owner_) {
    auto self = owner_->Remove(this);
    (void)self.release();
  }
}

void TComponent::Insert(TComponent* component) {
  component->owner_ = this;
  owned_.emplace_back(component);
}

std::unique_ptr<TComponent> TComponent::Remove(TComponent* component) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& p) { return p.get() == component; });
  if (it == owned_.end()) return {};
  std::unique_ptr<TComponent> held = std::move(*it);
  owned_.erase(it);
  component->owner_ = nullptr;
  return held;
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw Exception(qv::Format("List index out of bounds (%d)", index));
  return owned_[static_cast<std::size_t>(index)].get();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // An empty name matches nothing, so unnamed components are never found; the first match in
  // creation order wins.
  for (const auto& c : owned_)
    if (!name.empty() && c->name_ == name) return c.get();
  return nullptr;
}

void TComponent::SetDesigning(bool designing) {
  designing_ = designing;
  for (auto& c : owned_) c->SetDesigning(designing);
}

void TComponent::DestroyComponent(TComponent* component) {
  // Remove gives null for a component not owned here, and then nothing is destroyed. Otherwise
  // owner_ is already cleared, so the destructor skips the owner's list.
  std::unique_ptr<TComponent> held = Remove(component);
  held.reset();
}

void TComponent::DestroyComponents() {
  while (!owned_.empty()) {
    std::unique_ptr<TComponent> last = std::move(owned_.back());
    owned_.pop_back();
    // Cleared before reset, so ~TComponent does not call Remove on an owner whose list no longer
    // holds it.
    last->owner_ = nullptr;
    last.reset();
  }
}
