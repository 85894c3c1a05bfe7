// The decoded picture's memory.
#include "studio/Picture.h"

#include <new>

Picture::Picture(const PictureShape& shape, PictureSource source) : shape_(shape), source_(std::move(source))
{
    if (shape.width < 0 || shape.height < 0)
        throw std::bad_alloc();
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(shape.RowBytes(), static_cast<std::size_t>(shape.height), &bytes))
        throw std::bad_alloc();
    // Left uninitialised: the decoder writes every byte before it publishes the row.
    rows_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes == 0 ? 1 : bytes);
}
