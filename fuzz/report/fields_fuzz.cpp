// Random documents with word fields through the field computer's reading: no input may crash,
// hang or overflow the stack; failures are the computer's own (a cancelled fill-in, bad RTF).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "report/field_computer.h"
#include "report/rtf_stream.h"

using namespace korvant::report;

namespace {

struct TFuzzBag : TPropertyBag {
    std::map<std::string, std::string> values;
    std::optional<std::string> Get(std::string_view name) override {
        if (name.empty()) return std::nullopt;
        const auto it = values.find(std::string(name));
        if (it != values.end()) return it->second;
        if (name.size() % 3 == 0) return std::string("{\\b ") + std::string(name) + "} (1)=2\r\n";
        if (name.size() % 3 == 1) return std::string("\\rtf1 {\\i x}");
        return std::string("1234,5");
    }
    void Set(std::string_view name, std::string_view value) override {
        if (values.size() < 100) values[std::string(name)] = std::string(value);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Templates with their pictures run to a few megabytes.
    if (size > (4u << 20)) return 0;
    TFuzzBag bag;
    TTvFieldComputer computer;
    computer.HostData = &bag;
    computer.EmbedPictures = size % 2 == 0;
    computer.ShowNames = size % 7 == 0;
    computer.Now = [] { return RtfEncodeDateTime(2026, 3, 17, 14, 5, 9); };
    // Answers every fill-in; files are looked for in a folder that does not exist.
    computer.OnFillin = [](std::string_view, std::vector<TFillinRec>& list) {
        for (TFillinRec& r : list) r.Value = "svar {\\b}\r\n";
        return list.size() % 5 != 4;
    };
    computer.DocumentName = "/nonexistent-korvant-fuzz/dok.rtf";
    std::string text = "{\\rtf1\\ansi ";
    text.append(reinterpret_cast<const char*>(data), size);
    text += "}";
    TRtfStringStream source(text);
    try {
        computer.ReadStream(source);
    } catch (const EFillinCancelled&) {
    } catch (const std::runtime_error&) {
        // Bad RTF (ENoRtf) and the like.
    }
    return 0;
}
