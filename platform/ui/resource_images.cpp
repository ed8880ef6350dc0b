// The program's own images, taken into its read-only data from the files
// under resources/images when it is built.
#include "platform/ui/resource_images.h"

// Each use assembles one file's bytes into .rodata between two global labels, and the table and
// lookup further down turn such a pair into a span. The extern "C" declaration keeps the C++ names
// unmangled so that they match the labels, and .previous returns to the section the compiler was
// writing to. No alignment is requested, so the bytes may start at any address.
#define ZVK_IMAGE_FILE(symbol, file)                                     \
    asm(".section .rodata\n"                                             \
        ".globl " #symbol "\n"                                           \
        ".type " #symbol ", @object\n" #symbol ":\n"                     \
        ".incbin \"" ZVK_RESOURCE_IMAGES "/" file "\"\n" #symbol "_end:\n" \
        ".globl " #symbol "_end\n"                                       \
        ".previous\n");                                                  \
    extern "C" const std::uint8_t symbol[], symbol##_end[];

ZVK_IMAGE_FILE(zvk_res_bullet_12x20, "mark_bullet_12x20.bmp")
ZVK_IMAGE_FILE(zvk_res_diamond_12x20, "mark_diamond_12x20.bmp")
ZVK_IMAGE_FILE(zvk_res_bullet_14x14, "mark_bullet_14x14.bmp")
ZVK_IMAGE_FILE(zvk_res_diamond_14x14, "mark_diamond_14x14.bmp")
ZVK_IMAGE_FILE(zvk_res_program_icon, "program.ico")
ZVK_IMAGE_FILE(zvk_res_tool_button, "tool_button_16x15.bmp")

namespace zvk::ui {

namespace {

struct Entry {
    ResourceKind kind;
    std::uint16_t id;
    const std::uint8_t* begin;
    // One past the last byte: the length is end - begin, as the arrays are declared without a
    // size.
    const std::uint8_t* end;
};

// A new image needs its ZVK_IMAGE_FILE line as well as a row here.
const Entry kEntries[] = {
    {ResourceKind::bitmap, kBulletMark12x20, zvk_res_bullet_12x20, zvk_res_bullet_12x20_end},
    {ResourceKind::bitmap, kDiamondMark12x20, zvk_res_diamond_12x20, zvk_res_diamond_12x20_end},
    {ResourceKind::bitmap, kBulletMark14x14, zvk_res_bullet_14x14, zvk_res_bullet_14x14_end},
    {ResourceKind::bitmap, kDiamondMark14x14, zvk_res_diamond_14x14, zvk_res_diamond_14x14_end},
    {ResourceKind::icon, kProgramIcon, zvk_res_program_icon, zvk_res_program_icon_end},
    {ResourceKind::bitmap, kToolBarImage, zvk_res_tool_button, zvk_res_tool_button_end},
};

}  // namespace

std::span<const std::uint8_t> image_resource(ResourceKind kind, std::uint16_t id) {
    // Kind and number must both match: bitmap 122 gives the 12 by 20 bullet, icon 122 nothing. The
    // span points into the program's static data, so nobody frees it.
    for (const Entry& e : kEntries)
        if (e.kind == kind && e.id == id) return {e.begin, e.end};
    return {};
}

}  // namespace zvk::ui
