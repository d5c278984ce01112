// Random templates through the whole merge, with a host that answers every field and every
// INSERT: no input may crash, hang or leave the engine unusable; errors are the engine's own.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/merge_engine.h"
#include "report/rtf_stream.h"

using namespace korvant::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200000) return 0;
    static TRtfExtended engine;
    engine.OnGetField = [](std::string_view name) -> std::optional<TMergeValue> {
        if (name.size() % 3 == 0)
            return std::int64_t{static_cast<std::int64_t>(name.size()) * 1000};
        if (name.size() % 3 == 1) return std::string(name) + "=(x)";
        return 1.5;
    };
    engine.OnMergeRtfStream = [](std::string_view name, TStream& s) {
        if (name.size() % 2 == 0)
            s.WriteText("{\\rtf1 innsatt {\\b fet}\\par}");
        else
            s.WriteText("tekst");
    };
    std::string text = "{\\rtf1\\ansi ";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "}";
    TRtfStringStream source(text);
    TMemoryStream target;
    try {
        engine.Convert(source, target);
    } catch (const EExtRtfException&) {
    } catch (const ERtfLevel&) {
    } catch (const std::runtime_error&) {
        // ENoRtf, stream and INI errors of linked files that do not exist.
    }
    return 0;
}
