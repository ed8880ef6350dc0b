// The image-file fuzz: bitmap, icon and cursor files made sound and then
// damaged, fed in process to the window layer's image readers
// (platform/ui/image.h).  A reader must answer an image or an error for
// any bytes, never crash, and an image it answers must be whole.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/rng.h"

namespace zvk::fuzz {

struct ImageCase {
    enum Kind { bitmap, icon, cursor } kind = bitmap;
    int index = -1;  // the icon or cursor entry asked for (-1: by size)
    std::vector<uint8_t> bytes;
};

class ImageGen {
  public:
    explicit ImageGen(uint64_t seed) : r_(seed) {}
    ImageCase make();
    // A sound file of each kind (the start of every case).
    std::vector<uint8_t> bitmap_file();
    std::vector<uint8_t> icon_file(int type);

  private:
    std::vector<uint8_t> dib(bool core, int bits, int width, int height, bool for_icon);
    void damage(std::vector<uint8_t>& b, ImageCase::Kind kind);
    Rng r_;
};

// Runs the case through the readers: "" when every check held, else what
// went wrong.
std::string check_image_case(const ImageCase& c);
// The case as text for a report.
std::string describe_image_case(const ImageCase& c);

}  // namespace zvk::fuzz
