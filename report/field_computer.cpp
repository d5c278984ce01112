#include "report/field_computer.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "archive/rc4.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/expression.h"
#include "report/field_format.h"
#include "report/include_parser.h"
#include "support/log.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"

namespace korvant::report {
namespace {

std::string upper(std::string_view s) { return text::UpperCaseCp1252(s); }

bool isQuote(unsigned char c) {
    return c == '"' || c == 0x93 || c == 0x94 || c == 0xAB || c == 0xBB;
}

// Formats take the typographic quotes as "'".
std::string normaliseFormat(std::string_view f) {
    std::string out(f);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 0x91 && u <= 0x94) || u == 0xAB || u == 0xBB) c = '\'';
    }
    return out;
}

std::string extensionOf(const std::filesystem::path& p) { return upper(p.extension().string()); }

// A document, picture or text file: a regular file within the document limit (a FIFO must not
// hang the reading, nor /dev/zero eat the memory). The message, with its reason, in
// Windows-1252 like the field results it ends up in.
std::string readFile(const std::filesystem::path& p) {
    try {
        return platform::ReadRegularFile(p, platform::ReadLimits().Documents);
    } catch (const platform::EFileError& e) {
        throw std::runtime_error(platform::utf8ToCp1252(e.what()));
    }
}

TDateTime systemNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    return RtfEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                             tm.tm_sec);
}

// The control words at the start of an RTF text (its formatting), also inside the groups it
// opens first: Word writes a result as "{\b\f0 text}".
std::string leadingFormatting(std::string_view rtf) {
    std::string out;
    size_t i = 0;
    while (i < rtf.size()) {
        if (rtf[i] == '{' || rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n') {
            ++i;
            continue;
        }
        if (rtf[i] != '\\' || i + 1 >= rtf.size() ||
            !std::isalpha(static_cast<unsigned char>(rtf[i + 1])))
            break;
        size_t j = i + 1;
        while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
        // A destination (a nested field, a picture) is content, not formatting.
        static constexpr std::string_view kDestinations[] = {
            "field",      "fldinst",  "fldrslt",    "pict",     "object", "shp", "shpgrp",
            "nonshppict", "footnote", "annotation", "listtext", "pntext", "upr", "ud"};
        const std::string_view word = rtf.substr(i + 1, j - i - 1);
        for (std::string_view d : kDestinations)
            if (word == d) return out;
        while (j < rtf.size() &&
               (std::isdigit(static_cast<unsigned char>(rtf[j])) || rtf[j] == '-'))
            ++j;
        out.append(rtf.substr(i, j - i));
        out += ' ';
        if (j < rtf.size() && rtf[j] == ' ') ++j;
        i = j;
    }
    return out;
}

// Copies an instruction while computing the fields nested in it, in one pass: a nested
// field's own instruction is read by a resolver of its own on the same tokenizer, so that no
// level copies or reads again what lies below it.
class TRtfResolver : public TRtfGroupParser {
public:
    TRtfResolver(TTvFieldComputer& computer, int depth, TRtfFileParser* document)
        : computer_(computer), depth_(depth), document_(document) {
        KeepStarred = true;
        Raw = true;
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override;
    void OnGroupEnd(TRtfTokenizer&) override {
        if (groups_.empty()) return;
        if (groups_.back()) Out += '}';
        groups_.pop_back();
    }
    void OnToken(TRtfTokenizer& t) override {
        const TRtfToken& k = t.Token();
        if (k.Kind == TRtfTokenKind::Text && k.DoubleByte) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(k.Chars[0]));
            Out += hex;
            return;
        }
        Out += k.Text();
        if (k.Kind == TRtfTokenKind::Bin) Out += k.Bin.Bytes();
    }
    std::string Out;

private:
    TTvFieldComputer& computer_;
    int depth_;
    TRtfFileParser* document_;
    std::vector<bool> groups_;
};

// A nested "\field" group whose instruction is resolved while it is read.
class TResolvingFieldParser : public TRtfFieldParser {
public:
    TResolvingFieldParser(TTvFieldComputer& computer, int depth, TRtfFileParser* document)
        : computer_(computer), depth_(depth), document_(document) {}
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if (!t.IsControl("fldinst")) return TRtfFieldParser::OnDestination(t, starred);
        TRtfResolver resolver(computer_, depth_, document_);
        resolver.Init();
        resolver.Parse(t);
        Instruction.Assign(std::move(resolver.Out));
        HasInstruction = true;
        return true;
    }

private:
    TTvFieldComputer& computer_;
    int depth_;
    TRtfFileParser* document_;
};

