#include "ptz/ControlRegistry.h"

#include <atomic>
#include <memory>

#include "ptz/PTZControl.h"

namespace korvel {

namespace {

// The registry once made; null again once the library has unloaded.
std::atomic<CControlRegistry*> g_registry{nullptr};

// Run by the system when the library unloads, and at the very end of the
// process after every static object's destructor (a host's included, which
// may still delete its controls): the controls that the drivers' Close
// detached and the host never deleted are freed. A control whose driver is
// still open belongs to that driver and is left alone, and so is the
// registry then.
__attribute__((destructor)) void FreeDetachedControls() {
  CControlRegistry* registry = g_registry.load();
  if (registry == nullptr) {
    return;
  }
  std::vector<CPTZControl*> detached;
  bool empty = false;
  {
    platform::MutexLock guard(registry->Lock());
    detached = registry->TakeDetached();
  }
  for (CPTZControl* control : detached) {
    std::unique_ptr<CPTZControl> freed(control);
  }
  {
    platform::MutexLock guard(registry->Lock());
    empty = registry->IsEmpty();
  }
  if (empty) {
    g_registry.store(nullptr);
    CControlRegistry::Free(registry);
  }
}

}  // namespace

CControlRegistry& CControlRegistry::Instance() {
  static CControlRegistry* const registry = [] {
    auto* made = new CControlRegistry();
    g_registry.store(made);
    return made;
  }();
  return *registry;
}

void CControlRegistry::Free(CControlRegistry* registry) { delete registry; }

void CControlRegistry::Add(CPTZControl* control) { controls_.insert(control); }

void CControlRegistry::Remove(CPTZControl* control) { controls_.erase(control); }

bool CControlRegistry::IsEmpty() const { return controls_.empty(); }

std::vector<CPTZControl*> CControlRegistry::TakeDetached() {
  std::vector<CPTZControl*> detached;
  for (auto it = controls_.begin(); it != controls_.end();) {
    if ((*it)->IsDetachedLocked()) {
      detached.push_back(*it);
      it = controls_.erase(it);
    } else {
      ++it;
    }
  }
  return detached;
}

}  // namespace korvel
