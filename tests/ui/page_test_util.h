// Shared pieces of the page tests: the engine asked directly through its C interface (so a
// page's figures are checked against what the engine makes of the inputs the page should have
// sent), and a status line that keeps its text.
#pragma once

#include <leasing.h>

#include <string>
#include <utility>
#include <vector>

#include "app/calc/error_mng.h"

namespace korvant::ui::test {

using TInputs = std::vector<std::pair<std::string, std::string>>;

// One result of a fresh engine calculation with these inputs ("" when the engine reports a
// fault).
inline std::string EngineResult(bool leasing, const TInputs& inputs, const char* key,
                                uint16_t count = 0) {
    const LeasHandle h = leasing ? LeasInitialize() : LaanInitialize();
    for (const auto& [k, v] : inputs) (leasing ? LeasInput : LaanInput)(h, k.c_str(), v.c_str());
    std::vector<char> buffer(40000, '\0');
    const int16_t code =
        (leasing ? LeasGetResult : LaanGetResult)(h, key, count, buffer.data(), 32768);
    (leasing ? LeasTerminate : LaanTerminate)(h);
    return code == 0 ? std::string(buffer.data()) : std::string();
}

struct TMemo : calc::TTextSink {
    std::string Text;
    void SetText(const std::string& text) override { Text = text; }
};

}  // namespace korvant::ui::test