bool TRtfResolver::OnDestination(TRtfTokenizer& t, bool starred) {
    if (t.Token().Kind == TRtfTokenKind::Control && t.IsControl("field")) {
        if (depth_ >= TTvFieldComputer::MaxNestedFields) {
            // Too deep to compute: the field keeps the result the word processor stored.
            TRtfFieldParser nested;
            nested.Init();
            nested.Parse(t);
            Out += nested.Result.Text();
        } else {
            TResolvingFieldParser nested(computer_, depth_ + 1, document_);
            nested.Init();
            nested.Parse(t);
            computer_.ComputeNestedField(nested, depth_ + 1, document_);
            Out += nested.Result.Text();
        }
        groups_.push_back(false);
        return true;
    }
    Out += starred ? "{\\*" : "{";
    groups_.push_back(true);
    return false;
}

// Splits the instruction's tokens into words: text, its RTF, and whether it was quoted.
class TArgReader : public TRtfGroupParser {
public:
    TArgReader() { KeepStarred = true; }
    // Stops the reading once the first word is complete (for the field's type alone).
    bool FirstWordOnly = false;
    struct EEnough {};
    struct TWord {
        std::string Text, Rtf;
        bool Switch = false;  // Text holds the letter
    };
    std::vector<TWord> Words;
    std::string CharFormat;
    std::string FormField;
    bool HasForm = false;

    bool OnDestination(TRtfTokenizer& t, bool) override {
        if (t.Token().Kind == TRtfTokenKind::Control && t.IsControl("formfield")) {
            FormField = ReadGroupCopy(t).Text();
            HasForm = true;
            groups_.push_back(false);
            return true;
        }
        Rtf("{");
        groups_.push_back(true);
        return false;
    }
    void OnGroupEnd(TRtfTokenizer&) override {
        if (groups_.empty()) return;
        if (groups_.back()) Rtf("}");
        groups_.pop_back();
    }
    bool OnControl(TRtfTokenizer& t) override {
        Rtf(t.Text());
        return true;
    }
    void OnToken(TRtfTokenizer& t) override { Rtf(t.Text()); }
    void OnText(TRtfTokenizer& t) override {
        const char c = t.Token().Char();
        const auto u = static_cast<unsigned char>(c);
        if (switchPending_) {
            switchPending_ = false;
            TWord w;
            w.Switch = true;
            w.Text = std::string(1, c);
            Words.push_back(w);
            return;
        }
        if (inQuote_) {
            if (isQuote(u)) {
                EndWord(true);
                inQuote_ = false;
            } else {
                Append(c);
            }
            return;
        }
        if (c == ' ') {
            EndWord(false);
        } else if (isQuote(u)) {
            EndWord(false);
            inQuote_ = true;
            started_ = true;
        } else if (c == '\\') {
            EndWord(false);
            switchPending_ = true;
        } else {
            Append(c);
        }
    }
    void Done() { EndWord(false); }

private:
    void Rtf(std::string_view text) {
        if (!started_ && Words.empty())
            CharFormat += text;
        else
            current_.Rtf += text;
    }
    void Append(char c) {
        started_ = true;
        current_.Text += c;
        if (c == '\\' || c == '{' || c == '}') current_.Rtf += '\\';
        current_.Rtf += c;
    }
    void EndWord(bool quoted) {
        if (started_ && (quoted || !current_.Text.empty())) Words.push_back(current_);
        current_ = TWord{};
        started_ = false;
        if (FirstWordOnly && !Words.empty()) throw EEnough{};
    }
    TWord current_;
    bool inQuote_ = false, started_ = false, switchPending_ = false;
    std::vector<bool> groups_;
};

class TFormFieldParser : public TRtfGroupParser {
public:
    explicit TFormFieldParser(TFormFieldReader& r) : r_(r) {}
    bool OnControl(TRtfTokenizer& t) override {
        if (t.IsControl("fftype"))
            r_.Type = t.Param(0);
        else if (t.IsControl("ffres") || t.IsControl("ffdefres"))
            r_.Checked = r_.Checked || t.Param(0) == 1;
        return true;
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if (t.Token().Kind != TRtfTokenKind::Control) return false;
        if (t.IsControl("ffname"))
            r_.Name = ReadGroupText(t);
        else if (t.IsControl("ffdeftext"))
            r_.Default = ReadGroupText(t);
        else if (starred)
            SkipGroup(t);  // help and status texts, list entries
        else
            return false;  // a plain group, as Word wraps the whole form field in one
        return true;
    }
    void OnText(TRtfTokenizer&) override {}

private:
    TFormFieldReader& r_;
};

