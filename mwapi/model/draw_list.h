// The DRAW list of a GENERIC gadget: one drawing command per subscript,
// kept in the window collation of its keys (numbers by value, then texts),
// each command parsed from its text ("LINE,0,0,100,50") and formatted back
// in canonic form.  The list remembers the lowest index that changed since
// the gadget last replayed it, and the command that stood there, so that
// the presentation replays only from there on.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "mwapi/model/ssvn_node.h"
#include "mwapi/values/colors_fonts.h"
#include "mwapi/values/images.h"
#include "mwapi/values/mvalue.h"
#include "mwapi/values/status.h"
#include "mwapi/values/units.h"

namespace zvk::mw {

class MAttrTbl;

// The commands in the sorted order of their keywords; a command's kind is
// its index here.
enum class DrawKind : std::uint8_t {
    ARC,
    BCOLOR,
    BITMAP,
    BOX,
    DMODE,
    DRAWTEXT,
    FCOLOR,
    FFACE,
    FILLPAT,
    FSIZE,
    FSTYLE,
    ICON,
    LINE,
    OVAL,
    PENSIZE,
    PICTURE,
    PIE,
    POINT,
    UNITS,
};
inline constexpr int kDrawKindCount = 19;
std::string_view DrawKeyword(DrawKind kind);

// The fill patterns by name (sorted) and the pattern code each sends to the
// drawing window: hatch styles 0..5, 6 no fill, 7 solid.
std::string_view FillPatternName(int index);
int FillPatternCode(int index);

// How image commands reach the images: the layer that loads images
// installs a loader; without one no image command parses.  `acquire`
// answers a handle holding one use of the image (null when it does not
// load) and its natural size.
struct DrawImageLoader {
    void* (*acquire)(const ImageSource& source, int* width, int* height) = nullptr;
    void (*add_use)(void* image) = nullptr;
    void (*release)(void* image) = nullptr;
};
void SetDrawImageLoader(const DrawImageLoader& loader);
const DrawImageLoader& GetDrawImageLoader();

class MDrawCommand {
  public:
    MDrawCommand(DrawKind kind) : kind_(kind) {}
    ~MDrawCommand();
    MDrawCommand(const MDrawCommand&) = delete;
    MDrawCommand& operator=(const MDrawCommand&) = delete;

    DrawKind Kind() const { return kind_; }
    bool IsFontPart() const {
        return kind_ == DrawKind::FFACE || kind_ == DrawKind::FSIZE || kind_ == DrawKind::FSTYLE;
    }
    // The command's text in canonic form.
    void Format(std::string& out) const;
    // The room Format may need.
    int TextLengthBound() const;

    MValue key;
    // What the drawing window made of the command at the last replay (its
    // object's serial; 0: nothing).
    std::uint64_t window_object = 0;
    MDrawCommand* previous = nullptr;
    // The drawing state in force after the command, as the last replay
    // left it: the latest UNITS and font part commands up to it (null: the
    // gadget's own), the latest font part (the one that sends the font),
    // and whether the font waits to be sent (no drawing command since the
    // last font part, or none at all).  A replay from a command starts
    // from the state of the one before it, which is valid: every command
    // before the lowest changed one, and every command they name, is as
    // that replay left it.
    struct ReplayState {
        const MDrawCommand* units = nullptr;
        const MDrawCommand* face = nullptr;
        const MDrawCommand* size = nullptr;
        const MDrawCommand* style = nullptr;
        const MDrawCommand* sender = nullptr;
        bool font_waits = true;
    };
    ReplayState after;

    // The parameters, by kind: coordinates, radius and angles; a colour;
    // a flag (BCOLOR transparent, DMODE solid); pen width; pattern index;
    // text; image; units; font parts.
    float number[5] = {};
    Color colour;
    bool flag = false;
    std::int16_t pen_width = 0;
    std::uint8_t pattern = 0;
    std::string text;
    ImageSource image_source;
    void* image = nullptr;
    int image_width = 0, image_height = 0;
    Units units;
    FontFace face;
    std::uint8_t font_size = 0;
    std::uint8_t font_style = 0;

  private:
    friend std::unique_ptr<MDrawCommand> ParseDrawCommand(std::string_view text, bool oem_mode);
    DrawKind kind_;
};

// A command from its text; null when the text is refused.
std::unique_ptr<MDrawCommand> ParseDrawCommand(std::string_view text, bool oem_mode);

class MDrawList {
  public:
    // Every change raises the owner's dirty flag, so that the gadget is
    // applied at the end of the M command.
    explicit MDrawList(MAttrTbl& owner) : owner_(owner) {}
    ~MDrawList();
    MDrawList(const MDrawList&) = delete;
    MDrawList& operator=(const MDrawList&) = delete;

    static constexpr std::size_t kMaxCommands = 65535;

    std::size_t Count() const { return commands_.size(); }
    MDrawCommand* At(std::size_t i) const { return commands_[i].get(); }
    // Whether a key exists; `index` is its place, or where it would go.
    bool Find(std::string_view key, std::size_t* index) const;
    // Sets the command of a key from its text: ok, bad_value (the text is
    // refused or the list is full: nothing changes) or no_memory.
    status Set(std::string_view key, std::string_view text, bool oem_mode);
    // Removes the command of a key; an absent key still marks its place.
    void Kill(std::string_view key);
    // KILL of DRAW itself: every command goes.
    void Clear();
    // Everything is to be replayed (the gadget's font changed).
    void MarkAllChanged();
    // The value of DRAW: the number of commands.
    void CountText(std::string& out) const;

    // ---- change tracking, for the replay ----
    bool TakeChanged() {
        const bool was = changed_;
        changed_ = false;
        return was;
    }
    bool Changed() const { return changed_; }
    long LowestChanged() const { return lowest_; }
    MDrawCommand* Pending() const { return pending_; }
    bool PendingOwned() const { return pending_owned_; }
    void NoteChange(MDrawCommand* command, long index, bool owned);
    void ResetTracking();
    // The window object of the first command at `from` or later that has
    // one (0: none).
    std::uint64_t FindWindowObject(std::size_t from) const;

  private:
    void Relink(std::size_t index);
    MAttrTbl& owner_;
    // A deque: a list filled from its end (each command set before the
    // ones already there) costs as much as one filled in order.
    std::deque<std::unique_ptr<MDrawCommand>> commands_;
    bool changed_ = false;
    long lowest_ = -1;
    MDrawCommand* pending_ = nullptr;
    bool pending_owned_ = false;
};

// The subscript level below DRAW.
std::unique_ptr<MSsvnNode> MakeDrawNode(MDrawList& list);

}  // namespace zvk::mw
