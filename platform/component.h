#pragma once
// The framework's component: a named object with a Tag, owned by another component
// (which destroys it with itself), that knows whether it is being edited in a
// designer and is told when a stored form has finished setting its properties.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/object.h"

class TComponent : public TObject {
 public:
  // With an owner, the component must have been made with new: the owner deletes it.
  explicit TComponent(TComponent* AOwner);
  // Destroys the components this one owns, last added first.
  ~TComponent() override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const { return FComponents.at(static_cast<size_t>(Index)); }

  // Component state: edited in a designer / being read from a stored form.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool Value) { FDesigning = Value; }
  bool Loading() const { return FLoading; }

  // A stored-form reader brackets its property writes with these; the end runs Loaded.
  void BeginLoading() { FLoading = true; }
  void EndLoading();

 protected:
  // The loading-finished notification.
  virtual void Loaded() {}

 private:
  std::string FName;
  intptr_t FTag = 0;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;  // owned
  bool FDesigning = false;
  bool FLoading = false;
};
