// The emulation core: the screen buffer, writing text, the single controls
// and the interpretation of ESC, CSI and DCS sequences.
#include "shell/term/term_core.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace zvk {

namespace {

// The sink table holds plain function pointers without state; the context pointer, set to the core
// by esc_init, leads each call back to its object.
void sink_text(void* ctx, const uint8_t* b, size_t n) { static_cast<term_core*>(ctx)->write_text(b, n); }
int32_t sink_sequence(esc_parser& p, uint8_t f) { return static_cast<term_core*>(p.context)->interpret(f); }
template <int N>
void sink_single(void* ctx) {
    static_cast<term_core*>(ctx)->single(N);
}
template <size_t... I>
constexpr esc_sink make_sink(std::index_sequence<I...>) {
    // The sequence 0 to kEscSingles - 1 fills slot N with the function that calls single(N), so
    // the slots follow the order of esc_single.
    return esc_sink{sink_text, sink_sequence, {sink_single<int(I)>...}};
}

// Parameters are kept as bytes; cursor movement, positions and margins read them as signed, so 255
// means -1.
int as_signed(uint8_t p) { return int(int8_t(p)); }

}  // namespace

const esc_sink MTermOutput = make_sink(std::make_index_sequence<kEscSingles>{});

// No buffer exists yet. Until create succeeds, writing and the controls return early on the empty
// chars_.
term_core::term_core(term_view& view, term_engine& engine) : view_(view), engine_(engine) {
    parser.sink = &MTermOutput;
    esc_init(parser, this);
}