// Reads a document, computing every field, and writes it back.
class TFieldDocReader : public TRtfFileParser {
public:
    explicit TFieldDocReader(TTvFieldComputer& c) : c_(c) {
        KeepStarred = true;
        KeepHeaderGroups = true;
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if (HandleHeaderDestination(t, starred)) {
            groups_.push_back(false);
            return true;
        }
        if (t.Token().Kind == TRtfTokenKind::Control && t.IsControl("field")) {
            TRtfFieldParser field;
            field.Init();
            field.Parse(t);
            c_.ComputeField(field, 1, true, this);
            Body += "{\\field{\\*\\fldinst " + field.Instruction.Text() + "}{\\fldrslt " +
                    field.Result.Text() + "}";
            groups_.push_back(true);
            return true;
        }
        Body += starred ? "{\\*" : "{";
        groups_.push_back(true);
        return false;
    }
    bool OnControl(TRtfTokenizer& t) override {
        if (HandleHeaderWord(t)) return true;
        OnToken(t);
        return true;
    }
    void OnGroupEnd(TRtfTokenizer&) override {
        if (groups_.empty()) return;
        if (groups_.back()) Body += '}';
        groups_.pop_back();
    }
    void OnText(TRtfTokenizer& t) override {
        const char c = t.Token().Char();
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '{' || c == '}') {
            Body += '\\';
            Body += c;
        } else if (u >= 0x80 || u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\'%02x", u);
            Body += buf;
        } else {
            Body += c;
        }
    }
    void OnToken(TRtfTokenizer& t) override {
        Body += t.Text();
        if (t.Kind() == TRtfTokenKind::Bin) Body += t.Token().Bin.Bytes();
    }
    void OnUserProps(TUserPropsParser& props) override {
        if (!props.IncludeFile.empty()) c_.IncludeFileName = props.IncludeFile;
    }
    void CloseGroups() {
        for (; !groups_.empty(); groups_.pop_back())
            if (groups_.back()) Body += '}';
    }
    std::string Body;

private:
    TTvFieldComputer& c_;
    std::vector<bool> groups_;
};

}  // namespace

// ---- arguments ---------------------------------------------------------------------------------

void TFormFieldReader::Read(std::string_view rtf) {
    TRtfTextView s(rtf);
    TFormFieldParser p(*this);
    p.Init();
    p.ParseStream(s);
}

std::string TFieldArgs::Type() const { return Args.empty() ? std::string() : upper(Args[0]); }

bool TFieldArgs::Has(char letter) const {
    for (const auto& [l, v] : Switches)
        if (l == letter) return true;
    return false;
}

std::string TFieldArgs::Switch(char letter) const {
    for (const auto& [l, v] : Switches)
        if (l == letter) return v;
    return {};
}

std::vector<std::string> TFieldArgs::Formats() const {
    std::vector<std::string> f;
    for (const auto& [l, v] : Switches)
        if (l == '*') f.push_back(upper(v));
    return f;
}

std::string FieldTypeOf(std::string_view instruction) {
    TRtfTextView s(instruction);
    TArgReader reader;
    reader.Init();
    reader.FirstWordOnly = true;
    try {
        reader.ParseStream(s);
        reader.Done();
    } catch (const TArgReader::EEnough&) {}
    return reader.Words.empty() || reader.Words[0].Switch ? std::string()
                                                          : upper(reader.Words[0].Text);
}

TFieldArgs FieldAnalyzer(std::string_view instruction, TPropertyBag* host) {
    TRtfTextView s(instruction);
    TArgReader reader;
    reader.Init();
    reader.ParseStream(s);
    reader.Done();
    TFieldArgs a;
    a.CharFormat = reader.CharFormat;
    if (reader.HasForm) {
        a.HasForm = true;
        a.Form.Read(reader.FormField);
    }
    for (size_t i = 0; i < reader.Words.size(); ++i) {
        const auto& w = reader.Words[i];
        if (w.Switch) {
            std::string value;
            if (i + 1 < reader.Words.size() && !reader.Words[i + 1].Switch)
                value = reader.Words[++i].Text;
            a.Switches.emplace_back(w.Text[0], value);
            continue;
        }
        std::string text = w.Text, rtf = w.Rtf;
        if (host && !text.empty() && text[0] == '@') {
            text = host->Get(text.substr(1)).value_or("");
            rtf = RtfEscapeText(text);
        }
        a.Args.push_back(text);
        a.ArgsRtf.push_back(rtf);
    }
    return a;
}

// ---- the computer --------------------------------------------------------------------------------

TTvFieldComputer::TTvFieldComputer() : Now(systemNow) {}
TTvFieldComputer::~TTvFieldComputer() = default;

