#pragma once
// The common base of the engine's components; it adds nothing to the framework's.

#include "platform/component.h"

class TAbBaseComponent : public TComponent {
 public:
  using TComponent::TComponent;
};
