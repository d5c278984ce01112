// Shared pieces of the page tests: the engine asked directly (tests/common/engine_case.h), so a
// page's figures are checked against what the engine makes of the inputs the page should have
// sent, and a status line that keeps its text.
#pragma once

#include <string>

#include "app/calc/error_mng.h"
#include "tests/common/engine_case.h"

namespace korvant::ui::test {

using korvant::test::EngineResult;
using korvant::test::TInputs;

struct TMemo : calc::TTextSink {
    std::string Text;
    void SetText(const std::string& text) override { Text = text; }
};

}  // namespace korvant::ui::test