std::string TTvFieldComputer::FieldValue(std::string_view name) {
    if (!HostData) return {};
    return HostData->Get(name).value_or("");
}

std::filesystem::path TTvFieldComputer::FindFile(std::string_view rawName) {
    namespace fs = std::filesystem;
    const fs::path given(platform::cp1252ToUtf8(rawName));
    std::vector<fs::path> names{given};
    if (!given.has_extension()) {
        for (const char* ext : {".SP2", ".sp2", ".RTF", ".rtf"})
            names.push_back(fs::path(given.string() + ext));
    } else {
        // Names written on Windows ignore case; try the extension both ways.
        std::string ext = given.extension().string();
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::path lower = given, upperExt = given;
        lower.replace_extension(ext);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upperExt.replace_extension(ext);
        names.push_back(lower);
        names.push_back(upperExt);
    }
    // Anything but a folder counts as found: the reading then says what is wrong with a file
    // that is no regular one (a FIFO, a device), instead of calling it missing.
    const auto present = [](const fs::path& p) {
        std::error_code ec;
        return fs::exists(p, ec) && !fs::is_directory(p, ec);
    };
    for (const fs::path& n : names) {
        if (present(n)) return n;
        if (OnFindFile) {
            const fs::path found = OnFindFile(platform::utf8ToCp1252(n.string()));
            if (!found.empty() && present(found)) return found;
        }
        if (!DocumentName.empty()) {
            const fs::path inDoc = DocumentName.parent_path() / n;
            if (present(inDoc)) return inDoc;
        }
    }
    return given;
}

std::string TTvFieldComputer::LoadDocumentBytes(const std::filesystem::path& path) {
    std::string bytes = readFile(path);
    if (extensionOf(path) == ".TVNK") {
        bool valid = DocumentKey.size() == 42;
        for (char c : DocumentKey) valid = valid && std::isalpha(static_cast<unsigned char>(c));
        if (!valid)
            throw std::runtime_error(
                platform::utf8ToCp1252("Dokumentnøkkelen mangler eller er ugyldig"));
        bytes = archive::Rc4(DocumentKey, bytes);
    }
    return bytes;
}

std::string TTvFieldComputer::Resolve(std::string_view instruction, int depth,
                                      TRtfFileParser* document) {
    if (instruction.find("\\field") == std::string_view::npos) return std::string(instruction);
    TRtfTextView s(instruction);
    TRtfResolver resolver(*this, depth, document);
    resolver.Init();
    resolver.ParseStream(s);
    return resolver.Out;
}

bool TTvFieldComputer::ComputeField(TRtfFieldParser& field, int depth, bool topLevel,
                                    TRtfFileParser* document) {
    return Compute(field, nullptr, depth, topLevel, document);
}

void TTvFieldComputer::ComputeNestedField(TRtfFieldParser& field, int depth,
                                          TRtfFileParser* document) {
    const std::string& resolved = field.Instruction.Text();
    Compute(field, &resolved, depth, false, document);
}

