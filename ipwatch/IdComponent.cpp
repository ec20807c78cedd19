#include "IdComponent.h"

#include <memory>

#include "SystemText.h"

namespace {

// Made and changed only while components are made and destroyed, on the GUI thread.
std::unique_ptr<TIdStack> sharedStack;
std::int32_t stackUsers = 0;

}  // namespace

TIdComponent::TIdComponent(TComponent* owner) : TIdBaseComponent(owner) {
  if (!sharedStack) sharedStack = TIdStack::CreatePlatformStack();
  ++stackUsers;
}

TIdComponent::~TIdComponent() {
  if (--stackUsers == 0) sharedStack.reset();
}

std::string TIdComponent::HostName() {
  // The stack keeps the system's bytes (a lookup of the name needs them as they are); shown, the
  // name is UTF-8.
  return qv::SystemTextToUtf8(sharedStack->ReadHostName());
}

TIdStack* TIdComponent::SharedStack() {
  return sharedStack.get();
}

std::int32_t TIdComponent::StackUsers() {
  return stackUsers;
}
