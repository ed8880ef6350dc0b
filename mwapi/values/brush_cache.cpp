// The shared brush cache.
#include "mwapi/values/brush_cache.h"

namespace zvk::mw {

// Brushes still in use are destroyed too, so no pointer from acquire may be used after this.
BrushCache::~BrushCache() {
    for (CachedBrush& b : brushes_)
        if (destroy_) destroy_(b.handle);
}

CachedBrush* BrushCache::acquire(const Color& color, ColorRole role, const SystemColors& system) {
    uint32_t rgb = color_to_rgb(color, role, system);
    for (CachedBrush& b : brushes_) {
        if (b.rgb == rgb) {
            ++b.uses;
            return &b;
        }
    }
    // A new entry starts with uses at 1, which already counts this caller.
    CachedBrush b;
    b.rgb = rgb;
    b.handle = make_ ? make_(rgb) : 0;
    brushes_.push_back(b);
    return &brushes_.back();
}

void BrushCache::release(CachedBrush*& brush) {
    for (auto it = brushes_.begin(); it != brushes_.end(); ++it) {
        // Matching is by address, so null or another cache's entry finds nothing and stays
        // unchanged.
        if (&*it != brush) continue;
        if (--it->uses <= 0) {
            if (destroy_) destroy_(it->handle);
            brushes_.erase(it);
        }
        brush = nullptr;
        return;
    }
}

}  // namespace zvk::mw
