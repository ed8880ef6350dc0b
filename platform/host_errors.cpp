// Message texts of host error numbers.
#include "platform/host_errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zvk {
namespace {

// Sorted by number.  %1 and %2 are the inserts of message 317.
constexpr std::array<std::pair<uint32_t, const char*>, 26> kTexts = {{
    {0, "The operation completed successfully."},
    {1, "The function is not valid."},
    {2, "The file cannot be found."},
    {3, "The path cannot be found."},
    {4, "Too many files are open."},
    {5, "Access is denied."},
    {6, "The handle is not valid."},
    {8, "There is not enough memory to complete the command."},
    {15, "The drive cannot be found."},
    {18, "There are no more files."},
    {21, "The device is not ready."},
    {32, "The file is in use by another process."},
    {33, "A part of the file is locked by another process."},
    {38, "The end of the file has been reached."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {80, "The file already exists."},
    {87, "A parameter is not valid."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {126, "The module cannot be found."},
    {127, "The procedure cannot be found."},
    {183, "A file cannot be created when it already exists."},
    {193, "The file is not a valid program or library."},
    {259, "No more data is available."},
    {317, "No message text exists for message number 0x%1 in the message file for %2."},
}};

}  // namespace

// Finds the text by binary search, so a new table entry must go in at its sorted place or lookups
// can miss it. *out is written only on success and keeps its old content otherwise. The inserts of
// message 317 are returned unexpanded.
bool host_error_text(uint32_t code, std::string* out) {
    // The table's size is written out and must match its entries: a larger size would add
    // zero-numbered entries with null texts at the end and break the order.
    auto it =
        std::lower_bound(kTexts.begin(), kTexts.end(), code,
                         [](const std::pair<uint32_t, const char*>& e, uint32_t c) { return e.first < c; });
    // The search stops at the first number not below code, which may be a different one: 7 lands
    // on 8 and is refused. For 400 it reaches the end, where there is no entry to read, so that
    // test comes first.
    if (it == kTexts.end() || it->first != code) return false;
    *out = std::string(it->second) + "\r\n";
    return true;
}

}  // namespace zvk
