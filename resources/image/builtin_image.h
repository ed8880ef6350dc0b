// The built-in volume image: a 640-block volume holding the system's M
// routines, made at build time from resources/routines/*.m.  Programs built
// without it (the tools that make it) see a size of 0.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" const uint8_t zvk_builtin_image[];
extern "C" const size_t zvk_builtin_image_size;
