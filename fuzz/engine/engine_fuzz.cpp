// Random key/value texts into a leasing and a loan calculation through the exports, then
// every result key; no result may crash, hang or show a number that is not finite.
//
// Input: the first line picks the calculations ("L" leasing, "A" loan, anything else both),
// the result capacity (its second and third bytes, any 16-bit value) and a third course count
// besides 0 and 99 (its fourth byte); every further line is name=value.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "leasing.h"

namespace {

constexpr const char* kResultKeys[] = {
    "EFFRNT",      "EFFRNTEXGB",  "TERMBELOP", "TERMBELOPEXMVA", "LEASINGBELOP", "SUMTOT",
    "SUMTOTEXMVA", "SUMSKATTEFF", "SUMMVA",    "SUMNETTO",       "SUMNETTONV",   "FORLOP",
    "effrnt",      "EFF"};

bool Finite(const char* text) {
    // The engine writes digits, signs, "," and the course separators; a non-finite value
    // would appear as "nan" or "inf".
    for (const char* p = text; *p; ++p) {
        const char c = static_cast<char>(*p | 0x20);
        if (c == 'n' && (std::strncmp(p, "nan", 3) == 0 || std::strncmp(p, "NAN", 3) == 0))
            return false;
        if (c == 'i' && (std::strncmp(p, "inf", 3) == 0 || std::strncmp(p, "INF", 3) == 0))
            return false;
    }
    return true;
}

void Check(const char* buffer) {
    if (!Finite(buffer)) std::abort();
}

void Feed(LeasHandle h, bool loan, const std::vector<std::pair<std::string, std::string>>& items) {
    for (const auto& [name, value] : items) {
        if (loan)
            LaanInput(h, name.c_str(), value.c_str());
        else
            LeasInput(h, name.c_str(), value.c_str());
    }
}

std::uint16_t gExtraCount = 1;

void AskAll(LeasHandle h, bool loan, std::uint16_t capacity, std::vector<char>& buffer) {
    for (const char* key : kResultKeys) {
        for (std::uint16_t count : {std::uint16_t{0}, std::uint16_t{99}, gExtraCount}) {
            std::memset(buffer.data(), 0, buffer.size());
            const std::int16_t status = loan
                                            ? LaanGetResult(h, key, count, buffer.data(), capacity)
                                            : LeasGetResult(h, key, count, buffer.data(), capacity);
            if (buffer[buffer.size() - 1] != 0) std::abort();  // wrote past the capacity
            Check(buffer.data());
            char text[256];
            if (loan)
                LaanGetError(status, text, sizeof text - 1);
            else
                LeasGetError(status, text, sizeof text - 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t pos = input.find('\n');
    const std::string_view head = input.substr(0, pos);
    const char mode = head.empty() ? 'B' : head[0];
    std::uint16_t capacity = 8096;
    if (head.size() > 1)
        capacity = static_cast<std::uint16_t>(static_cast<unsigned char>(head[1]) * 40);
    if (head.size() > 2)
        capacity = static_cast<std::uint16_t>(static_cast<unsigned char>(head[1]) |
                                              static_cast<unsigned char>(head[2]) << 8);
    gExtraCount = head.size() > 3 ? static_cast<unsigned char>(head[3]) : 1;
    std::vector<std::pair<std::string, std::string>> items;
    while (pos != std::string_view::npos && pos < input.size()) {
        const std::size_t start = pos + 1;
        pos = input.find('\n', start);
        const std::string_view line =
            input.substr(start, pos == std::string_view::npos ? pos : pos - start);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // Texts cross the boundary NUL-terminated: an embedded NUL ends them.
        items.emplace_back(std::string(line.substr(0, eq)).c_str(),
                           std::string(line.substr(eq + 1)).c_str());
        if (items.size() > 64) break;
    }
    std::vector<char> buffer(std::size_t{capacity} + 2, 0);

    LeasHandle leasing = 0, loan = 0;
    if (mode != 'A') {
        leasing = LeasInitialize();
        Feed(leasing, false, items);
        AskAll(leasing, false, capacity, buffer);
    }
    if (mode != 'L') {
        loan = LaanInitialize();
        Feed(loan, true, items);
        AskAll(loan, true, capacity, buffer);
    }
    if (leasing && loan) {
        // Every pairing, either order, and a missing calculation.
        const std::pair<LeasHandle, LeasHandle> pairs[] = {{leasing, loan},    {loan, leasing},
                                                           {leasing, leasing}, {loan, loan},
                                                           {0, loan},          {leasing, 0}};
        for (const auto& [first, second] : pairs) {
            std::memset(buffer.data(), 0, buffer.size());
            Compare(first, second, "", buffer.data(), capacity);
            if (buffer[buffer.size() - 1] != 0) std::abort();
            Check(buffer.data());
        }
        // Inputs after results: the next result recalculates (or keeps a failed status).
        Feed(leasing, false, items);
        AskAll(leasing, false, capacity, buffer);
    }
    LeasTerminate(leasing);
    LaanTerminate(loan);
    return 0;
}
