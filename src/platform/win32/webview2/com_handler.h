// A COM callback object over a std::function: the WebView2 API takes its
// completion and event handlers as COM interfaces with one Invoke method.
// Plain C++ (no WRL), reference-counted as COM expects.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

namespace orvex::win32 {

// The interface is a private base: COM interfaces have no virtual
// destructor, and the object is reached only through the interface pointer
// that make() hands out, and ends only through its own Release.
template <typename Interface, const IID& kIid, typename... Args>
class ComHandler final : private Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // Returned with one reference, which the caller hands to the API and releases.
  static Interface* make(Function function) {
    return static_cast<Interface*>(new ComHandler(std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, kIid)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_ ? function_(args...) : S_OK; }

 private:
  explicit ComHandler(Function function) : function_(std::move(function)) {}
  ~ComHandler() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

// Holds one reference of a COM object and releases it.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
    if (pointer_ != nullptr) pointer_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) {
    if (this != &other) {
      reset();
      pointer_ = other.pointer_;
      if (pointer_ != nullptr) pointer_->AddRef();
    }
    return *this;
  }
  // Takes over a reference the caller already holds.
  static ComPtr adopt(Interface* pointer) {
    ComPtr held;
    held.pointer_ = pointer;
    return held;
  }
  // Adds a reference of its own.
  static ComPtr share(Interface* pointer) {
    if (pointer != nullptr) pointer->AddRef();
    return adopt(pointer);
  }
  void reset() {
    if (pointer_ != nullptr) pointer_->Release();
    pointer_ = nullptr;
  }
  Interface** put() {
    reset();
    return &pointer_;
  }
  Interface* get() const { return pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace orvex::win32
