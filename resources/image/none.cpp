// No built-in image: the programs that make the image link this.
#include "resources/image/builtin_image.h"

extern "C" const uint8_t zvk_builtin_image[1] = {0};
extern "C" const size_t zvk_builtin_image_size = 0;