bool TTvFieldComputer::Compute(TRtfFieldParser& field, const std::string* resolvedInstruction,
                               int depth, bool topLevel, TRtfFileParser* document) {
    const std::string oldResult = field.Result.Text();
    bool computed = false;
    try {
        const std::string resolved = resolvedInstruction
                                         ? *resolvedInstruction
                                         : Resolve(field.Instruction.Text(), depth, document);
        TFieldArgs a = FieldAnalyzer(resolved, HostData);
        const std::string type = a.Type();
        if (support::LogEnabled()) support::LogLine("ENTER COMPUTEFIELD " + type);
        // The database merge is not part of this program: its stored result stays.
        const auto computeTyped = [&] {
            if (type == "DATABASE") return;
            if (MetaOnly) throw ERTFBreak("Meta Only");
            std::optional<std::string> result =
                Result(a, type, oldResult, depth, topLevel, document);
            // The switches of PRIVATE are its commands' parameters (FMTS), not formats of its result.
            const bool formatted = type != "PRIVATE";
            if (result) {
                std::string r = *result;
                const bool dateType = type == "TIME" || type == "DATE" || type == "CREATEDATE" ||
                                      type == "SAVEDATE" || type == "PRINTDATE";
                const std::string dateFormat = a.Has('@') ? a.Switch('@') : DefaultDateFormat;
                if (formatted && !dateType && !r.empty() && !dateFormat.empty()) {
                    if (const auto dt = ParseDateTimeText(r))
                        r = RtfEscapeText(FormatDateTimeText(*dt, normaliseFormat(dateFormat)));
                }
                const std::string picture = a.Has('#') ? a.Switch('#') : DefaultNumberFormat;
                if (formatted && !picture.empty()) {
                    const auto n = ParseFieldNumber(r);
                    if (!n) {
                        result.reset();
                    } else {
                        const std::string d = a.Switch('d');
                        r = RtfEscapeText(FormatNumberPicture(*n, normaliseFormat(picture),
                                                              d.empty() ? ',' : d[0]));
                    }
                }
                if (result) {
                    for (const std::string& f : a.Formats()) {
                        if (f == "UPPER")
                            r = ApplyCaseSwitch(r, TCaseSwitch::Upper);
                        else if (f == "LOWER")
                            r = ApplyCaseSwitch(r, TCaseSwitch::Lower);
                        else if (f == "CAPS")
                            r = ApplyCaseSwitch(r, TCaseSwitch::Caps);
                        else if (f == "FIRSTCAP")
                            r = ApplyCaseSwitch(r, TCaseSwitch::FirstCap);
                    }
                    for (const std::string& f : a.Formats()) {
                        if (f == "CHARFORMAT")
                            r = a.CharFormat + r;
                        else if (f == "MERGEFORMAT")
                            r = leadingFormatting(oldResult) + r;
                    }
                    field.Result.Assign(BalanceBraces(r));
                    computed = true;
                }
            }
        };
        computeTyped();
    } catch (const ERTFBreak&) {
        throw;
    } catch (const EFillinCancelled&) {
        throw;
    } catch (const std::exception&) {
        field.Result.Assign(oldResult);  // a failing field keeps its old result
        computed = false;
    }
    if (support::LogEnabled()) support::LogLine("EXIT COMPUTEFIELD");
    return computed;
}

