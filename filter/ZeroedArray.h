// Arrays of zeroed elements from calloc, for the filter's working memory:
// calloc guards the size against overflow and hands back zeroed pages
// without touching those a job never reaches. Failure is std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

struct FreeMemory {
    void operator()(void* p) const { std::free(p); }
};

template <typename T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;

// n zero elements (one when n is 0, so the pointer is never null).
template <typename T>
ZeroedArray<T> AllocateZeroed(std::size_t n)
{
    static_assert(std::is_trivial_v<T>);
    void* const p = std::calloc(n == 0 ? 1 : n, sizeof(T));
    if (p == nullptr)
        throw std::bad_alloc();
    return ZeroedArray<T>(static_cast<T*>(p));
}
