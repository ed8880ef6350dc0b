// The graphic cache and the images it holds.
#include "mwapi/windows/graphic_cache.h"

#include <algorithm>
#include <new>

#include "mwapi/windows/ui_layer.h"
#include "platform/ui/resource_images.h"

namespace zvk::mw {

namespace {

// A reference with no kind bits counts as a file when it carries a name and as a resource when the
// name is empty. Stock references count as files too, which matters for the classes whose
// SetSource has no stock branch.
bool is_file_reference(const ImageSource& s) {
    return (s.kind & (ImageSource::kFile | ImageSource::kStock)) != 0 || (s.kind == 0 && !s.name.empty());
}

}  // namespace

// ---- MGraphic -----------------------------------------------------------------------------

bool MGraphic::SetSource(const ImageSource& source) {
    // The base keeps the reference but reports failure, so a subclass has to override this before
    // Acquire will accept it.
    source_ = source;
    return false;
}

bool MGraphic::Load() {
    // The old pixels go first, so a load that fails leaves none behind, and they go before
    // LoadFromModule lets go of the module they may have come from. The name then serves as a path
    // for a file or as a module name for a resource.
    image_ = nullptr;
    if (is_file_reference(source_)) return LoadFromFile(source_.name);
    return LoadFromModule();
}

void MGraphic::Keep(ui::Image&& image) {
    // An empty image is stored as null, which is why the loaders can call Keep and then test
    // image_ to learn whether decoding worked.
    image_ = image.empty() ? nullptr : std::make_shared<const ui::Image>(std::move(image));
}

bool MGraphic::LoadFromFile(const std::string& path) {
    (void)path;
    error_ = ui::ImageError::malformed;
    return false;
}

bool MGraphic::LoadFromModule() {
    library_ = nullptr;
    if (source_.name.empty()) return LoadResource();
    // The module stays in a local until its picture has loaded. On failure the local is the last
    // thing this object holds of it, and library_ remains null.
    std::shared_ptr<ImageModule> module = OpenImageModule(source_.name, &error_);
    if (!module || !LoadModuleImage(*module)) return false;
    library_ = std::move(module);
    return true;
}

bool MGraphic::LoadModuleImage(const ImageModule& module) {
    (void)module;
    // A metafile inherits this and LoadResource below, so a metafile named by a resource reference
    // fails with the error missing.
    error_ = ui::ImageError::missing;
    return false;
}

bool MGraphic::LoadResource() {
    error_ = ui::ImageError::missing;
    return false;
}

namespace {

// The program's own resource of the kind, as bytes; empty (and `error`
// set) when it has none of that number.
std::vector<std::uint8_t> resource_bytes(ui::ResourceKind kind, std::uint16_t id, ui::ImageError* error) {
    const std::span<const std::uint8_t> bytes = ui::image_resource(kind, id);
    // The error is written just on failure; callers test the returned bytes for emptiness.
    if (bytes.empty()) *error = ui::ImageError::missing;
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

bool MGraphic::GetSize(ui::Size* size) const {
    (void)size;
    // The size is left untouched here, so a caller must check the result before reading it.
    // Metafiles answer this way.
    return false;
}

void MGraphic::Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const {
    (void)stretch;
    canvas.fill_rect(rect, ui::Colour{0, 0, 0});
}

// ---- bitmaps ------------------------------------------------------------------------------

bool MBitGraphic::LoadFromFile(const std::string& path) {
    Keep(ui::read_bitmap_file(path, ui::button_grey_remap, &error_));
    return image_ != nullptr;
}

bool MBitGraphic::LoadResource() {
    const std::vector<std::uint8_t> bytes = resource_bytes(ui::ResourceKind::bitmap, source_.index, &error_);
    // Returning here keeps the error missing set by resource_bytes, instead of letting the decoder
    // replace it with its own.
    if (bytes.empty()) return false;
    Keep(ui::read_bitmap(bytes, ui::button_grey_remap, &error_));
    return image_ != nullptr;
}

bool MBitGraphic::LoadModuleImage(const ImageModule& module) {
    Keep(module.Read(source_.index, ui::button_grey_remap, &error_));
    return image_ != nullptr;
}

bool MBitGraphic::GetSize(ui::Size* size) const {
    if (!image_) return false;
    *size = ui::Size{image_->width, image_->height};
    return true;
}

void MBitGraphic::Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const {
    // The whole image is drawn as column 0 of 1, without dithering.
    DrawPart(canvas, rect, false, stretch, 0, 1);
}

void MBitGraphic::DrawPart(ui::Canvas& canvas, const ui::Rect& rect, bool dithered, bool stretch, int column,
                           int columns) const {
    if (!image_) {
        canvas.fill_rect(rect, ui::Colour{0, 0, 0});
        return;
    }
    const ui::Image& image = *image_;
    // A count of zero or less is treated as one column, which also keeps the division below from
    // dividing by zero.
    columns = std::max(columns, 1);
    // The division rounds down: an image 50 wide in 3 columns gives 16 pixels each, column 2
    // covers 32 to 48, and the last 2 pixels are not drawn. With more columns than pixels the
    // width is 0 and nothing is drawn.
    const int width = image.width / columns;
    if (width <= 0 || column < 0 || column >= columns) return;
    const ui::Rect src{width * column, 0, width * (column + 1), image.height};
    if (stretch) {
        canvas.draw_image(rect, image, src, dithered);
        return;
    }
    // Unscaled: the top-left part of the frame that fits.
    const int w = std::min(rect.width(), width), h = std::min(rect.height(), image.height);
    // An empty or inverted rectangle gives a width or height of zero or less, and nothing is
    // drawn.
    if (w <= 0 || h <= 0) return;
    // Source and target have the same size, so no scaling takes place. For a 16 pixel column 2 in
    // a rectangle 10 wide, the source runs from 32 to 42.
    canvas.draw_image(ui::Rect{rect.left, rect.top, rect.left + w, rect.top + h}, image,
                      ui::Rect{src.left, 0, src.left + w, h}, dithered);
}

bool MBitmapGraphic::SetSource(const ImageSource& source) {
    source_ = source;
    // The stock branch does not pass through Load, so the pixels of an earlier source have to be
    // cleared here.
    image_ = nullptr;
    if (source.is_stock()) {
        // The menu marks: the bullet (0) and the diamond (2) are the
        // program's 14 by 14 mark bitmaps, the check (1) has none; loading
        // one always succeeds.
        const int n = source.stock_number();
        if (n == 0 || n == 2) {
            ui::ImageError ignored;
            const std::uint16_t id = n == 0 ? 124 : 125;
            Keep(ui::read_bitmap(resource_bytes(ui::ResourceKind::bitmap, id, &ignored), ui::button_grey_remap,
                                 &ignored));
        }
        // Success does not mean pixels: the check mark is cached with a null image_, so GetSize
        // returns false for it and DrawPart fills black.
        return true;
    }
    return Load();
}

// ---- pictures -----------------------------------------------------------------------------

bool MPictureGraphic::SetSource(const ImageSource& source) {
    source_ = source;
    image_ = nullptr;
    // There is no stock branch here, so a reference with the stock bit goes through Load to
    // LoadFromFile.
    return Load();
}

bool MPictureGraphic::LoadResource() {
    // A picture takes no resource: only a picture that holds an image
    // already would load, and a new one holds none.
    error_ = ui::ImageError::missing;
    return false;
}

bool MPictureGraphic::LoadModuleImage(const ImageModule& module) {
    (void)module;
    // LoadFromModule has already opened the module by now; the false result makes it let go of it
    // again.
    error_ = ui::ImageError::missing;
    return false;
}

// ---- cursors ------------------------------------------------------------------------------

bool MCursorGraphic::SetSource(const ImageSource& source) {
    source_ = source;
    image_ = nullptr;
    if (source.is_stock()) {
        // M,CROSS, M,IBEAM, M,WAIT, Z,POINTER; any other the arrow.
        constexpr ui::Ui::Cursor kStock[] = {ui::Ui::Cursor::cross, ui::Ui::Cursor::ibeam, ui::Ui::Cursor::wait,
                                             ui::Ui::Cursor::hand};
        const int n = source.stock_number();
        // The range test guards the table lookup: 3 gives the hand, while 4 or a negative number
        // gives the arrow. No pixels are held for a stock shape, so GetSize returns false.
        shape_ = n >= 0 && n < 4 ? kStock[n] : ui::Ui::Cursor::arrow;
        return true;
    }
    // This is set before loading, so the shape reads as image even when Load then fails; the
    // result of SetSource has to be checked.
    shape_ = ui::Ui::Cursor::image;
    return Load();
}

bool MCursorGraphic::Read(const std::vector<std::uint8_t>& bytes) {
    // The index picks an entry just for a reference with the file bit. For a resource it was the
    // resource number, already used to find the bytes, so resource 5 passes -1 here, while a file
    // with index 2 passes 2.
    const int index = source_.index == ImageSource::kNoIndex || (source_.kind & ImageSource::kFile) == 0
                          ? -1
                          : source_.index;
    Keep(ui::read_icon(bytes, 2, index, kCursorSize, &error_));
    return image_ != nullptr;
}

bool MCursorGraphic::LoadFromFile(const std::string& path) {
    if (source_.image_kind() != ImageSource::kCursor) return false;
    std::vector<std::uint8_t> bytes;
    if (!ui::read_file_bytes(path, &bytes)) {
        error_ = ui::ImageError::missing;
        return false;
    }
    return Read(bytes);
}

bool MCursorGraphic::LoadResource() {
    const std::vector<std::uint8_t> bytes = resource_bytes(ui::ResourceKind::cursor, source_.index, &error_);
    return !bytes.empty() && Read(bytes);
}

bool MCursorGraphic::LoadModuleImage(const ImageModule& module) {
    // Unlike bitmaps, cursors and icons are read without the button grey remap, so their colours
    // are not adapted to the current button colours.
    Keep(module.Read(source_.index, nullptr, &error_));
    return image_ != nullptr;
}

bool MCursorGraphic::GetSize(ui::Size* size) const {
    if (!image_) return false;
    *size = ui::Size{image_->width, image_->height};
    return true;
}

// ---- icons --------------------------------------------------------------------------------

bool MIconGraphic::SetSource(const ImageSource& source) {
    source_ = source;
    // Both sizes are cleared because Read sets small_ just when it finds a fitting entry; an old
    // small icon would otherwise stay beside the new large one.
    image_ = small_ = nullptr;
    stock_ = -1;
    if (source.is_stock()) {
        stock_ = source.stock_number();
        // No pixels are loaded for a stock icon: Draw paints nothing, and the user has to go by
        // StockNumber.
        return true;
    }
    return Load();
}

bool MIconGraphic::Read(const std::vector<std::uint8_t>& bytes) {
    const int index = source_.index == ImageSource::kNoIndex || (source_.kind & ImageSource::kFile) == 0
                          ? -1
                          : source_.index;
    Keep(ui::read_icon(bytes, 1, index, kIconSize, &error_));
    if (!image_) return false;
    // The small icon: the file's 16 by 16 entry, else the large one scaled.
    ui::ImageError ignored;
    // The small icon is looked for when no entry was chosen. Its errors go to a throwaway
    // variable, because an icon without one still counts as loaded.
    ui::Image small = index < 0 ? ui::read_icon(bytes, 1, -1, kSmallIconSize, &ignored) : ui::Image{};
    // Any other size is discarded and small_ stays null, so users of SmallPixels must be ready for
    // null; no scaling is done here.
    if (small.width == kSmallIconSize.cx && small.height == kSmallIconSize.cy)
        small_ = std::make_shared<const ui::Image>(std::move(small));
    return true;
}

bool MIconGraphic::LoadFromFile(const std::string& path) {
    if (source_.image_kind() != ImageSource::kIcon) {
        error_ = ui::ImageError::malformed;
        return false;
    }
    if ((source_.kind & ImageSource::kInModule) != 0) return LoadFromModuleFile(path);
    std::vector<std::uint8_t> bytes;
    if (!ui::read_file_bytes(path, &bytes)) {
        error_ = ui::ImageError::missing;
        return false;
    }
    return Read(bytes);
}

// An icon held in a program or library file: the icon at the reference's
// place among the file's icons (none given: the first).  The running
// program answers from its own images; any other file is one of our
// modules, held open while the icon lives.
bool MIconGraphic::LoadFromModuleFile(const std::string& path) {
    library_ = nullptr;
    // Without an index the first icon is taken, so a missing index and an index of 0 behave alike.
    const std::uint16_t index = source_.index == ImageSource::kNoIndex ? 0 : source_.index;
    if (NamesOwnProgram(path)) {
        // The running program offers a single icon by this route: index 0 loads it, and index 3,
        // say, fails as missing.
        if (index != 0) {
            error_ = ui::ImageError::missing;
            return false;
        }
        const std::vector<std::uint8_t> bytes = resource_bytes(ui::ResourceKind::icon, ui::kProgramIcon, &error_);
        if (bytes.empty()) return false;
        Keep(ui::read_icon(bytes, 1, -1, kIconSize, &error_));
        if (!image_) return false;
        ui::ImageError ignored;
        ui::Image small = ui::read_icon(bytes, 1, -1, kSmallIconSize, &ignored);
        if (small.width == kSmallIconSize.cx && small.height == kSmallIconSize.cy)
            small_ = std::make_shared<const ui::Image>(std::move(small));
        return true;
    }
    std::shared_ptr<ImageModule> module = OpenImageModule(path, &error_);
    if (!module) return false;
    Keep(module->ReadIcon(index, &error_));
    if (!image_) return false;
    // The module is kept once its icon has been read; on the failures above library_ stays null.
    // No small icon is set on this path.
    library_ = std::move(module);
    return true;
}

bool MIconGraphic::LoadResource() {
    const std::vector<std::uint8_t> bytes = resource_bytes(ui::ResourceKind::icon, source_.index, &error_);
    // The file bit is clear on this path, so Read passes -1 and looks for the small size as well.
    return !bytes.empty() && Read(bytes);
}

bool MIconGraphic::LoadModuleImage(const ImageModule& module) {
    Keep(module.Read(source_.index, nullptr, &error_));
    return image_ != nullptr;
}

bool MIconGraphic::GetSize(ui::Size* size) const {
    *size = kIconSize;
    // The nominal size is reported whether or not pixels are held, so stock icons can be laid out
    // too.
    return true;
}

void MIconGraphic::Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const {
    (void)stretch;
    if (!image_) return;
    // Just the rectangle's corner counts: at 10,20 the icon covers up to 42,52 even if the
    // rectangle is smaller. The whole image is mapped onto that area, so a 48 by 48 module picture
    // is shrunk to 32 by 32.
    canvas.draw_image(ui::Rect{rect.left, rect.top, rect.left + kIconSize.cx, rect.top + kIconSize.cy}, *image_,
                      ui::Rect{0, 0, image_->width, image_->height}, false);
}

// ---- metafiles ----------------------------------------------------------------------------

bool MMetafileGraphic::SetSource(const ImageSource& source) {
    source_ = source;
    image_ = nullptr;
    metafile_ = nullptr;
    return Load();
}

bool MMetafileGraphic::LoadFromFile(const std::string& path) {
    if (source_.image_kind() != ImageSource::kMetafile) {
        error_ = ui::ImageError::malformed;
        return false;
    }
    // Reading into a local means that a failed read leaves metafile_ null instead of half filled.
    auto mf = std::make_shared<ui::Metafile>();
    if (!ui::read_metafile_file(path, mf.get(), &error_)) return false;
    metafile_ = std::move(mf);
    return true;
}

void MMetafileGraphic::Draw(ui::Canvas& canvas, const ui::Rect& rect, bool stretch) const {
    if (!metafile_) {
        canvas.fill_rect(rect, ui::Colour{0, 0, 0});
        return;
    }
    // The resolution is asked for at each drawing, so the cached metafile does not depend on the
    // display it was loaded under.
    const ui::ScreenInfo screen = MwUi().backend().screen_info();
    ui::play_metafile(canvas, *metafile_, rect, stretch, screen.dpi_x, screen.dpi_y);
}

// ---- the cache ----------------------------------------------------------------------------

MGraphic* MGraphicCache::Acquire(const ImageSource& source, bool client_owned) {
    // The ownership flag plays no part in the match: a later caller gets the held image with the
    // flag of whoever loaded it first.
    for (const std::unique_ptr<MGraphic>& g : graphics_)
        if (equal_image_source(g->source_, source)) {
            if (g->uses_ < 0xFFFF) ++g->uses_;
            return g.get();
        }
    std::unique_ptr<MGraphic> g;
    try {
        switch (source.image_kind()) {
        case ImageSource::kBitmap: g = std::make_unique<MBitmapGraphic>(client_owned); break;
        case ImageSource::kCursor: g = std::make_unique<MCursorGraphic>(client_owned); break;
        case ImageSource::kIcon: g = std::make_unique<MIconGraphic>(client_owned); break;
        case ImageSource::kMetafile: g = std::make_unique<MMetafileGraphic>(client_owned); break;
        case ImageSource::kPicture: g = std::make_unique<MPictureGraphic>(client_owned); break;
        default: return nullptr;
        }
        // A failed load is destroyed and not remembered, so the next Acquire of the same reference
        // tries again.
        if (!g->SetSource(source)) return nullptr;
        g->uses_ = 1;
        graphics_.push_back(std::move(g));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The list holds owning pointers, so the address handed out stays valid while other images
    // come and go, until the last use is released.
    return graphics_.back().get();
}

void MGraphicCache::Release(MGraphic*& graphic) {
    auto it = std::find_if(graphics_.begin(), graphics_.end(),
                           [graphic](const std::unique_ptr<MGraphic>& g) { return g.get() == graphic; });
    if (graphic == nullptr || it == graphics_.end()) return;
    // Two Acquires of equal references give a count of 2; the first Release leaves 1, the second
    // reaches 0 and deletes the image. Each call nulls just the caller's own pointer, so other
    // copies of it must not outlive their use.
    if (--(*it)->uses_ == 0) graphics_.erase(it);
    graphic = nullptr;
}

MGraphicCache& AppGraphicCache() {
    // Never destroyed: presentations that outlive the statics (the model
    // ends after them at exit) still release their images into it.
    static MGraphicCache* cache = new MGraphicCache;
    return *cache;
}

MGraphic* GraphicHold::Take(const ImageSource& source) {
    // Acquiring before Drop takes the count of an unchanged reference from 1 to 2 and back to 1,
    // so the image is never deleted in between. If the new one fails to load, the old one is still
    // released.
    MGraphic* next = AppGraphicCache().Acquire(source);
    Drop();
    graphic_ = next;
    return graphic_;
}

// Release nulls graphic_ and ignores null, so a repeated Drop, such as the destructor's after an
// explicit one, does nothing.
void GraphicHold::Drop() { AppGraphicCache().Release(graphic_); }

bool ImageLoadable(const ImageSource& source) {
    MGraphicCache& cache = AppGraphicCache();
    MGraphic* g = cache.Acquire(source);
    // The answer is taken before Release, which sets the pointer to null. An image nobody else
    // holds is fully loaded and then deleted by this check.
    const bool ok = g != nullptr;
    cache.Release(g);
    return ok;
}

}  // namespace zvk::mw