bool term_core::create(int bcols, int brows, int scols, int srows) {
    if (bcols < 1 || brows < 1 || scols < 1 || srows < 1 || bcols > 0x7FFF || brows > 0x7FFF) return false;
    try {
        size_t cells = size_t(bcols) * size_t(brows);
        // The new arrays are complete before the first swap, so a failed allocation returns false
        // with the old buffer and geometry untouched. Attribute 7 is also what sgr computes when
        // no colour or flag is set.
        std::vector<uint8_t> c(cells, ' '), a(cells, 7), f(size_t(brows), 0);
        chars_.swap(c);
        attrs_.swap(a);
        line_flags_.swap(f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    buffer_columns = bcols;
    buffer_rows = brows;
    origin = 0;
    screen_columns = std::min(scols, bcols);
    screen_rows = std::min(srows, brows);
    screen_top = 0;
    screen_last = screen_rows - 1;
    region_top = 0;
    region_bottom = screen_rows - 1;
    row = column = 0;
    extent_columns = extent_rows = 0;
    for (int i = 0; i < screen_rows; ++i) line_flags_[size_t(i)] = 1;
    ring.clear();
    parser.sink = &MTermOutput;
    esc_init(parser, this);
    return true;
}

bool term_core::resize(int bcols, int brows, int scols, int srows) {
    if (chars_.empty()) return create(bcols, brows, scols, srows);
    if (bcols < 1 || brows < 1 || scols < 1 || srows < 1 || bcols > 0x7FFF || brows > 0x7FFF) return false;
    const int new_rows = std::min(srows, brows);
    // The old line that becomes the new screen's first: the old screen's
    // top, or lower when the cursor would fall below a shorter screen.
    const int first = screen_top + std::max(0, row - screen_top - (new_rows - 1));
    // As many lines above it as the new buffer has room for stay history.
    const int new_top = std::min(first, brows - new_rows);
    const int shift = first - new_top;  // old line = new line + shift
    std::vector<uint8_t> c, a, f;
    try {
        const size_t cells = size_t(bcols) * size_t(brows);
        c.assign(cells, ' ');
        a.assign(cells, 7);
        f.assign(size_t(brows), 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A narrower buffer cuts the lines on the right; a wider one keeps the blanks it was filled
    // with. Old lines are read through cell() and stored in plain order, which is why origin can
    // return to 0 below.
    const int keep = std::min(bcols, buffer_columns);
    for (int line = 0; line < brows; ++line) {
        const int old = line + shift;
        if (old < 0 || old >= buffer_rows) continue;
        std::memcpy(&c[size_t(line) * size_t(bcols)], &chars_[cell(old, 0)], size_t(keep));
        std::memcpy(&a[size_t(line) * size_t(bcols)], &attrs_[cell(old, 0)], size_t(keep));
    }
    chars_.swap(c);
    attrs_.swap(a);
    line_flags_.swap(f);
    const int old_top = screen_top;
    buffer_columns = bcols;
    buffer_rows = brows;
    origin = 0;
    screen_columns = std::min(scols, bcols);
    screen_rows = new_rows;
    screen_top = new_top;
    screen_last = screen_top + screen_rows - 1;
    region_top = 0;
    region_bottom = screen_rows - 1;
    row = std::clamp(row - shift, screen_top, screen_last);
    column = std::clamp(column, 0, buffer_columns - 1);
    // The flag belongs to the old right edge; kept, it would wrap the next text from a column that
    // may no longer be the last.
    modes &= uint16_t(~TM_PENDING_WRAP);
    // saved_row counts from the screen's top, so it is made a buffer line with the old top,
    // shifted, and made relative to the new top. In the example above a saved row 20 becomes 20 +
    // 76 - 50 - 40 = 6.
    saved_row = std::clamp(saved_row + old_top - shift - screen_top, 0, screen_rows - 1);
    saved_column = std::clamp(saved_column, 0, buffer_columns - 1);
    extent_columns = std::min(extent_columns, buffer_columns);
    extent_rows = std::clamp(extent_rows - shift, 0, buffer_rows);
    view_.extent_changed(extent_rows, extent_columns);
    view_.invalidate({0, 0, buffer_columns, buffer_rows});
    return true;
}

void term_core::write(const uint8_t* bytes, size_t count) {
    if (chars_.empty()) return;
    esc_parse(parser, bytes, count);
    // Done once after all the bytes: cursor moves alone do not widen the used extent, so the final
    // position is taken in here.
    update_cursor();
}

// The line must lie inside a created buffer. Unlike selection_text, this keeps the trailing
// blanks, so the result is buffer_columns long.
std::string term_core::line_text(int line) const {
    std::string s(size_t(buffer_columns), ' ');
    std::memcpy(s.data(), &chars_[cell(line, 0)], size_t(buffer_columns));
    return s;
}

std::string term_core::selection_text(const term_rect& r) const {
    std::string out;
    if (chars_.empty()) return out;
    const int left = std::max(r.left, 0), right = std::min(r.right, buffer_columns);
    const int top = std::max(r.top, 0), bottom = std::min(r.bottom, buffer_rows);
    for (int l = top; l < bottom; ++l) {
        // Marks where this line starts, so that trimming its blanks cannot reach into the lines
        // before it. A line that is blank, or has no columns in the rectangle, still adds its line
        // break. Right and bottom are exclusive.
        const size_t at = out.size();
        if (left < right)
            out.append(reinterpret_cast<const char*>(&chars_[cell(l, left)]), size_t(right - left));
        while (out.size() > at && out.back() == ' ') out.pop_back();
        out += "\r\n";
    }
    return out;
}

// The column is bounded by the buffer and not by the screen, since text written without autowrap
// may run past the screen's edge. pool_used stays below the pool size because dcs_key_byte stops
// one byte short.
bool term_core::check_invariants() const {
    if (chars_.empty()) return true;
    return origin >= 0 && origin < buffer_rows && screen_top >= 0 &&
           screen_last == screen_top + screen_rows - 1 && screen_last < buffer_rows && row >= screen_top &&
           row <= screen_last && column >= 0 && column < buffer_columns && region_top >= 0 &&
           region_top <= region_bottom && region_bottom < screen_rows && ring.write_index < 256 &&
           ring.read_index < 256 && pool_used >= 0 && pool_used < kTermKeyPool &&
           parser.intermediate_count <= kEscMaxIntermediates && parser.parameter_count <= kEscMaxParameters;
}

// ---- the buffer --------------------------------------------------------

void term_core::invalidate(const term_rect& r, bool grow) {
    view_.invalidate(r);
    // Only written text passes grow. Erasing and scrolling repaint cells but do not make the used
    // extent larger.
    if (!grow) return;
    bool grew = false;
    if (r.right > extent_columns) extent_columns = r.right, grew = true;
    if (r.bottom > extent_rows) extent_rows = r.bottom, grew = true;
    if (grew) view_.extent_changed(extent_rows, extent_columns);
}

void term_core::invalidate_line(int line, int from, int to, bool grow) {
    // Both ends are inclusive and may come in either order: a right-to-left tab passes its target,
    // which lies left of the cursor. The + 1 below turns them into the exclusive edges of a
    // rectangle.
    if (from > to) std::swap(from, to);
    invalidate({from, line, to + 1, line + 1}, grow);
}

void term_core::update_cursor() {
    bool grew = false;
    if (column + 1 > extent_columns) extent_columns = column + 1, grew = true;
    if (row + 1 > extent_rows) extent_rows = row + 1, grew = true;
    if (grew) view_.extent_changed(extent_rows, extent_columns);
}

// Both ends are inclusive and are clipped to the buffer. An empty range returns without marking
// the line, so callers may pass an end before the start. The cells take the current attribute, so
// erased areas show the current background.
void term_core::blank(int line, int from, int to) {
    from = std::max(from, 0);
    to = std::min(to, buffer_columns - 1);
    if (from > to) return;
    size_t at = cell(line, from);
    std::memset(&chars_[at], ' ', size_t(to - from + 1));
    std::memset(&attrs_[at], attribute, size_t(to - from + 1));
    mark_changed(line);
}

// Copies the full buffer width, including cells right of the screen. When a block of lines is
// moved, the caller picks the order so that a line is read before it is overwritten: lf goes
// downwards from the top, ri upwards from the bottom.
void term_core::copy_line(int from, int to) {
    size_t n = size_t(buffer_columns);
    std::memcpy(&chars_[cell(to, 0)], &chars_[cell(from, 0)], n);
    std::memcpy(&attrs_[cell(to, 0)], &attrs_[cell(from, 0)], n);
    mark_changed(to);
}

// Makes no range check; write_text brings the column back to its limit before calling.
void term_core::put(int line, int col, uint8_t c) {
    size_t at = cell(line, col);
    chars_[at] = c;
    attrs_[at] = attribute;
}

// ---- text --------------------------------------------------------------

void term_core::write_text(const uint8_t* bytes, size_t n) {
    if (n == 0 || chars_.empty()) return;
    // The wrap is delayed: text that ends exactly in the last column leaves the cursor there with
    // the flag set, and only further text moves to the next line. A full line at the bottom
    // therefore does not scroll by itself.
    if ((modes & TM_PENDING_WRAP) && (modes & TM_AUTOWRAP)) {
        cr();
        lf();
    }
    const bool left = rtl();
    // With autowrap the line ends at the screen's edge, without it at the buffer's last cell, so
    // text can run on into columns beyond the screen. Right-to-left text ends at column 0 in both
    // cases.
    const int limit = left ? 0 : (modes & TM_AUTOWRAP) ? last_column() : buffer_columns - 1;
    mark_changed(row);
    int lo = column, hi = column;
    for (size_t k = 0; k < n; ++k) {
        uint8_t c = bytes[k];
        // The order of the translations matters: the remapped byte is the one converted to OEM,
        // and line drawing works on the result. Bytes below 0x80 skip the OEM table, which holds
        // only the upper half.
        if (output_remap && !(modes & TM_LINE_DRAWING)) c = uint8_t((*output_remap)[c] & 0xFF);
        if (c > 0x7F && !oem_mode && ansi_to_oem) c = ansi_to_oem[c - 0x80];
        if (modes & TM_LINE_DRAWING) c = term_line_drawing(c);
        // A cursor past the limit (text written without autowrap beyond
        // the screen, then autowrap set) writes at the limit: the row has
        // no cells further on.
        const bool at_limit = left ? column <= limit : column >= limit;
        if (at_limit) column = limit;
        if (modes & TM_INSERT) {
            size_t base = cell(row, 0);
            if (left) {
                // Opens one cell at the cursor by moving the rest of the row towards the limit,
                // starting at the far end so that no cell is overwritten before it is copied. The
                // cell at the limit drops out.
                for (int x = limit; x < column; ++x) {
                    chars_[base + size_t(x)] = chars_[base + size_t(x + 1)];
                    attrs_[base + size_t(x)] = attrs_[base + size_t(x + 1)];
                }
            } else {
                for (int x = limit; x > column; --x) {
                    chars_[base + size_t(x)] = chars_[base + size_t(x - 1)];
                    attrs_[base + size_t(x)] = attrs_[base + size_t(x - 1)];
                }
            }
            invalidate_line(row, column, limit, false);
        }
        put(row, column, c);
        lo = std::min(lo, column);
        hi = std::max(hi, column);
        if (at_limit) {
            // The last byte of the run stays at the limit with the wrap pending. Earlier bytes
            // cannot wait: they either wrap at once or, without autowrap, keep hitting the limit
            // cell.
            if (k + 1 == n) {
                modes |= TM_PENDING_WRAP;
                break;
            }
            if (modes & TM_AUTOWRAP) {
                // Repaints the finished part before cr and lf change the row, because lo and hi
                // describe the row being left.
                invalidate_line(row, lo, hi, true);
                cr();
                lf();
                mark_changed(row);
                lo = hi = column;
            } else {
                // The loop's ++k makes this the last byte, which then overwrites the limit cell.
                // Example: "ABCDE" written at column 78 of an 80-column buffer puts A in 78 and B
                // in 79, and then E replaces B.
                k = n - 2;  // the bytes in between are lost
            }
            continue;
        }
        column += left ? -1 : 1;
    }
    invalidate_line(row, lo, hi, true);
}

// ---- single controls ---------------------------------------------------

void term_core::single(int control) {
    if (chars_.empty()) return;
    switch (control) {
    case ESC_BEL: view_.beep(); break;
    case ESC_BS: bs(); break;
    case ESC_HT: ht(); break;
    case ESC_LF:
    case ESC_IND: lf(); break;
    case ESC_FF: ff(); break;
    case ESC_CR: cr(); break;
    case ESC_NEL:
        cr();
        lf();
        break;
    case ESC_RI: ri(); break;
    default: break;  // SI, SO, HTS, SS2, SS3, ST
    }
}

void term_core::bs() {
    if (!rtl()) {
        if (column == 0) return;
        // With a wrap pending the cursor still stands on the character just written, so the first
        // backspace only cancels the wrap and the next one moves.
        if (modes & TM_PENDING_WRAP)
            modes &= uint16_t(~TM_PENDING_WRAP);
        else
            --column;
    } else {
        if (column >= last_column()) return;
        if (modes & TM_PENDING_WRAP)
            modes &= uint16_t(~TM_PENDING_WRAP);
        else
            ++column;
    }
}

void term_core::ht() {
    int target;
    if (!rtl()) {
        // A cursor beyond the last screen column stays where it is.
        if (column >= last_column()) return;
        // The next multiple of 8, but not past the screen: column 10 gives 18 / 8 * 8 = 16, and
        // column 77 of 80 stops at 79. The cells passed over are erased, from the cursor up to the
        // one before the target.
        target = std::min((column + 8) / 8 * 8, last_column());
        blank(row, column, target - 1);
    } else {
        // The mirrored stops are 7, 15, 23 and so on: column 20 gives 28 / 8 * 8 - 9 = 15, and
        // column 15 gives 7.
        target = std::max((column + 8) / 8 * 8 - 9, 0);
        blank(row, target + 1, column);
    }
    mark_changed(row);
    invalidate_line(row, column, target, false);
    column = target;
}

void term_core::cr() {
    if (!rtl()) {
        if (column != 0) {
            column = 0;
            modes &= uint16_t(~TM_PENDING_WRAP);
        }
    } else if (column < last_column()) {
        column = last_column();
        modes &= uint16_t(~TM_PENDING_WRAP);
    }
}

void term_core::lf() {
    const int bottom = region_bottom_line();
    if (row != bottom) {
        // A cursor outside the scrolling region moves down freely but stops at the screen's last
        // line without scrolling.
        if (row != screen_last) ++row;
    } else {
        if (region_top == 0 && region_bottom == screen_rows - 1) {
            // While the buffer has lines below the screen, the screen slides down over it and its
            // old top line becomes history. A 25-line screen in a 100-line buffer slides 75 times
            // before the buffer itself has to scroll.
            if (screen_last < buffer_rows - 1) {
                ++screen_top;
                ++screen_last;
                ++row;
            } else {
                view_.scroll_all_up();
                // Advancing origin renumbers the lines without copying any. The oldest line
                // becomes the bottom one, and the blank below clears its old contents.
                origin = (origin + 1) % buffer_rows;
            }
        } else {
            // A region from the screen's first line takes the history
            // above the screen with it.
            const int top = region_top == 0 ? 0 : region_top_line();
            view_.scroll_lines(top, bottom, true);
            // Copies from the top down, so each line is read before the next copy overwrites it.
            // The bottom line is left double and is cleared below.
            for (int l = top; l < bottom; ++l) copy_line(l + 1, l);
        }
        blank(row, 0, buffer_columns - 1);
        invalidate_line(row, 0, buffer_columns - 1, false);
    }
    mark_changed(row);
    modes &= uint16_t(~TM_PENDING_WRAP);
    view_.show_cursor();
    view_.update_now();
}

// The counterpart of lf at the region's top, but it never slides the screen back into the history:
// at the top line the region's contents move down and its bottom line is lost. A cursor on the
// screen's first line above the region stays there.
void term_core::ri() {
    const int top = region_top_line();
    if (row == top) {
        const int bottom = region_bottom_line();
        view_.scroll_lines(top, bottom, false);
        for (int l = bottom; l > row; --l) copy_line(l - 1, l);
        blank(row, 0, buffer_columns - 1);
        invalidate_line(row, 0, buffer_columns - 1, false);
    } else if (row != screen_top) {
        --row;
    }
    mark_changed(row);
    modes &= uint16_t(~TM_PENDING_WRAP);
    view_.show_cursor();
}

void term_core::ff() {
    // Clears the whole buffer, the history included, and puts the screen back at its start. The
    // storage is walked in plain order, which needs no origin because every line gets the same
    // contents. The scrolling region is kept.
    for (int l = 0; l < buffer_rows; ++l) {
        size_t at = size_t(l) * size_t(buffer_columns);
        std::memset(&chars_[at], ' ', size_t(buffer_columns));
        std::memset(&attrs_[at], attribute, size_t(buffer_columns));
        line_flags_[size_t(l)] |= 1;
    }
    origin = 0;
    screen_top = 0;
    screen_last = screen_rows - 1;
    row = 0;
    column = rtl() ? last_column() : 0;
    modes &= uint16_t(~TM_PENDING_WRAP);
    // The used extent starts again from almost nothing; the update_cursor at the end of write then
    // takes in the cursor's new place.
    extent_columns = column;
    extent_rows = 0;
    view_.extent_changed(0, 0);
    view_.invalidate({0, 0, buffer_columns, buffer_rows});
}

// ---- sequences ---------------------------------------------------------

void term_core::parse_parameters() {
    param_count = 1;
    private_flag = 0;
    params[0] = 0;
    bool seen = false;
    for (int i = 0; i < parser.parameter_count; ++i) {
        uint8_t b = parser.parameters[i];
        if (b >= '0' && b <= '9') {
            uint8_t& p = params[param_count - 1];
            // Values wrap at 256: 300 is kept as 44.
            p = uint8_t((p * 10 + (b - '0')) % 256);
            seen = true;
        } else if (b == ';') {
            seen = true;
            if (param_count == kTermMaxParams) break;
            params[param_count++] = 0;
        } else if (b == '?' && i == 0) {
            private_flag = 1;
        }
    }
    if (!seen) param_count = 0;
}

void term_core::reply(std::string_view bytes) {
    // Stops at the first byte the ring refuses, so a reply may be queued only in part.
    for (char c : bytes)
        if (!ring.put(uint8_t(c))) break;
}

// Carries out one complete sequence. The result matters only for a DCS, where it accepts the
// string or keeps its data coming; the other sequences return 0. A sequence whose intermediates or
// parameter count do not fit its case is ignored.
int32_t term_core::interpret(uint8_t f) {
    if (chars_.empty()) return 0;
    parse_parameters();
    if (parser.introducer == 0x90) return interpret_dcs(f);
    const bool esc = parser.introducer == 0x1B;
    const int inter = parser.intermediate_count;
    const uint8_t i0 = inter > 0 ? parser.intermediates[0] : 0;
    const bool esc_paren = esc && inter == 1 && i0 == '(';
    const bool esc_close = esc && inter == 1 && i0 == ')';
    // For the finals 0x40 to 0x5F, plain is in effect CSI: final_byte turns a bare ESC with such a
    // byte into a C1 control, which does not arrive here.
    const bool plain = inter == 0;
    const bool csi = !esc && plain;
    const int n = param_count == 0 ? 1 : params[0];  // default 1
    const int signed_n = param_count == 0 ? 1 : as_signed(params[0]);
    const uint16_t no_wrap = uint16_t(~TM_PENDING_WRAP);

    switch (f) {
    case '0':
        if (esc_paren) modes |= TM_LINE_DRAWING;
        return 0;
    case '6':
    case '9':
        if (esc && plain) {
            // Right-to-left mode swaps the directions of 6 and 9. The inner max keeps a cursor
            // that already stands beyond the screen's edge in place instead of pulling it back.
            bool back = (f == '6') != rtl();
            column = back ? std::max(column - 1, 0) : std::min(column + 1, std::max(last_column(), column));
            modes &= no_wrap;
        }
        return 0;
    case '7':
        if (esc && plain) {
            saved_column = column;
            // Kept relative to the screen, so that restoring finds the same screen line after the
            // screen has slid down the buffer. The pending wrap goes along in a bit of its own.
            saved_row = row - screen_top;
            saved_attribute = attribute;
            modes = uint16_t((modes & ~TM_SAVED_WRAP) | ((modes & TM_PENDING_WRAP) ? TM_SAVED_WRAP : 0));
        }
        return 0;
    case '8':
        if (esc && plain) {
            column = saved_column;
            row = saved_row + screen_top;
            attribute = saved_attribute;
            modes = uint16_t((modes & ~TM_PENDING_WRAP) | ((modes & TM_SAVED_WRAP) ? TM_PENDING_WRAP : 0));
        }
        return 0;
    case '=':
        if (esc && plain) modes |= TM_KEYPAD_APP;
        return 0;
    case '>':
        if (esc && plain) modes &= uint16_t(~TM_KEYPAD_APP);
        return 0;
    case '@':
        if (plain && param_count <= 1) insert_chars(n);
        return 0;
    case 'A':
        if (csi && param_count <= 1) {
            // Both stops are needed: a cursor inside or below the region halts at its top line,
            // while one that starts above the region must halt at the screen's top.
            for (int k = 0; k < n && row != region_top_line() && row != screen_top; ++k) --row;
        }
        return 0;
    case 'B':
        if (esc_paren) {
            modes &= uint16_t(~TM_LINE_DRAWING);
        } else if (esc_close) {
            modes &= uint16_t(~TM_RIGHT_TO_LEFT);
        } else if (csi && param_count <= 1) {
            for (int k = 0; k < n && row != region_bottom_line() && row != screen_last; ++k) ++row;
        }
        return 0;
    case 'C':
    case 'D':
        if (esc_close && f == 'C') {
            // Takes effect because final_byte sets its own state before calling here; the next
            // byte is then written as text even if it is a control code.
            parser.state = ESC_LITERAL;
        } else if (esc_close) {
            input_remap = &term_input_remap(term_remap_set::hebrew8);
            output_remap = nullptr;
        } else if ((f == 'C' ? csi : plain) && param_count <= 1) {
            // Comparing with rtl() mirrors the direction: C adds in left-to-right mode and
            // subtracts in right-to-left mode, and D does the opposite. The clamp also brings a
            // cursor from beyond the screen back to its last column.
            int step = (f == 'C') != rtl() ? signed_n : -signed_n;
            column = std::clamp(column + step, 0, last_column());
            modes &= no_wrap;
        }
        return 0;
    case 'H':
    case 'f':
        if (plain && param_count <= 2) {
            modes &= no_wrap;
            // Starts from the home position, so a missing or zero parameter means the first line
            // or column. Parameters count from 1 and from the screen, not the region: 5;10 gives
            // screen_top + 4 and column 9.
            column = 0;
            row = screen_top;
            if (param_count == 2 && as_signed(params[1]) - 1 >= 0)
                column = std::min(as_signed(params[1]) - 1, last_column());
            if (param_count >= 1 && as_signed(params[0]) - 1 >= 0)
                row = screen_top + std::min(as_signed(params[0]) - 1, screen_rows - 1);
        }
        return 0;
    case 'I':
        if (esc_close) modes |= TM_RIGHT_TO_LEFT;
        return 0;
    case 'J':
    case 'K':
        if (esc_close) {
            auto set = f == 'J' ? term_remap_set::hebrew7 : term_remap_set::hebrew_pc;
            input_remap = &term_input_remap(set);
            output_remap = term_output_remap(set);
        } else if (plain && param_count <= 1) {
            erase(param_count == 0 ? 0 : params[0], f == 'J');
        }
        return 0;
    case 'L':
        if (esc_close) {
            input_remap = output_remap = nullptr;
        } else if (plain && param_count <= 1 && row >= region_top_line() && row <= region_bottom_line()) {
            const int saved = region_top;
            const int times = std::min(n, region_bottom_line() - row + 1);
            // With the region's top moved to the cursor line, each ri finds the cursor at the top
            // and so scrolls, pushing the lines below down by one. The cap on times is enough, as
            // that many scrolls already empty the rest of the region.
            region_top = row - screen_top;
            for (int k = 0; k < times; ++k) ri();
            region_top = saved;
        }
        return 0;
    case 'M':
        if (plain && param_count <= 1 && row >= region_top_line() && row <= region_bottom_line()) {
            const int saved = region_top;
            const int offset = row - screen_top;
            const int times = std::min(n, region_bottom_line() - row + 1);
            region_top = offset;
            // Each lf scrolls only from the region's bottom line, so the cursor is put there for
            // the loop. It comes back through the offset and not through a stored row, because lf
            // may slide screen_top when the region covers the whole screen.
            row = region_bottom_line();
            for (int k = 0; k < times; ++k) lf();
            region_top = saved;
            row = screen_top + offset;
        }
        return 0;
    case 'P':
        if (plain && param_count <= 1) delete_chars(n);
        return 0;
    case 'X':
        if (plain && param_count <= 1) erase_chars(n);
        return 0;
    case 'c':
        if (plain && param_count == 0) reply("\033[?61;8c");
        return 0;
    case 'h':
    case 'l':
        if (plain && param_count == 1) set_mode(f == 'h');
        return 0;
    case 'm':
        if (plain) sgr();
        return 0;
    case 'n':
        if (plain && param_count == 1 && params[0] == 6) {
            std::string r =
                "\033[" + std::to_string(row - screen_top + 1) + ";" + std::to_string(column + 1) + "R";
            reply(r);
        }
        return 0;
    case 'p':
        if (!esc && inter == 1 && i0 == '"' && param_count == 2 && params[0] == 64) {
            // Chooses how 0x80-0x9F are read from the next byte on: 1 leaves them as text, 0 and 2
            // make them C1 controls.
            if (params[1] == 1)
                parser.control_mask = 255;
            else if (params[1] == 0 || params[1] == 2)
                parser.control_mask = 127;
        }
        return 0;
    case 'r':
        if (plain && param_count == 2) {
            // Margins count from 1 and include both ends: 5;20 gives 4 and 19. Equal margins make
            // a region of one line. A region that is accepted also sends the cursor to the
            // screen's first line and column 0.
            int top = as_signed(params[0]) - 1;
            int bottom = as_signed(params[1]) - 1;
            if (bottom < top) return 0;
            top = std::max(top, 0);
            bottom = std::min(bottom, screen_rows - 1);
            // A bottom still above the first line (CSI 0;0 r) is no region.
            if (bottom < top) return 0;
            region_top = top;
            region_bottom = bottom;
            column = 0;
            row = screen_top;
            modes &= no_wrap;
        }
        return 0;
    default: return 0;
    }
}

void term_core::erase(int how, bool whole_screen) {
    const int last = last_column();
    int from, to;
    // 0 erases from the cursor to the line's end and 1 from its start to the cursor, both in
    // writing direction, so right-to-left mode swaps the sides. 2 takes the full width and other
    // values do nothing.
    if (how == 0) {
        from = rtl() ? 0 : column;
        to = rtl() ? column : last;
    } else if (how == 1) {
        from = rtl() ? column : 0;
        to = rtl() ? last : column;
    } else if (how == 2) {
        from = 0;
        to = last;
    } else {
        return;
    }
    // The cursor may stand beyond the screen. Cells out there are kept, and the range may turn out
    // empty, which blank and the test below allow for.
    to = std::min(to, last);
    blank(row, from, to);
    if (from <= to) invalidate_line(row, from, to, false);
    if (!whole_screen) return;
    // The cursor's line is already done for 0 and 1, so only the lines below or above it follow.
    // An end before the first line leaves nothing to do.
    int first = 0, end = -1;
    if (how == 0) first = row + 1, end = screen_last;
    if (how == 1) first = screen_top, end = row - 1;
    if (how == 2) first = screen_top, end = screen_last;
    for (int l = first; l <= end; ++l) blank(l, 0, last);
    if (first <= end) invalidate({0, first, last + 1, end + 1}, false);
}

void term_core::insert_chars(int n) {
    modes &= uint16_t(~TM_PENDING_WRAP);
    const int last = last_column();
    if (column > last) return;  // no cells between the cursor and the edge
    size_t base = cell(row, 0);
    if (!rtl()) {
        // Runs from the far end because source and target overlap. Example with last 79, column 10
        // and n 3: 79 takes 76, down to 13 taking 10, and then 10 to 12 are blanked. When n
        // exceeds the cells left, the loop does not run and the rest of the line is blanked.
        for (int x = last; x >= column + n; --x) {
            chars_[base + size_t(x)] = chars_[base + size_t(x - n)];
            attrs_[base + size_t(x)] = attrs_[base + size_t(x - n)];
        }
        blank(row, column, std::min(column + n - 1, last));
        invalidate_line(row, column, last, false);
    } else {
        for (int x = 0; x <= column - n; ++x) {
            chars_[base + size_t(x)] = chars_[base + size_t(x + n)];
            attrs_[base + size_t(x)] = attrs_[base + size_t(x + n)];
        }
        blank(row, std::max(column - n + 1, 0), column);
        invalidate_line(row, 0, column, false);
    }
    mark_changed(row);
}

void term_core::delete_chars(int n) {
    modes &= uint16_t(~TM_PENDING_WRAP);
    const int last = last_column();
    if (column > last) return;
    size_t base = cell(row, 0);
    if (!rtl()) {
        // Closes the gap from the cursor outwards: with last 79, column 10 and n 3, cell 10 takes
        // 13, up to 76 taking 79, and 77 to 79 are blanked. The max keeps a large n from blanking
        // cells before the cursor.
        for (int x = column; x + n <= last; ++x) {
            chars_[base + size_t(x)] = chars_[base + size_t(x + n)];
            attrs_[base + size_t(x)] = attrs_[base + size_t(x + n)];
        }
        blank(row, std::max(column, last - n + 1), last);
        invalidate_line(row, column, last, false);
    } else {
        for (int x = column; x - n >= 0; --x) {
            chars_[base + size_t(x)] = chars_[base + size_t(x - n)];
            attrs_[base + size_t(x)] = attrs_[base + size_t(x - n)];
        }
        blank(row, 0, std::min(n - 1, column));
        invalidate_line(row, 0, column, false);
    }
    mark_changed(row);
}

void term_core::erase_chars(int n) {
    const int last = last_column();
    // A zero count must leave here: it would give an end before the start, which invalidate_line
    // swaps into a real range.
    if (column > last || n == 0) return;
    int from = rtl() ? std::max(column - n + 1, 0) : column;
    int to = rtl() ? column : std::min(column + n - 1, last);
    blank(row, from, to);
    invalidate_line(row, from, to, false);
}

// Reads only params[0]; interpret calls this for exactly one parameter. Without the question mark
// just insert mode is known.
void term_core::set_mode(bool on) {
    const uint8_t p = params[0];
    auto flag = [&](uint16_t bit) { modes = on ? uint16_t(modes | bit) : uint16_t(modes & ~bit); };
    if (!private_flag) {
        if (p == 4) flag(TM_INSERT);
        return;
    }
    switch (p) {
    case 1: flag(TM_CURSOR_APP); break;
    case 7: flag(TM_AUTOWRAP); break;
    case 25: view_.suppress_caret(!on); break;
    // The flag has the opposite sense of the mode, so switching the mode on clears it.
    case 67: modes = on ? uint16_t(modes & ~TM_BS_SENDS_DEL) : uint16_t(modes | TM_BS_SENDS_DEL); break;
    case 5:
        // Acts only on a real change, since swapping the two halves of the attribute twice would
        // undo it: 0x07 becomes 0x70. The screen's cells all take the resulting attribute. The
        // flag is the one sgr uses for code 7, so later attributes keep the reversal.
        if (on != bool(sgr_flags & SGR_REVERSE)) {
            attribute = uint8_t((attribute << 4) | (attribute >> 4));
            for (int l = screen_top; l <= screen_last; ++l) {
                size_t at = cell(l, 0);
                std::memset(&attrs_[at], attribute, size_t(screen_columns));
                mark_changed(l);
            }
            invalidate({0, screen_top, screen_columns, screen_last + 1}, false);
            sgr_flags ^= SGR_REVERSE;
        }
        break;
    default: break;
    }
}

void term_core::sgr() {
    struct change {
        // A code is applied as masks: first the bits to keep, then the bits to set. The codes only
        // change the remembered colours and flags; the cell attribute is worked out from them once
        // at the end.
        uint8_t colour_and, colour_or, flags_and, flags_or;
    };
    // The sequences count red as 1 and blue as 4, while the attribute has blue in bit 0 and red in
    // bit 2, so 31 gives 4 and 34 gives 1.
    constexpr uint8_t kColours[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    auto table = [&](int code, change& c) {
        c = {0xFF, 0, 0xFF, 0};
        switch (code) {
        // Clearing the flags is enough: the old colours stay in sgr_colours but are not used
        // without their flags.
        case 0: c.flags_and = 0; return true;
        case 1: c.flags_or = SGR_BRIGHT; return true;
        case 2:
        case 22: c.flags_and = uint8_t(~SGR_BRIGHT); return true;
        case 4: c.colour_and = 0xF8, c.colour_or = 1, c.flags_or = SGR_FOREGROUND; return true;
        case 5: c.flags_or = SGR_BLINK; return true;
        case 6:
        case 25: c.flags_and = uint8_t(~SGR_BLINK); return true;
        case 7: c.flags_or = SGR_REVERSE; return true;
        case 8: c.flags_or = SGR_CONCEALED; return true;
        case 24: c.flags_and = uint8_t(~SGR_UNDERLINE); return true;
        case 27: c.flags_and = uint8_t(~SGR_REVERSE); return true;
        case 28: c.flags_and = uint8_t(~SGR_CONCEALED); return true;
        default: break;
        }
        if (code >= 30 && code <= 37) {
            c.colour_and = 0xF8, c.colour_or = kColours[code - 30], c.flags_or = SGR_FOREGROUND;
            return true;
        }
        if (code >= 40 && code <= 47) {
            // 0x8F clears bits 4 to 6, the background, and leaves the foreground bits alone.
            c.colour_and = 0x8F, c.colour_or = uint8_t(kColours[code - 40] << 4), c.flags_or = SGR_BACKGROUND;
            return true;
        }
        return false;
    };
    const int count = param_count == 0 ? 1 : param_count;
    for (int i = 0; i < count; ++i) {
        change c;
        if (!table(param_count == 0 ? 0 : params[i], c)) continue;
        sgr_colours = uint8_t((sgr_colours & c.colour_and) | c.colour_or);
        sgr_flags = uint8_t((sgr_flags & c.flags_and) | c.flags_or);
    }
    // Example: 1;31;44 gives 4 for red, 0x14 with the blue background and 0x1C with bright.
    // Reverse would turn that into 0xC1. Concealing comes last, because it copies the final
    // background into the foreground: 0x1C becomes 0x11.
    uint8_t a = (sgr_flags & SGR_FOREGROUND) ? uint8_t(sgr_colours & 0x07) : uint8_t(7);
    if (sgr_flags & SGR_BACKGROUND) a = uint8_t(a | (sgr_colours & 0x70));
    if (sgr_flags & SGR_BRIGHT) a |= 0x08;
    if (sgr_flags & SGR_REVERSE) a = uint8_t((a << 4) | (a >> 4));
    if (sgr_flags & SGR_CONCEALED) a = uint8_t((a & 0xF0) | (a >> 4));
    attribute = a;
}

// ---- user-defined keys -------------------------------------------------

namespace {

// The offset of a function key number within a bank, or -1.
int key_offset(int number) {
    // -1 marks numbers that name no key. The caller adds the offset to the bank's base: number 17
    // has offset 5, which is slot 17 in the bank that starts at 12.
    constexpr int8_t kOffsets[37] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0,  1,  2,  3,  4,  -1, 5, 6,
                                     7,  8,  9,  -1, 10, 11, 24, 25, -1, 26, 27, -1, 28, 29, 30, 31, 32, 33};
    return number >= 0 && number <= 36 ? kOffsets[number] : -1;
}

int hex_value(uint8_t b) {
    if (b >= '0' && b <= '9') return b - '0';
    if (b >= 'A' && b <= 'F') return b - 'A' + 10;
    if (b >= 'a' && b <= 'f') return b - 'a' + 10;
    return -1;
}

}  // namespace

// Serves both halves of a key definition string. While dcs_final is 0, f is the final byte and the
// parameters are checked; afterwards each data byte goes on to dcs_key_byte. Nothing is changed
// before all three parameters have passed.
int32_t term_core::interpret_dcs(uint8_t f) {
    if (parser.dcs_final == '|') return dcs_key_byte(f);
    if (parser.dcs_final != 0) return 0;
    if (f != '|' || parser.intermediate_count != 0 || param_count > 3) return 0;
    int pc = param_count > 0 ? params[0] : 0;
    int pl = param_count > 1 ? params[1] : 0;
    int pm = param_count > 2 ? params[2] : 0;
    if (pc > 1 || pl > 1 || pm > 4) return 0;
    // A first parameter of 0, or none, clears the keys that are not locked before the new ones
    // arrive; 1 only replaces the keys that are named.
    if (pc == 0)
        for (int i = 0; i < kTermKeySlots; ++i)
            if (!slots[i].locked) delete_key(i);
    lock_new_keys = pl == 0 ? 1 : 0;
    constexpr uint8_t kBanks[5] = {12, 0, 12, 24, 36};
    bank_base = kBanks[pm];
    key_state = 1;
    key_number = 0;
    // interpret parses the parameters again for each data byte, so the used ones are dropped here.
    parser.parameter_count = 0;
    return 1;
}

// Reads definitions such as 17/4142;18/43. State 1 collects the key number, 2 waits for a first
// hex digit or the semicolon, 3 takes the second digit, and 4 skips a definition that cannot be
// stored. Returning 0 ends the string, and the parser then treats that byte as ordinary input.
int32_t term_core::dcs_key_byte(uint8_t b) {
    switch (key_state) {
    case 1:
        if (b >= '0' && b <= '9') {
            // The cap keeps a long row of digits from overflowing; 1000 is already outside the key
            // table.
            key_number = std::min(key_number * 10 + (b - '0'), 1000);
        } else if (b == '/') {
            int off = key_offset(key_number);
            // An unknown number gets the first index past the slots, so the one range test below
            // rejects it before slots is read. A locked slot that is still empty may be filled.
            int index = off < 0 ? kTermKeySlots : bank_base + off;
            if (index >= kTermKeySlots || (slots[index].locked && slots[index].length > 0)) {
                key_state = 4;
            } else {
                // Must come before the offset is taken: removing the old definition closes its gap
                // and lowers pool_used, where the new bytes will be appended.
                delete_key(index);
                slots[index].locked = lock_new_keys;
                slots[index].offset = pool_used;
                key_slot = uint8_t(index);
                key_state = 2;
            }
        }
        return 1;
    case 2:
        if (b == ';') {
            key_state = 1;
            key_number = 0;
            return 1;
        }
        if (hex_value(b) < 0) return 0;
        first_hex = hex_value(b);
        key_state = 3;
        return 1;
    case 3:
        if (hex_value(b) < 0) return 0;
        // Leaves the pool's last byte unused, as check_invariants expects. The key keeps the bytes
        // stored so far and the rest of its digits are skipped.
        if (pool_used >= kTermKeyPool - 1) {
            key_state = 4;
            return 1;
        }
        // Two digits make one byte: 4 and 1 give 4 * 16 + 1 = 0x41. Appending works because just
        // one key at a time is being filled, and its bytes are the last in the pool.
        pool[pool_used++] = uint8_t(first_hex * 16 + hex_value(b));
        slots[key_slot].length++;
        key_state = 2;
        return 1;
    case 4:
        if (b == ';') {
            key_state = 1;
            key_number = 0;
            return 1;
        }
        return hex_value(b) >= 0 ? 1 : 0;
    default: return 0;
    }
}

void term_core::delete_key(int index) {
    term_key_slot& s = slots[index];
    if (s.length == 0 || s.locked) return;
    const int end = s.offset + s.length;
    // Closes the gap so the used bytes stay contiguous; the ranges may overlap, hence memmove.
    // Example: with keys at offset 0 length 3 and offset 3 length 2, deleting the first moves the
    // second to offset 0 and leaves pool_used at 2.
    std::memmove(pool + s.offset, pool + end, size_t(pool_used - end));
    pool_used -= s.length;
    for (int i = 0; i < kTermKeySlots; ++i)
        if (i != index && slots[i].length > 0 && slots[i].offset > s.offset) slots[i].offset -= s.length;
    s.offset = 0;
    s.length = 0;
}

}  // namespace zvk
