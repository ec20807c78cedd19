// A component that uses the network stack. The stack is shared by the whole process: the first
// TIdComponent made creates it, the last one destroyed frees it.
#pragma once

#include <cstdint>
#include <string>

#include "IdBaseComponent.h"
#include "IdStack.h"

class TIdComponent : public TIdBaseComponent {
 public:
  // Creates the shared stack when there is none yet; its errors (EIdStackCanNotLoadWinsock,
  // EIdStackInitializationFailed) leave the constructor and the component does not count as a user.
  explicit TIdComponent(TComponent* owner);
  // Frees the shared stack when this was its last user.
  ~TIdComponent() override;

  // The machine's host name, looked up afresh on every read. Never fails.
  std::string HostName();

  // The process's one stack, null while no TIdComponent exists.
  static TIdStack* SharedStack();
  // How many TIdComponents whose construction completed are alive.
  static std::int32_t StackUsers();
};
