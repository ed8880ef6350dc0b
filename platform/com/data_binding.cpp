// Media and clipboard format numbers.
#include "platform/com/data_binding.h"

#include "platform/com/storage.h"

namespace zvk::com {

void release_stg_medium(StgMedium* m) {
    if (!m) return;
    if (m->stream) m->stream->release();
    if (m->memory && m->free_memory) m->free_memory(m->memory);
    *m = StgMedium{};
}

uint32_t register_clipboard_format(std::string_view name) {
    // FNV-1a over the name with A-Z folded, folded into 14 bits.
    uint32_t h = 2166136261u;
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        h = (h ^ uint8_t(c)) * 16777619u;
    }
    return 0xC000u | ((h ^ (h >> 14) ^ (h >> 28)) & 0x3FFFu);
}

}  // namespace zvk::com
