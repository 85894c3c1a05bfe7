// Photoshop resource blocks: each record is "8BIM", a 16-bit id, a Pascal
// name padded to an even length, a 32-bit size and the data padded to an
// even length, numbers big-endian.
#include "formats/PhotoshopResources.h"

#include <cstring>

namespace formats {

namespace {
constexpr std::uint16_t IptcResource = 0x0404;
}

std::vector<std::uint8_t> IptcFromPhotoshop(const std::vector<std::uint8_t>& r)
{
    std::size_t at = 0;
    while (at + 12 <= r.size() && std::memcmp(r.data() + at, "8BIM", 4) == 0) {
        const std::uint16_t id = static_cast<std::uint16_t>(r[at + 4] << 8 | r[at + 5]);
        const std::size_t nameBytes = (1 + std::size_t{r[at + 6]} + 1) / 2 * 2;
        const std::size_t sizeAt = at + 6 + nameBytes;
        if (sizeAt + 4 > r.size())
            break;
        const std::uint32_t size = std::uint32_t{r[sizeAt]} << 24 | std::uint32_t{r[sizeAt + 1]} << 16 |
                                   std::uint32_t{r[sizeAt + 2]} << 8 | r[sizeAt + 3];
        const std::size_t dataAt = sizeAt + 4;
        if (size > r.size() - dataAt)
            break;
        if (id == IptcResource)
            return {r.begin() + static_cast<std::ptrdiff_t>(dataAt),
                    r.begin() + static_cast<std::ptrdiff_t>(dataAt + size)};
        at = dataAt + (size + 1) / 2 * 2;
    }
    return {};
}

std::vector<std::uint8_t> PhotoshopWithIptc(const std::vector<std::uint8_t>& iptc)
{
    const auto size = static_cast<std::uint32_t>(iptc.size());
    // "8BIM", the id, an empty name padded to two bytes, the size.
    const std::uint8_t head[12] = {'8',
                                   'B',
                                   'I',
                                   'M',
                                   IptcResource >> 8,
                                   IptcResource & 0xff,
                                   0,
                                   0,
                                   std::uint8_t(size >> 24),
                                   std::uint8_t(size >> 16),
                                   std::uint8_t(size >> 8),
                                   std::uint8_t(size)};
    // Sized once: growing it by insert upsets GCC 12's bounds warning.
    std::vector<std::uint8_t> r(sizeof head + (iptc.size() + 1) / 2 * 2, 0);
    std::memcpy(r.data(), head, sizeof head);
    if (!iptc.empty())
        std::memcpy(r.data() + sizeof head, iptc.data(), iptc.size());
    return r;
}

}  // namespace formats
