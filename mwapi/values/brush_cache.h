// Shared background brushes: one brush per screen colour, counted by the
// presentations that paint with it.  The window layer makes and destroys
// the real brushes through the two functions the cache is given.
#pragma once
#include <cstdint>
#include <functional>
#include <list>

#include "mwapi/values/colors_fonts.h"

namespace zvk::mw {

struct CachedBrush {
    uint32_t handle = 0;  // the window layer's brush
    int32_t uses = 1;
    uint32_t rgb = 0;  // the screen colour, 0x00BBGGRR
};

class BrushCache {
  public:
    using MakeBrush = std::function<uint32_t(uint32_t rgb)>;
    using DestroyBrush = std::function<void(uint32_t handle)>;
    BrushCache(MakeBrush make, DestroyBrush destroy) : make_(std::move(make)), destroy_(std::move(destroy)) {}
    ~BrushCache();
    BrushCache(const BrushCache&) = delete;
    BrushCache& operator=(const BrushCache&) = delete;

    // The brush of the colour's screen colour in its role (a default colour
    // takes the role's system colour as it is now): colours whose high bytes
    // agree share one brush.
    CachedBrush* acquire(const Color& color, ColorRole role, const SystemColors& system);
    // Drops one use; the last use destroys the brush.  The caller's pointer
    // becomes null, unless the brush is not one of this cache's, which is
    // left alone.
    void release(CachedBrush*& brush);
    size_t size() const { return brushes_.size(); }

  private:
    MakeBrush make_;
    DestroyBrush destroy_;
    std::list<CachedBrush> brushes_;  // in creation order; entries never move
};

}  // namespace zvk::mw