std::optional<std::string> TTvFieldComputer::Result(const TFieldArgs& a, const std::string& type,
                                                    const std::string& oldResult, int depth,
                                                    bool topLevel, TRtfFileParser* document) {
    auto arg = [&](size_t i) { return i < a.Args.size() ? a.Args[i] : std::string(); };
    auto argRtf = [&](size_t i) { return i < a.ArgsRtf.size() ? a.ArgsRtf[i] : std::string(); };
    auto dateText = [&](TDateTime when, const char* fallback) -> std::optional<std::string> {
        if (when < 0) return std::nullopt;
        std::string f = a.Has('@') ? a.Switch('@') : DefaultDateFormat;
        if (f.empty()) f = fallback;
        return RtfEscapeText(FormatDateTimeText(when, normaliseFormat(f)));
    };
    const TInfoGroupParser* info = document ? &document->Info : nullptr;

    if (type == "TIME") {
        std::string f = a.Has('@') ? a.Switch('@') : "hh:nn";
        return RtfEscapeText(FormatDateTimeText(Now(), normaliseFormat(f)));
    }
    if (type == "DATE") return dateText(Now(), "dd.mm.yyyy");
    if (type == "CREATEDATE") return dateText(info ? info->CreationTime : -1, "dd.mm.yyyy");
    if (type == "SAVEDATE") return dateText(info ? info->RevisionTime : -1, "dd.mm.yyyy");
    if (type == "PRINTDATE") return dateText(info ? info->PrintTime : -1, "dd.mm.yyyy");
    if (type == "IF" || type == "COMPARE") {
        const std::string left = ComparisonKey(arg(1)), op = arg(2), right = ComparisonKey(arg(3));
        bool truth = false;
        if (op == "=")
            truth = left == right;
        else if (op == "<")
            truth = left < right;
        else if (op == ">")
            truth = left > right;
        else if (op == "<=")
            truth = left <= right;
        else if (op == ">=")
            truth = left >= right;
        else if (op == "<>")
            truth = left != right;
        if (support::LogEnabled())
            support::LogLine(arg(1) + " " + op + " " + arg(3) + (truth ? " ja" : " nei"));
        if (type == "COMPARE") return std::string(truth ? "1" : "0");
        const size_t pick = truth ? 4 : 5;
        bool plain = a.Has('#') || a.Has('@');
        for (const std::string& f : a.Formats())
            plain = plain || f == "CHARFORMAT" || f == "MERGEFORMAT";
        const std::string r = plain ? RtfEscapeText(arg(pick)) : argRtf(pick);
        if (support::LogEnabled()) support::LogLine("IF-result: " + r);
        return r;
    }
    if (type == "QUOTE") {
        std::string r;
        for (size_t i = 1; i < a.Args.size(); ++i) {
            if (i > 1) r += ' ';
            const std::string& s = a.Args[i];
            long code = -1;
            if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
                const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), code);
                if (ec != std::errc() || end != s.data() + s.size()) code = -1;
            }
            if (code >= 0 && code < 256) {
                if (code < 32) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\'%02lx", code);
                    r += buf;
                } else {
                    r += RtfEscapeText(std::string(1, static_cast<char>(code)));
                }
            } else {
                r += a.ArgsRtf[i];
            }
        }
        return topLevel ? r : "\"" + r + "\"";
    }
    if (type == "INCLUDETEXT") return IncludeText(arg(1), depth, document);
    if (type == "INCLUDEPICTURE") {
        try {
            return IncludePicture(arg(1));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (type == "PRIVATE") return Private(a, depth, document);
    if (type == "PAGE") return a.CharFormat + "\\chpgn ";
    if (type == "SECTION") return a.CharFormat + "\\sectnum ";
    if (type == "NUMPAGES") return a.CharFormat + "\\numpages ";
    if (info) {
        if (type == "AUTHOR") return RtfEscapeText(info->Author);
        if (type == "COMMENTS") return RtfEscapeText(info->Comment);
        if (type == "KEYWORDS") return RtfEscapeText(info->Keywords);
        if (type == "SUBJECT") return RtfEscapeText(info->Subject);
        if (type == "TITLE") return RtfEscapeText(info->Title);
        if (type == "DOCPROPERTY") return RtfEscapeText(info->DocComment);
    }
    if (type == "FILLIN") return Fillin(a);
    if (type == "FORMTEXT" || type == "FORMCHECKBOX") {
        if (!a.HasForm || a.Form.Name.empty()) return std::nullopt;
        if (ShowNames) return RtfEscapeText(a.Form.Name);
        // What was typed into the form stays when no source knows the name.
        const std::string value = FieldValue(a.Form.Name);
        if (value.empty()) return std::nullopt;
        return RtfEscapeText(value);
    }
    if (type == "MERGEFIELD") {
        const std::string name = arg(1);
        if (ShowNames) return RtfEscapeText(name);
        std::string value = FieldValue(name);
        if (!value.empty() && value[0] == '@') value = FieldValue(value.substr(1));
        if (support::LogEnabled())
            support::LogLine(value.empty() ? "RTF MERGE INGEN " + name : name + "=" + value);
        if (value.rfind("\\rtf", 0) == 0) {
            size_t i = 4;
            if (i < value.size() && value[i] >= '0' && value[i] <= '3') ++i;
            if (i < value.size() && value[i] == ' ') ++i;
            return value.substr(i);
        }
        std::string safe;
        for (size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            const bool loneLf = c == '\n' && (i == 0 || value[i - 1] != '\r');
            // A backslash before CR or a lone LF makes a paragraph; braces must not open groups.
            if (c == '\\' || c == '\r' || loneLf || c == '{' || c == '}') safe += '\\';
            safe += c;
        }
        return safe;
    }
    if (type == "=") {
        std::string expr;
        for (size_t i = 1; i < a.Args.size(); ++i) expr += a.Args[i];
        // Only arithmetic and comparisons: a name (a bookmark, SUM(ABOVE)) needs a script engine.
        for (size_t i = 0; i < expr.size();) {
            if (!std::isalpha(static_cast<unsigned char>(expr[i]))) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < expr.size() && std::isalpha(static_cast<unsigned char>(expr[j]))) ++j;
            const std::string name = upper(expr.substr(i, j - i));
            if (name != "IF" && name != "MIN" && name != "MAX" && name != "POW" && name != "MINMAX")
                return std::nullopt;
            i = j;
        }
        try {
            const double v = EvaluateExpression(expr);
            if (!std::isfinite(v)) return std::nullopt;
            return text::FloatToGeneralStr(v);
        } catch (const std::exception&) {
            return std::
                nullopt;  // no script engine: what the evaluator cannot read keeps its result
        }
    }
    (void)oldResult;
    return std::nullopt;
}

