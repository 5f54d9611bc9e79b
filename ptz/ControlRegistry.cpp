#include "ptz/ControlRegistry.h"

#include <memory>

#include "ptz/PTZControl.h"

namespace korvel {

namespace {

// At the library's unload (or the process's end): the controls the host
// never deleted, detached from their drivers by the drivers' Close, are
// freed. A control whose driver is still open belongs to that driver.
class DetachedControlSweeper {
public:
  DetachedControlSweeper() = default;
  ~DetachedControlSweeper() {
    std::vector<CPTZControl*> detached;
    {
      CControlRegistry& registry = CControlRegistry::Instance();
      platform::MutexLock guard(registry.Lock());
      detached = registry.TakeDetached();
    }
    for (CPTZControl* control : detached) {
      std::unique_ptr<CPTZControl> freed(control);
    }
  }
  DetachedControlSweeper(const DetachedControlSweeper&) = delete;
  DetachedControlSweeper& operator=(const DetachedControlSweeper&) = delete;
};

}  // namespace

CControlRegistry& CControlRegistry::Instance() {
  static CControlRegistry* const registry = new CControlRegistry();
  static DetachedControlSweeper sweeper;
  return *registry;
}

void CControlRegistry::Add(CPTZControl* control) { controls_.insert(control); }

void CControlRegistry::Remove(CPTZControl* control) { controls_.erase(control); }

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
