// Row blocks: aligned memory, advised into huge pages from half a megabyte.
#include "job/RowBlock.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

void RowBlock::Free::operator()(std::uint8_t* p) const
{
    std::free(p);
}

// Blocks of half a megabyte or more (wide images) go in huge pages where the
// system offers them: a handful of page faults per block instead of hundreds,
// which on a wide image is a tenth of the job's time, for at most a few
// megabytes more memory.
RowBlock::RowBlock(std::size_t bytes)
{
    constexpr std::size_t HugePage = std::size_t{2} << 20;
    const std::size_t alignment = bytes >= HugePage / 4 ? HugePage : 64;
    if (bytes > SIZE_MAX - alignment)
        throw std::bad_alloc();
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    void* const p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (p == nullptr)
        throw std::bad_alloc();
    if (alignment == HugePage)
        madvise(p, rounded, MADV_HUGEPAGE);
    memory_.reset(static_cast<std::uint8_t*>(p));
    size_ = bytes;
}
