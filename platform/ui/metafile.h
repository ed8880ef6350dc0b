// Metafiles (".MTF"): pictures kept as the drawing calls that make them,
// in the classic 16-bit record format, with or without the 22-byte
// placeable header in front (its bounding box and units per inch).  The
// reader checks every length, count and object index against the file
// before anything is played, so a damaged file is refused whole; the
// player draws the records on a canvas, mapped from the picture's window
// (its origin and extent) into a destination rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/draw.h"
#include "platform/ui/image.h"

namespace zvk::ui {

struct Metafile {
    // One record: its function and where its 16-bit parameters lie in
    // `bytes` (`count` of them from `params`).
    struct Record {
        std::uint16_t function = 0;
        std::size_t params = 0;
        std::size_t count = 0;
    };
    std::vector<std::uint8_t> bytes;
    std::vector<Record> records;  // up to the end record, which is not kept
    std::uint16_t objects = 0;    // slots of the object table
    // The placeable header's bounding box (logical units) and its units
    // per inch.
    bool placeable = false;
    Rect bounds;
    int units_per_inch = 0;
    // The picture's frame in logical units: the placeable header's box,
    // else the first window origin and extent the records set (none
    // without either: logical units are then pixels from the corner).
    bool has_frame = false;
    Rect frame;

    bool empty() const { return bytes.empty(); }
};

// The records of a metafile from bytes or a file; false (and `error` set:
// malformed for anything that is not a sound metafile, truncated when it
// is cut short, missing when the file cannot be read) otherwise.
bool read_metafile(std::vector<std::uint8_t> bytes, Metafile* out, ImageError* error);
bool read_metafile_file(const std::string& path, Metafile* out, ImageError* error);

// The picture's size on a display of the given pixels per inch: from the
// placeable header's box and units, else the frame's extent taken as
// pixels; 0 by 0 without a frame.
Size metafile_natural_size(const Metafile& mf, int dpi_x, int dpi_y);

// Draws the picture into `dest`: stretched over it when `stretch`, else
// at its natural size from dest's top-left corner; nothing falls outside
// `dest`.  Drawn: window origin and extent, a viewport's origin and
// extent (pixels from dest's corner at the natural size, stretched with
// the picture), saved and restored states,
// pens, solid and hatched brushes, fonts, text and background colours and
// modes, text alignment, the fill mode, the copy, XOR and no-op drawing
// modes, clip rectangles, lines, rectangles, rounded rectangles,
// ellipses, arcs, pies, chords, polygons, polylines, sets of polygons,
// text, single pixels and device-independent bitmaps copied as they are.
// Other records are passed over.
void play_metafile(Canvas& canvas, const Metafile& mf, const Rect& dest, bool stretch, int dpi_x, int dpi_y);

}  // namespace zvk::ui
