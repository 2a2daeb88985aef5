/*
 * Keeps each owner's list in step as components are made and destroyed.
 */
#include "platform/component.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner) : FOwner(AOwner) {
  if (FOwner != nullptr) FOwner->FComponents.push_back(this);
}

TComponent::~TComponent() {
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    FComponents.pop_back();
    // Cleared before the delete, so that the child's destructor leaves this list alone.
    child->FOwner = nullptr;
    delete child;
  }
  if (FOwner != nullptr) std::erase(FOwner->FComponents, this);
}

void TComponent::EndLoading() {
  FLoading = false;
  Loaded();
}
