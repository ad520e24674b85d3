// A process-wide host service: the built-in one, made on first use, or a
// replacement that tests install (not owned).
#pragma once

#include <memory>

template <class TInterface, class TBuiltIn>
class TServiceSlot {
public:
  TInterface& Get() {
    if (FReplacement) return *FReplacement;
    if (!FBuiltIn) FBuiltIn = std::make_unique<TBuiltIn>();
    return *FBuiltIn;
  }
  // nullptr restores the built-in service.
  void Set(TInterface* replacement) { FReplacement = replacement; }

private:
  TInterface* FReplacement = nullptr;
  std::unique_ptr<TBuiltIn> FBuiltIn;
};
