// The images elements show (a window's icon, a pointer, a menu mark, a
// button's face, a symbol) as loaded images shared through one graphic
// cache per application: a reference turns into one MGraphic with a use
// count, and the last release deletes it.  Files are read through the
// window layer's image reader (platform/ui/image.h).  A resource reference
// ("R,,id[,type]") without a module name loads one of the program's own
// images (platform/ui/resource_images.h); one naming a module reads the
// picture of that number from the shared library of that name
// (image_modules.h), which stays loaded while the image lives.  An icon
// file reference naming a program or library ("F,name.dll,index") reads
// the icon at that place among the module's icons the same way; the
// running program's own name ("F,zvkgui.exe") gives the program's icon.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "mwapi/values/images.h"
#include "mwapi/windows/image_modules.h"
#include "platform/ui/image.h"
#include "platform/ui/metafile.h"
#include "platform/ui/ui.h"

namespace zvk::mw {

class MGraphicCache;

class MGraphic {
  public:
    virtual ~MGraphic() = default;
    MGraphic(const MGraphic&) = delete;
    MGraphic& operator=(const MGraphic&) = delete;

    const ImageSource& Source() const { return source_; }
    int UseCount() const { return uses_; }
    bool ClientOwned() const { return client_owned_; }
    // Why the last load gave nothing (none after a success).
    ui::ImageError Error() const { return error_; }
    // The pixels (null for stock images and images not loaded).
    const ui::Image* Pixels() const { return image_.get(); }
    // The same pixels as the windows and controls that show them hold them.
    const ui::SharedImage& Shared() const { return image_; }

    // Loads the image the reference names; false (and nothing held) when
    // it cannot.
    virtual bool SetSource(const ImageSource& source);
    // The image's size in pixels; false when it has none.
    virtual bool GetSize(ui::Size* size) const;
    // Draws the image into the rectangle (scaled to it when `stretch`);
    // one without pixels fills it black.
    virtual void Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const;

  protected:
    explicit MGraphic(bool client_owned) : client_owned_(client_owned) {}
    // A file reference or a resource reference.
    bool Load();
    virtual bool LoadFromFile(const std::string& path);
    // A resource: the program's own without a module name, else the named
    // module's picture; the module is kept while the image lives, and
    // closed at once when it gives no image.
    bool LoadFromModule();
    // The program's own resource of the reference's index.
    virtual bool LoadResource();
    // The module's picture of the reference's index (none by default).
    virtual bool LoadModuleImage(const ImageModule& module);
    // Keeps a decoded image (none when it is empty).
    void Keep(ui::Image&& image);

    // The module the image was read from (declared first of what the
    // image holds, so it is closed last).
    std::shared_ptr<ImageModule> library_;
    ImageSource source_;
    ui::SharedImage image_;
    ui::ImageError error_ = ui::ImageError::none;

  private:
    friend class MGraphicCache;
    std::uint16_t uses_ = 0;
    bool client_owned_ = false;
};

// Bitmaps and pictures: BMP files with the standard button greys of their
// colour table shown in the current button colours.
class MBitGraphic : public MGraphic {
  public:
    bool GetSize(ui::Size* size) const override;
    void Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const override;
    // Column `column` of the image cut into `columns` equal columns (an
    // image strip's frame); unscaled the top-left part that fits is drawn.
    // `dithered` shows only every other pixel (a disabled look).
    void DrawPart(ui::Canvas& canvas, const ui::Rect& rect, bool dithered, bool stretch, int column,
                  int columns) const;

  protected:
    using MGraphic::MGraphic;
    bool LoadFromFile(const std::string& path) override;
    bool LoadResource() override;
    bool LoadModuleImage(const ImageModule& module) override;
};

// A bitmap; the stock ones are the menu marks ("M,BULLET", "M,CHECK",
// "M,DIAMOND"), which always load: the bullet and the diamond hold the
// program's mark bitmaps (resources 124 and 125, 14 by 14), the check
// none.
class MBitmapGraphic : public MBitGraphic {
  public:
    explicit MBitmapGraphic(bool client_owned = false) : MBitGraphic(client_owned) {}
    bool SetSource(const ImageSource& source) override;
};

// A picture: a BMP file read as a bitmap is (pictures are drawn as they
// are, in true colour, so no palette goes with them).  A resource
// reference, of the program or of a module, loads no picture.
class MPictureGraphic : public MBitGraphic {
  public:
    explicit MPictureGraphic(bool client_owned = false) : MBitGraphic(client_owned) {}
    bool SetSource(const ImageSource& source) override;

