/*
 * Replaces every global operator new and delete so that each allocation made through them bumps a
 * counter kept per thread; AllocationCounter records that counter when it is built, and count()
 * gives how many allocations the same thread has made since. The plain and nothrow forms share
 * allocate. The aligned forms use malloc or an aligned allocator depending on the requested
 * alignment, and the matching delete forms release through free or aligned_free.
 */
#include "loom/test/allocation_counter.hpp"

#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// Per thread, so allocations made on other threads never show in a counter read on this one.
thread_local std::size_t allocations = 0;

// Over-aligned memory and its release: Windows's C library has no aligned_alloc, and what its
// _aligned_malloc returns must go back through _aligned_free (every aligned operator new and
// delete below goes through these two).
#if defined(_WIN32)
void* aligned_allocate(std::size_t alignment, std::size_t size) { return _aligned_malloc(size, alignment); }
void aligned_free(void* p) noexcept { _aligned_free(p); }
constexpr std::size_t MALLOC_ALIGNMENT = 0;
#else
void* aligned_allocate(std::size_t alignment, std::size_t size) {
    // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded up:
    // 100 bytes at alignment 64 become 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}
void aligned_free(void* p) noexcept { std::free(p); }
// Alignments up to this are met by malloc itself; 0 on Windows sends every aligned request to
// _aligned_malloc.
constexpr std::size_t MALLOC_ALIGNMENT = alignof(std::max_align_t);
#endif

// `alignment` 0: plain operator new.
void* allocate(std::size_t size, std::size_t alignment) {
    // Counted before the request is tried, so a request that fails still counts.
    ++allocations;
    // A zero-byte request still needs a distinct non-null pointer, and malloc(0) may return null,
    // which would throw bad_alloc below.
    if (size == 0) size = 1;
    void* p = alignment == 0 || alignment <= MALLOC_ALIGNMENT ? std::malloc(size) : aligned_allocate(alignment, size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

} // namespace

namespace loom::test {

AllocationCounter::AllocationCounter() noexcept : start(allocations) {}

std::size_t AllocationCounter::count() const noexcept { return allocations - start; }

} // namespace loom::test

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate(size, static_cast<std::size_t>(a)); }
// The nothrow forms turn the bad_alloc thrown by allocate into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, static_cast<std::size_t>(a));
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { aligned_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { aligned_free(p); }
