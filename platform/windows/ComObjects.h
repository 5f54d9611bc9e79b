// Owners of COM objects and COM's own types for the Windows platform layer:
// a counted reference, a system string, a VARIANT, and the process's
// multithreaded apartment held open.
#pragma once

#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>

namespace platform {
namespace windows {

// One counted reference on a COM object.
template <typename T>
class ComRef {
public:
  ComRef() = default;
  ~ComRef() { Reset(); }
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_ != nullptr) {
      object_->AddRef();
    }
  }
  ComRef& operator=(const ComRef& other) {
    ComRef copy(other);
    std::swap(object_, copy.object_);
    return *this;
  }

  // Takes over a reference that a system call handed out.
  static ComRef Adopt(T* object) {
    ComRef ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static ComRef Share(T* object) {
    if (object != nullptr) {
      object->AddRef();
    }
    return Adopt(object);
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** Out() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_ != nullptr) {
      object_->Release();
      object_ = nullptr;
    }
  }

  template <typename Other>
  ComRef<Other> As(const IID& id) const {
    ComRef<Other> other;
    if (object_ != nullptr &&
        FAILED(object_->QueryInterface(id, reinterpret_cast<void**>(other.Out())))) {
      other.Reset();
    }
    return other;
  }

private:
  T* object_ = nullptr;
};

using Node = ComRef<IXMLDOMNode>;

// A system string that is freed with its owner.
class SystemString {
public:
  SystemString() = default;
  explicit SystemString(const std::wstring& text)
      : text_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  ~SystemString() { SysFreeString(text_); }
  SystemString(const SystemString&) = delete;
  SystemString& operator=(const SystemString&) = delete;

  BSTR Get() const { return text_; }
  BSTR* Out() {
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }

private:
  BSTR text_ = nullptr;
};

// A VARIANT that is cleared with its owner.
class Variant {
public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  static bool MakeText(const std::wstring& text, Variant& variant) {
    variant.value_.vt = VT_BSTR;
    variant.value_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return variant.value_.bstrVal != nullptr || text.empty();
  }

  VARIANT& Get() { return value_; }
  VARIANT* Out() {
    VariantClear(&value_);
    return &value_;
  }

private:
  VARIANT value_;
};

// Keeps COM's multithreaded apartment alive while a document exists, so
// that any thread of the process may reach the document, whether or not it
// initialised COM itself.
class ApartmentUsage {
public:
  ApartmentUsage() {
    if (FAILED(CoIncrementMTAUsage(&cookie_))) {
      cookie_ = nullptr;
    }
  }
  ~ApartmentUsage() {
    if (cookie_ != nullptr) {
      CoDecrementMTAUsage(cookie_);
    }
  }
  ApartmentUsage(const ApartmentUsage&) = delete;
  ApartmentUsage& operator=(const ApartmentUsage&) = delete;

private:
  CO_MTA_USAGE_COOKIE cookie_ = nullptr;
};

}  // namespace windows
}  // namespace platform