std::optional<std::string> TTvFieldComputer::IncludeText(const std::string& rawName, int depth,
                                                         TRtfFileParser* document) {
    try {
        if (depth > MaxIncludeDepth) throw std::runtime_error("INCLUDETEXT nested too deeply");
        if (rawName.empty()) throw std::runtime_error("INCLUDETEXT without a file name");
        std::string name = rawName;
        if (!std::filesystem::path(platform::cp1252ToUtf8(name)).has_extension()) name += ".RTF";
        const std::filesystem::path path = FindFile(name);
        const std::string ext = extensionOf(path);
        if (ext == ".RTF" || ext == ".TVNK") {
            TRtfStringStream s(LoadDocumentBytes(path));
            TRtfFileParser local;  // without a document the tables have nowhere to go
            TRtfIncludeParser parser(document ? *document : local, TIncludeOptions{false, false});
            return "{" + parser.Include(s) + "}";
        }
        if (ext == ".TXT") {
            const std::string text = readFile(path);
            std::string out;
            for (size_t i = 0; i < text.size(); ++i) {
                const char c = text[i];
                if (c == '\r') {
                    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                    out += "\\line ";
                } else if (c == '\n') {
                    out += "\\line ";
                } else if (c == '\t') {
                    out += "\\tab ";
                } else if (c == '\\' || c == '{' || c == '}') {
                    out += '\\';
                    out += c;
                } else {
                    out += c;
                }
            }
            return out;
        }
        if (ext == ".JS") return std::nullopt;  // no script engine: the old result stays
        throw std::runtime_error("Ukjent filtype");
    } catch (const std::exception& e) {
        if (support::LogEnabled()) support::LogLine(std::string("RTF INCLUDETEXT ERR ") + e.what());
        return "ERROR!!! " + RtfEscapeText(e.what());
    }
}

std::string TTvFieldComputer::IncludePicture(const std::string& rawName) {
    const std::filesystem::path path = FindFile(rawName);
    if (!EmbedPictures) {
        std::string p = platform::utf8ToCp1252(path.string());
        std::string escaped;
        for (char c : p) {
            if (c == '\\')
                escaped += "\\\\\\\\";
            else if (c == '{' || c == '}') {
                escaped += '\\';
                escaped += c;
            } else
                escaped += c;
        }
        return "{\\literal\\field{\\*\\fldinst INCLUDEPICTURE \"" + escaped +
               "\" \\\\d }{\\fldrslt }}";
    }
    const std::string bytes = readFile(path);
    const std::string ext = extensionOf(path);
    std::string kind;
    if (ext == ".DIB")
        kind = "\\dibitmap0";
    else if (ext == ".BMP")
        kind = "\\wbitmap0";
    else if (ext == ".WMF")
        kind = "\\wmetafileext";
    else if (ext == ".EMF")
        kind = "\\emfblip";
    std::string out = "{\\pict" + kind + " ";
    out.reserve(out.size() + bytes.size() * 2 + 1);
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    out += '}';
    return out;
}

std::optional<std::string> TTvFieldComputer::Private(const TFieldArgs& a, int depth,
                                                     TRtfFileParser* document) {
    size_t i = 1;
    if (i < a.Args.size() && (upper(a.Args[i]) == "$$SC" || upper(a.Args[i]) == "TAVLO")) ++i;
    if (i >= a.Args.size()) return std::nullopt;
    const std::string cmd = upper(a.Args[i]);
    if (cmd == "FMTS") {
        if (a.Has('@')) DefaultDateFormat = a.Switch('@');
        if (a.Has('#')) DefaultNumberFormat = a.Switch('#');
        return std::string();
    }
    if (cmd == "REM") return std::string();
    if (cmd == "USEPAGESIZE") return std::string("\\uselogicalpagesize1 ");
    if (cmd == "SET") {
        if (!HostData) throw std::runtime_error("SetFData Error! IAPPInfo not assigned!");
        HostData->Set(i + 1 < a.Args.size() ? a.Args[i + 1] : "",
                      i + 2 < a.Args.size() ? a.Args[i + 2] : "");
        return std::string();
    }
    if (cmd == "INCLUDETEXT") {
        std::string r;
        for (size_t k = i + 1; k < a.Args.size(); ++k)
            r += IncludeText(a.Args[k], depth, document).value_or("");
        return r;
    }
    if (cmd == "INCLUDEPICTURE" && i + 1 < a.Args.size()) return IncludePicture(a.Args[i + 1]);
    // Database queries and scripts have no engine here: the stored result stays.
    return std::nullopt;
}

std::optional<std::string> TTvFieldComputer::Fillin(const TFieldArgs& a) {
    if (Collecting) {
        TFillinRec rec;
        rec.Prompt = a.Args.size() > 1 ? a.Args[1] : std::string();
        rec.Key = a.Switch('k');
        rec.Value =
            a.Has('d') ? a.Switch('d') : (rec.Key.empty() ? std::string() : FieldValue(rec.Key));
        const std::string lines = a.Switch('l');
        rec.Lines = std::max(1, text::StrToIntDef(lines, 1));
        rec.Wrap = a.Has('w');
        rec.NewParagraph = a.Has('n');
        rec.CheckBox = a.Has('x') || a.Has('y');
        rec.Checked = a.Has('y');
        Fillins.push_back(rec);
        return std::nullopt;
    }
    if (FillinCounter >= Fillins.size()) return std::nullopt;
    return Fillins[FillinCounter++].Value;
}

