// Random RTF (or plain text) as an included document, reached every way a template includes
// one: straight through the include parser into a document with its own font and colour tables,
// as @INSERT text from the host, as a @LINK file, as an INCLUDETEXT file, and as an encrypted
// (.TVNK) INCLUDETEXT file. No input may crash, hang or overflow the stack; failures are the
// engine's own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/rc4.h"
#include "fuzz/fuzz_util.h"
#include "report/field_computer.h"
#include "report/include_parser.h"
#include "report/merge_engine.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_stream.h"

namespace fs = std::filesystem;
using namespace korvant::report;

namespace {

void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const char* const kHost =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\pard\\f1 Vert\\par}";

// The key of encrypted documents: 42 letters, as the setting holds it.
const std::string kKey = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";

struct TBag : TPropertyBag {
    std::optional<std::string> Get(std::string_view name) override {
        if (name.empty()) return std::nullopt;
        return std::string("verdi");
    }
    void Set(std::string_view, std::string_view) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    const std::string body(reinterpret_cast<const char*>(data), size);
    const fs::path folder = fuzz_util::ScratchFolder("include-fuzz");

    // Straight through the include parser into a document's tables.
    try {
        TRtfFileParser host;
        TRtfStringStream hostSource(kHost);
        host.ParseFile(hostSource);
        TRtfStringStream source(body);
        TRtfIncludeStream included(source, host);
    } catch (const std::runtime_error&) {}

    // Through the merge: from the host, as a linked file, as included text.
    Write(folder / "del.rtf", body);
    Write(folder / "del.tvnk", korvant::archive::Rc4(kKey, body));
    static TRtfExtended engine;
    engine.TemplateDir = folder;
    engine.OnGetField = [](std::string_view) -> std::optional<TMergeValue> {
        return std::string("felt");
    };
    engine.OnMergeRtfStream = [&body](std::string_view, TStream& s) { s.WriteText(body); };
    for (const char* use : {"A @INSERT(del) B", "@LINK(del.rtf)",
                            "{\\field{\\*\\fldinst INCLUDETEXT del.rtf}"
                            "{\\fldrslt gammel}}"}) {
        TRtfStringStream source(std::string(kHost).insert(std::string(kHost).size() - 1, use));
        TMemoryStream target;
        try {
            engine.Convert(source, target);
        } catch (const std::runtime_error&) {}
    }

    // An encrypted document through the word field computer.
    TBag bag;
    TTvFieldComputer computer;
    computer.HostData = &bag;
    computer.DocumentKey = kKey;
    computer.DocumentName = folder / "dok.rtf";
    computer.Now = [] { return RtfEncodeDateTime(2026, 3, 17, 14, 5, 9); };
    computer.OnFillin = [](std::string_view, std::vector<TFillinRec>& list) {
        for (TFillinRec& r : list) r.Value = "svar";
        return true;
    };
    TRtfStringStream source(
        "{\\rtf1\\ansi {\\field{\\*\\fldinst INCLUDETEXT del.tvnk}{\\fldrslt gammel}}}");
    try {
        computer.ReadStream(source);
    } catch (const std::runtime_error&) {}
    return 0;
}
