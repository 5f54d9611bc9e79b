// CControlRegistry: every PTZ control of the process, and the one lock under
// which a control and its PTZ driver object find each other. A control
// handed to the host lives until the host deletes it, also past the driver's
// Close (which only detaches it from its PTZ driver object); the controls the
// host never deleted are freed when the library unloads (or at the very end
// of the process, after every static object's destructor). Whichever side
// ends first, the other learns it under this lock, so each control dies
// exactly once and no side touches what the other freed.
#pragma once

#include <set>
#include <vector>

#include "platform/Mutex.h"
#include "platform/ThreadSafety.h"

namespace korvel {

class CPTZControl;

class CControlRegistry {
public:
  // Made on first use (loading the library runs no code); it lasts until the
  // library unloads, past every static object's destructor, since a host
  // may delete a control from its own.
  static CControlRegistry& Instance();
  // For the unload only.
  static void Free(CControlRegistry* registry);

  platform::Mutex& Lock() RETURN_CAPABILITY(lock_) { return lock_; }
  // Told when a control's detaching from its PTZ driver object has ended.
  platform::ConditionVariable& Detached() { return detached_; }

  void Add(CPTZControl* control) REQUIRES(lock_);
  void Remove(CPTZControl* control) REQUIRES(lock_);
  bool IsEmpty() const REQUIRES(lock_);
  // Takes out the controls no PTZ driver object holds any more.
  std::vector<CPTZControl*> TakeDetached() REQUIRES(lock_);

private:
  CControlRegistry() = default;
  ~CControlRegistry() = default;

  platform::Mutex lock_;
  platform::ConditionVariable detached_;
  std::set<CPTZControl*> controls_ GUARDED_BY(lock_);
};

}  // namespace korvel
