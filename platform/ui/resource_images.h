// The program's own images, carried in the program as the files they were
// drawn as (resources/images/): the menu marks, the program's icon and
// the tool bars' own button picture, found by kind and number as resource
// references name them.
#pragma once

#include <cstdint>
#include <span>

namespace zvk::ui {

enum class ResourceKind : char { bitmap = 'B', cursor = 'C', icon = 'I' };

// Resource numbers of the program's images.
inline constexpr std::uint16_t kBulletMark12x20 = 122;
inline constexpr std::uint16_t kDiamondMark12x20 = 123;
inline constexpr std::uint16_t kBulletMark14x14 = 124;
inline constexpr std::uint16_t kDiamondMark14x14 = 125;
inline constexpr std::uint16_t kProgramIcon = 137;
// A tool bar without RESOURCE: one 16 by 15 picture of 16 colours.
inline constexpr std::uint16_t kToolBarImage = 147;

// The image file's bytes (a BMP, ICO or CUR file by the kind); empty when
// the program has no image of that kind and number.
std::span<const std::uint8_t> image_resource(ResourceKind kind, std::uint16_t id);

}  // namespace zvk::ui
