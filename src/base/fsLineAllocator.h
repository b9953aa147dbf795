#pragma once

#include <cstddef>
#include <new>

// An allocator whose blocks start on a 64-byte cache line, so that a row
// the vector loops read 64 bytes a step never has a step straddle two lines.
template <class T> struct TLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t Line{64};

  TLineAllocator() = default;
  template <class U> TLineAllocator(const TLineAllocator<U> &) noexcept {}
  T *allocate(std::size_t n) { return static_cast<T *>(::operator new(n * sizeof(T), Line)); }
  void deallocate(T *p, std::size_t) noexcept { ::operator delete(p, Line); }
  template <class U> bool operator==(const TLineAllocator<U> &) const noexcept { return true; }
};
