// Photoshop image resource blocks ("8BIM" records), the container that
// JPEG's APP13 marker and TIFF's Photoshop tag use for IPTC data.
#pragma once

#include <cstdint>
#include <vector>

namespace formats {

// The IPTC-IIM records (resource 0x0404) of a resource block; empty when
// there are none or the block is malformed.
std::vector<std::uint8_t> IptcFromPhotoshop(const std::vector<std::uint8_t>& resources);

// A resource block holding these IPTC-IIM records alone.
std::vector<std::uint8_t> PhotoshopWithIptc(const std::vector<std::uint8_t>& iptc);

}  // namespace formats