void TTvFieldComputer::FinishFillins() {
    for (TFillinRec& rec : Fillins) {
        if (rec.CheckBox && !rec.Checked) rec.Value.clear();
        if (!rec.Key.empty()) {
            if (!HostData) {
                rec.Value = "SetFData Error! IAPPInfo not assigned!";
                continue;
            }
            HostData->Set(rec.Key, rec.Value);
        }
        // The answer is typed text: its backslashes and braces must not become RTF syntax.
        std::string v;
        for (char c : rec.Value) {
            if (c == '\\' || c == '{' || c == '}' || (c == '\r' && rec.Key.empty())) v += '\\';
            v += c;
        }
        rec.Value = v;
        if (!rec.Value.empty() && rec.NewParagraph) rec.Value += "\\par ";
    }
}

std::string TTvFieldComputer::ReadOnce(TStream& stream) {
    auto reader = std::make_unique<TFieldDocReader>(*this);
    reader->Init();
    reader->ParseFile(stream);
    reader->CloseGroups();
    TMemoryStream body(reader->Body);
    TMemoryStream out;
    reader->WriteFile(body, out);
    last_ = std::move(reader);
    return out.Bytes();
}

std::string TTvFieldComputer::ReadStream(TStream& stream) {
    Fillins.clear();
    FillinCounter = 0;
    IncludeFileName.clear();
    Collecting = true;
    std::string first;
    try {
        first = ReadOnce(stream);
    } catch (...) {
        Collecting = false;
        throw;
    }
    Collecting = false;
    if (MetaOnly || (Fillins.empty() && IncludeFileName.empty())) return first;
    if (!Fillins.empty()) {
        const std::string title = last_ ? last_->Info.Title : std::string();
        if (!OnFillin || !OnFillin(title, Fillins)) throw EFillinCancelled();
        FinishFillins();
    }
    if (!IncludeFileName.empty()) {
        std::string name = IncludeFileName;
        if (!std::filesystem::path(platform::cp1252ToUtf8(name)).has_extension()) name += ".RTF";
        const std::filesystem::path include = FindFile(name);
        TRtfStringStream other(LoadDocumentBytes(include));
        return ReadOnce(other);
    }
    stream.Rewind();
    return ReadOnce(stream);
}

std::string TTvFieldComputer::ReadStreamWithData(TStream& stream, TPropertyBag* host) {
    TPropertyBag* saved = HostData;
    HostData = host;
    try {
        std::string r = ReadStream(stream);
        HostData = saved;
        return r;
    } catch (...) {
        HostData = saved;
        throw;
    }
}

std::string TTvFieldComputer::ReadDocument(const std::filesystem::path& fileName, bool metaOnly) {
    DocumentName = fileName;
    TRtfStringStream s(LoadDocumentBytes(fileName));
    const bool saved = MetaOnly;
    MetaOnly = metaOnly;
    try {
        std::string r = ReadStream(s);
        MetaOnly = saved;
        return r;
    } catch (...) {
        MetaOnly = saved;
        throw;
    }
}

// ---- inside the merge ------------------------------------------------------------------------

std::string TRtfExtWordFieldComputer::FieldValue(std::string_view name) {
    // LookupField ends with this computer's own lookup, so an empty answer is final.
    return Engine.LookupField(name);
}

TFieldOutcome TRtfExtWordFieldComputer::ComputeField(TRtfFieldParser& field, int depth) {
    const std::string type = FieldTypeOf(field.Instruction.Text());
    // Fill-ins are asked for when the merged document is printed.
    if (type == "FILLIN") return TFieldOutcome::KeepField;
    // A field this computer does not compute (a table of contents, a hyperlink, a drop-down)
    // stays a field with its stored result, so the word processor still has it.
    if (!TTvFieldComputer::ComputeField(field, depth, depth <= 1, Engine.DocumentTables()))
        return TFieldOutcome::KeepField;
    // A value such as the e-mail address "post@IF.no" must not run as a command.
    if (type == "MERGEFIELD" || type == "FORMTEXT" || type == "FORMCHECKBOX")
        return TFieldOutcome::Literal;
    return TFieldOutcome::Merge;
}

TMergeFieldComputerFactory WordFieldComputerFactory() {
    return [](TMergeFieldHost& engine) -> std::unique_ptr<TMergeFieldComputer> {
        return std::make_unique<TRtfExtWordFieldComputer>(engine);
    };
}

}  // namespace korvant::report
