// Random templates through the template check: no input may crash or hang it, and every entry
// has a place inside the template.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "report/merge_engine.h"
#include "report/template_check.h"

using namespace korvant::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    static TRtfExtended engine;
    engine.Values = {{"navn", "Kari"}, {"x", "1"}};
    std::string text = "{\\rtf1\\ansi ";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "}";
    const TTemplateCheck check = CheckTemplateText(engine, text, "/nonexistent/mal.rtf");
    for (const TCheckEntry& e : check.Entries)
        if (e.Place.Offset > text.size() || e.Place.Line < 1 || e.Place.Column < 1) std::abort();
    return 0;
}
