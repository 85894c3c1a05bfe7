// Memory for a block of rows, in huge pages where the system offers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class RowBlock {
public:
    RowBlock() = default;
    // Throws std::bad_alloc when the memory cannot be had.
    explicit RowBlock(std::size_t bytes);

    std::uint8_t* data() const { return memory_.get(); }
    std::size_t size() const { return size_; }

private:
    struct Free {
        void operator()(std::uint8_t* p) const;
    };
    std::unique_ptr<std::uint8_t[], Free> memory_;
    std::size_t size_ = 0;
};
