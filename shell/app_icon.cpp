// The program's icon: its own icon resource (resources/images/program.ico),
// read by the window layer's image reader at its icon size.
#include <memory>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/resource_images.h"
#include "shell/app.h"

namespace zvk {

ui::SharedImage app_icon() {
    const std::span<const std::uint8_t> bytes = ui::image_resource(ui::ResourceKind::icon, ui::kProgramIcon);
    ui::ImageError error;
    ui::Image icon = ui::read_icon(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 1, -1, ui::Size{32, 32},
                                   &error);
    if (icon.empty()) return nullptr;
    return std::make_shared<const ui::Image>(std::move(icon));
}

}  // namespace zvk
