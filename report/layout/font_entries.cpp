/*
 * Keeps one program-wide list of character set and face pairs and hands out their positions as
 * indexes. Entries are only appended, so an index once given stays valid; one mutex guards both
 * the list and its lookup map.
 */
#include "report/layout/font_entries.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace korvant::layout {

namespace {

struct TList {
    std::mutex Lock;
    std::vector<TFontEntry> Entries;
    std::map<std::string, std::uint16_t, std::less<>> Index;  // "%3u%s" -> index
};

TList& List() {
    static TList list;
    return list;
}

}  // namespace

std::uint16_t TFontEntries::Index(int charSet, std::string_view face) {
    if (charSet < 0 || charSet > 999) charSet = 0;
    char prefix[8];
    // Padding to three characters keeps keys distinct: without it, set 1 with face "2X" and set 12
    // with face "X" would both read "12X". The range check above keeps the number to three digits.
    std::snprintf(prefix, sizeof prefix, "%3u", static_cast<unsigned>(charSet));
    std::string key = prefix;
    key.append(face);
    TList& l = List();
    std::lock_guard<std::mutex> guard(l.Lock);
    if (auto it = l.Index.find(key); it != l.Index.end()) return it->second;
    if (static_cast<int>(l.Entries.size()) >= MaxEntries) return 0;
    const auto index = static_cast<std::uint16_t>(l.Entries.size());
    l.Entries.push_back({charSet, std::string(face)});
    l.Index.emplace(std::move(key), index);
    return index;
}

TFontEntry TFontEntries::Entry(std::uint16_t index) {
    TList& l = List();
    std::lock_guard<std::mutex> guard(l.Lock);
    // Returned as a copy, since a later append may move the vector's storage once the lock is
    // released.
    if (index < l.Entries.size()) return l.Entries[index];
    if (!l.Entries.empty()) return l.Entries[0];
    return {0, "Arial"};
}

int TFontEntries::Count() {
    TList& l = List();
    std::lock_guard<std::mutex> guard(l.Lock);
    return static_cast<int>(l.Entries.size());
}

}  // namespace korvant::layout
