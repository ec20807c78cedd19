// TComponent: ownership, creation and destruction order, design mode.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Component.h"
#include "Exception.h"

namespace {

using Log = std::vector<std::string>;

// On destruction, writes "~" plus its name into a shared log, so tests can check the order of
// destruction.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* owner, const std::string& name, Log& log) : TComponent(owner), log_(log) {
    SetName(name);
  }
  ~TLogged() override { log_.push_back("~" + Name()); }

 private:
  // The log is held by reference, so it must outlive every TLogged that writes to it.
  Log& log_;
};

// Throws after its TComponent base is built, which leaves a half-made component for the owner's
// list to drop.
class TFailing : public TComponent {
 public:
  explicit TFailing(TComponent* owner) : TComponent(owner) { throw Exception("cannot make it"); }
};

// Collects the names of the directly owned components in index order.
std::vector<std::string> Names(const TComponent& owner) {
  std::vector<std::string> out;
  for (int i = 0; i < owner.ComponentCount(); ++i) out.push_back(owner.Components(i)->Name());
  return out;
}

// The owner destroys c, b, a, newest first. "~a" is logged by TLogged's own destructor before a's
// base destroys a2 and a1, so a's children follow it, also newest first. With three owned
// components, index 3 throws.
TEST(Component, OwnedInCreationOrderDestroyedNewestFirst) {
  Log log;
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* a = new TLogged(owner.get(), "a", log);
  new TLogged(a, "a1", log);
  new TLogged(a, "a2", log);
  new TLogged(owner.get(), "b", log);
  new TLogged(owner.get(), "c", log);
  EXPECT_EQ(Names(*owner), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(a->Owner(), owner.get());
  EXPECT_EQ(owner->FindComponent("b"), owner->Components(1));
  EXPECT_EQ(owner->FindComponent("a1"), nullptr) << "only directly owned components";
  EXPECT_THROW(owner->Components(3), Exception);
  owner.reset();
  EXPECT_EQ(log, (Log{"~c", "~b", "~a", "~a2", "~a1"}));
}

// The failed construction leaves no entry behind, so b takes index 1 and only a and b are
// destroyed.
TEST(Component, AFailedConstructorLeavesTheOwnersListClean) {
  Log log;
  auto owner = std::make_unique<TComponent>(nullptr);
  new TLogged(owner.get(), "a", log);
  EXPECT_THROW(new TFailing(owner.get()), Exception);
  new TLogged(owner.get(), "b", log);
  EXPECT_EQ(Names(*owner), (std::vector<std::string>{"a", "b"}));
  owner.reset();
  EXPECT_EQ(log, (Log{"~b", "~a"}));
}

// DestroyComponent destroys b at once and closes the gap. The remaining two are still destroyed
// newest first.
TEST(Component, DestroyComponentDestroysOneNow) {
  Log log;
  auto owner = std::make_unique<TComponent>(nullptr);
  new TLogged(owner.get(), "a", log);
  auto* b = new TLogged(owner.get(), "b", log);
  new TLogged(owner.get(), "c", log);
  owner->DestroyComponent(b);
  EXPECT_EQ(log, (Log{"~b"}));
  EXPECT_EQ(Names(*owner), (std::vector<std::string>{"a", "c"}));
  owner.reset();
  EXPECT_EQ(log, (Log{"~b", "~c", "~a"}));
}

// SetDesigning reaches components at every depth. A component created later takes the flag from
// its owner, and clearing the flag reaches that late component too.
TEST(Component, DesignModeReachesEverythingOwnedAndNewComponents) {
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* child = new TComponent(owner.get());
  auto* grandchild = new TComponent(child);
  EXPECT_FALSE(grandchild->Designing());
  owner->SetDesigning(true);
  EXPECT_TRUE(child->Designing());
  EXPECT_TRUE(grandchild->Designing());
  auto* late = new TComponent(child);
  EXPECT_TRUE(late->Designing()) << "made by a designing owner";
  owner->SetDesigning(false);
  EXPECT_FALSE(grandchild->Designing());
  EXPECT_FALSE(late->Designing());
}

}  // namespace