  protected:
    bool LoadResource() override;
    bool LoadModuleImage(const ImageModule& module) override;
};

// A pointer shape: a stock one (M,CROSS, M,IBEAM, M,WAIT, Z,POINTER) or
// a cursor file's entry (the one of the system's cursor size when no
// index is given) with its hot spot, or a module's picture (hot spot at
// its top left).
class MCursorGraphic : public MGraphic {
  public:
    explicit MCursorGraphic(bool client_owned = false) : MGraphic(client_owned) {}
    static constexpr ui::Size kCursorSize{32, 32};
    bool SetSource(const ImageSource& source) override;
    bool GetSize(ui::Size* size) const override;
    ui::Ui::Cursor Shape() const { return shape_; }

  protected:
    bool LoadFromFile(const std::string& path) override;
    bool LoadResource() override;
    bool LoadModuleImage(const ImageModule& module) override;

  private:
    bool Read(const std::vector<std::uint8_t>& bytes);
    ui::Ui::Cursor shape_ = ui::Ui::Cursor::arrow;
};

// An icon: a stock one (the desktop's message icons, the program's icon),
// an icon file's, large (32 by 32) and small (16 by 16), or a module's
// picture (large only).
class MIconGraphic : public MGraphic {
  public:
    explicit MIconGraphic(bool client_owned = false) : MGraphic(client_owned) {}
    static constexpr ui::Size kIconSize{32, 32};
    static constexpr ui::Size kSmallIconSize{16, 16};
    bool SetSource(const ImageSource& source) override;
    bool GetSize(ui::Size* size) const override;
    // Drawn at the icon size from the rectangle's corner.
    void Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const override;
    // The stock icon's number (0 error, 1 information, 2 question, 3
    // warning, other the program's icon); -1 for an icon from a file.
    int StockNumber() const { return stock_; }
    const ui::Image* SmallPixels() const { return small_.get(); }

  protected:
    bool LoadFromFile(const std::string& path) override;
    bool LoadResource() override;
    bool LoadModuleImage(const ImageModule& module) override;

  private:
    bool Read(const std::vector<std::uint8_t>& bytes);
    bool LoadFromModuleFile(const std::string& path);
    int stock_ = -1;
    ui::SharedImage small_;
};

// A metafile read from a ".MTF" file (platform/ui/metafile.h), played
// into the rectangle it is drawn in: stretched over it, or at its natural
// size from the placeable header's units per inch and the display's
// pixels per inch.  A file that is missing or not a sound metafile loads
// nothing; one without a metafile fills the rectangle black.  It has no
// size of pixels of its own.
class MMetafileGraphic : public MGraphic {
  public:
    explicit MMetafileGraphic(bool client_owned = false) : MGraphic(client_owned) {}
    bool SetSource(const ImageSource& source) override;
    void Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const override;
    // The metafile read (null before a load or after one that failed).
    const ui::Metafile* Picture() const { return metafile_.get(); }

  protected:
    bool LoadFromFile(const std::string& path) override;

  private:
    std::shared_ptr<const ui::Metafile> metafile_;
};

class MGraphicCache {
  public:
    MGraphicCache() = default;
    MGraphicCache(const MGraphicCache&) = delete;
    MGraphicCache& operator=(const MGraphicCache&) = delete;

    // The image of the reference with one more use: the one already held
    // for an equal reference, or a new one by the reference's kind.  Null
    // when the kind is none of bitmap, cursor, icon, metafile or picture,
    // or the image cannot be loaded.
    MGraphic* Acquire(const ImageSource& source, bool client_owned = false);
    // One use less; the last one deletes the image.  The pointer becomes
    // null, unless the image is not one of this cache's (left alone).
    void Release(MGraphic*& graphic);
    std::size_t Size() const { return graphics_.size(); }

  private:
    std::list<std::unique_ptr<MGraphic>> graphics_;
};

// The application's graphic cache.
MGraphicCache& AppGraphicCache();

// One use of an image of the application's graphic cache, held while
// something shows it and released when it no longer does.
class GraphicHold {
  public:
    GraphicHold() = default;
    ~GraphicHold() { Drop(); }
    GraphicHold(const GraphicHold&) = delete;
    GraphicHold& operator=(const GraphicHold&) = delete;
    // Holds the image of the reference in place of the one held before
    // (taken first, so the same reference is not read again); null, and
    // nothing held, when it cannot be loaded.
    MGraphic* Take(const ImageSource& source);
    void Drop();
    MGraphic* Get() const { return graphic_; }

  private:
    MGraphic* graphic_ = nullptr;
};

// Whether a reference names an image the cache can load (a stock image, or
// a file that reads): a look without keeping it.
bool ImageLoadable(const ImageSource& source);

}  // namespace zvk::mw
