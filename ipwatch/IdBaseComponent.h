// The root of the IP watching components: a platform component and nothing more.
#pragma once

#include "Component.h"

class TIdBaseComponent : public TComponent {
 public:
  using TComponent::TComponent;
};
