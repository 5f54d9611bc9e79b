// TSmartPtr: a counted shared pointer. Every pointer to one object shares
// one count; the object is destroyed, through its virtual destructor, when
// the last pointer lets go of it. The count is atomic, so pointers to one
// object may be copied and released on different threads; one pointer object
// itself is used by one thread at a time.
#pragma once

#include <memory>

template <typename T>
class TSmartPtr {
public:
  TSmartPtr() = default;
  TSmartPtr(const TSmartPtr& other) = default;
  TSmartPtr& operator=(const TSmartPtr& other) = default;
  virtual ~TSmartPtr() = default;

  // Takes `object` with a count of 1 and empties `object`. Ignored (and
  // `object` left as it is) when this pointer already holds an object or
  // `object` is empty; false then.
  bool Attach(std::unique_ptr<T>& object) {
    if (object_ != nullptr || object == nullptr) {
      return false;
    }
    object_ = std::shared_ptr<T>(std::move(object));
    return true;
  }

  // Lets go of the object; the last pointer destroys it.
  void Release() { object_.reset(); }

  T* Get() const { return object_.get(); }
  T* operator->() const { return object_.get(); }
  explicit operator bool() const { return object_ != nullptr; }
  // How many pointers share the object (0 when empty).
  long UseCount() const { return object_.use_count(); }

private:
  std::shared_ptr<T> object_;
};
