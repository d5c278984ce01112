// Random expressions through the evaluator. The input is "expression\nvariable text": every
// variable has the text after the first line break, so variables referring to variables are
// reached too. Failures must be EExpression and results finite; the compacted text also goes
// into a report cell to exercise the writer.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "report/expression.h"
#include "report/report_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view text = input;
    std::string variable;
    if (auto br = input.find('\n'); br != std::string_view::npos) {
        text = input.substr(0, br);
        variable = input.substr(br + 1);
    }
    korvant::report::TExpression expression(text);
    int lookups = 0;
    expression.SetOnVariable([&](std::string_view) {
        ++lookups;
        return variable;
    });
    try {
        double value = expression.Evaluate();
        if (!std::isfinite(value)) std::abort();
    } catch (const korvant::report::EExpression&) {}

    korvant::report::TRtfReport report;
    auto& row = report.AddRow(korvant::report::TRowStyle::Header);
    row.AddCell(input);
    row.AddCell(expression.Text());
    row.SetBorders(korvant::report::bdAll);
    report.FitColumns();
    std::string rtf;
    report.WriteTo(rtf);
    // Escaped texts keep the document's groups balanced.
    int depth = 0;
    for (std::size_t i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}' && --depth < 0) {
            std::abort();
        }
    }
    if (depth != 0) std::abort();
    return 0;
}
