// Small RAII owners for Win32 handles, registry keys, Internet handles and COM pointers.
// Each closes what it holds exactly once; moving transfers ownership.
#pragma once
#ifdef _WIN32

#include <windows.h>
#include <unknwn.h>
#include <wininet.h>

#include <utility>

namespace lf::win {

// Owns a value of type T released by Close when it differs from Invalid.
template <typename T, auto Close, T Invalid = T{}>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : value_(std::exchange(other.value_, Invalid)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.value_, Invalid));
    return *this;
  }
  ~Owned() { Reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Invalid; }
  T release() { return std::exchange(value_, Invalid); }
  void Reset(T value = Invalid) {
    if (value_ != Invalid) Close(value_);
    value_ = value;
  }
  // For out-parameters: releases what is held and returns the slot.
  T* put() {
    Reset();
    return &value_;
  }

 private:
  T value_ = Invalid;
};

inline void CloseKernelHandle(HANDLE h) { ::CloseHandle(h); }
inline void CloseRegKey(HKEY k) { ::RegCloseKey(k); }
inline void CloseInternet(HINTERNET h) { ::InternetCloseHandle(h); }
inline void FreeLib(HMODULE m) { ::FreeLibrary(m); }

// Handles whose "none" is NULL (events, mutexes, processes, threads).
using UniqueHandle = Owned<HANDLE, CloseKernelHandle, nullptr>;
// File handles, whose "none" is INVALID_HANDLE_VALUE.
struct FileHandle : Owned<HANDLE, CloseKernelHandle, nullptr> {
  using Owned::Owned;
  explicit FileHandle(HANDLE h) : Owned(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
};
using RegKey = Owned<HKEY, CloseRegKey, nullptr>;
using InternetHandle = Owned<HINTERNET, CloseInternet, nullptr>;
using Library = Owned<HMODULE, FreeLib, nullptr>;

// A counted reference to a COM object.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already owns.
  static ComPtr Attach(I* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  ComPtr(const ComPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() {
    if (p_) p_->Release();
  }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  I** put() {
    *this = nullptr;
    return &p_;
  }
  template <typename J>
  ComPtr<J> As() const {
    ComPtr<J> out;
    if (p_) p_->QueryInterface(__uuidof(J), reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  I* p_ = nullptr;
};

}  // namespace lf::win

#endif  // _WIN32
