/*
 * Copies text into caller-owned buffers, either cut to fit or all or nothing, ending it with a
 * NUL.
 */
#include "engine/text.h"

#include <algorithm>
#include <cstring>

namespace korvant::engine {

void TOutBuffer::WriteCut(std::string_view text) const {
    if (!data) return;
    const std::size_t n = std::min<std::size_t>(text.size(), capacity);
    if (n > 0) std::memcpy(data, text.data(), n);
    // When the text fills the capacity, this NUL lands at data[capacity], so the buffer needs
    // capacity + 1 bytes.
    data[n] = '\0';
}

bool TOutBuffer::WriteWhole(std::string_view text) const {
    if (!data || std::size_t{capacity} < text.size() + 2) return false;
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    return true;
}

void TOutBuffer::Clear() const {
    if (data) data[0] = '\0';
}

}  // namespace korvant::engine
