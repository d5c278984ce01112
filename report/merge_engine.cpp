#include "report/merge_engine.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "controls/dates.h"
#include "controls/text_helpers.h"
#include "platform/cp1252.h"
#include "report/expression.h"
#include "report/field_computer.h"
#include "report/include_parser.h"
#include "report/merge_condition.h"
#include "report/merge_format.h"
#include "report/merge_state.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_readers.h"
#include "support/folders.h"
#include "support/log.h"

namespace korvant::report {

namespace {

constexpr std::size_t kPlaceholderSize = 216;
constexpr std::string_view kPlaceholderEnd = "\\dummy";

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

bool sameText(std::string_view a, std::string_view b) { return controls::SameTextCp1252(a, b); }

std::string pagePlaceholder() {
    std::string p = "\\page ";
    for (int i = 0; i < 102; ++i) p += "{}";
    p += kPlaceholderEnd;
    return p;
}

struct TCommand {
    const char* Name;
    int Kind;
    bool HasParams;
};

// The command table; names are matched case-sensitively.
constexpr TCommand kCommands[] = {
    {"FOR", 1, true},         {"IF", 2, true},        {"ELSE", 3, false},
    {"BEGIN", 4, false},      {"END", 5, false},      {"SKIP", 6, false},
    {"LINK", 7, true},        {"SET", 8, true},       {"INSERT", 9, true},
    {"FIRSTPAGE", 10, false}, {"ODDPAGE", 11, false}, {"INISECTIONS", 12, true},
    {"\\", 13, false},        {"ABORT", 14, true},    {"IGNORE", 15, true},
};

enum : int {
    cmFor = 1,
    cmIf,
    cmElse,
    cmBegin,
    cmEnd,
    cmSkip,
    cmLink,
    cmSet,
    cmInsert,
    cmFirstPage,
    cmOddPage,
    cmIniSections,
    cmComment,
    cmAbort,
    cmIgnore
};

bool hasParams(int kind) {
    for (const TCommand& c : kCommands)
        if (c.Kind == kind) return c.HasParams;
    return false;
}

bool needsNext(int kind) { return kind == cmFor || kind == cmIf || kind == cmSkip; }

}  // namespace

// ---- the run ---------------------------------------------------------------------------------

struct TMergeRun {
    class TGroup;
    class TBody;

    struct TChain {
        std::unique_ptr<TTextCharHandler> Top;
        TCharHandler* Cur = nullptr;
    };

    explicit TMergeRun(TRtfExtended& engine);
    ~TMergeRun();

    TRtfExtended& Engine;
    TFlowHandler Flow;
    TForDataList Loops;
    std::vector<std::pair<std::string, std::string>> Variables;  // SET
    std::vector<std::unique_ptr<TChain>> Chains;
    TMemoryStream Output;
    std::size_t SinceLineBreak = 0;
    std::unique_ptr<TIniFileData> IniData;
    std::unique_ptr<TGroup> Group;
    std::unique_ptr<TMergeFieldComputer> FieldComputer;
    std::array<std::unique_ptr<support::TLogFile>, 4>
        Logs;  // A tokens, B output, C words, D progress
    TMargins FirstTextMargins{};
    std::optional<char> Refeed;
    int IncludeDepth = 0;
    std::int64_t IncludeRuns = 0;
    int FieldDepth = 0;
    int Literal = 0;  // inside the result of a value field: its characters are only text
    controls::TPackedDate Today = 0;

    // Logging (only when switched on).
    void Log(int which, std::string_view text) {
        if (Logs[which]) Logs[which]->WriteLine(text);
    }
    // What the template's reading gives: group starts with their word, words, text, group ends.
    void LogRead(std::string_view text) {
        if (Logs[0]) Logs[0]->WriteText(text);
    }
    void LogReadGroup(bool starred) { LogRead(starred ? "{\\*" : "{"); }

    // Output.
    void WriteRaw(std::string_view text);
    void WriteOut(std::string_view text);
    void WritePiece(std::string_view piece, bool nonBreaking);
    void WritePlainChar(char c);

    // Characters.
    TChain& Chain() { return *Chains.back(); }
    void PushChain();
    void PopChain();
    void FeedChar(char c);
    void Settle(TChain& chain);
    void EmitTop(TChain& chain);
    void FinishChain(TChain& chain);

    // Tokens.
    bool Destination(TRtfTokenizer& t, bool starred, std::vector<bool>& groups);
    void GroupEnd(std::vector<bool>& groups);
    void Control(TRtfTokenizer& t);
    void Token(TRtfTokenizer& t);
    void Field(TRtfTokenizer& t);
    void ParseBody(const std::string& rtf);
    void PageBreak(const TRtfToken& tok);
    void Margin(const TRtfToken& tok, int which);

    // Commands.
    void AfterCommand();
    void Include(TStream& stream, std::string_view name, TForDataItem* loop);
    void OpenScope();
    void CloseScope();
    void Link(std::string_view name, TForDataItem* loop);
    void Insert(std::string_view name, TForDataItem* loop);
    void IniSections(std::string_view list);
    void Set(std::string_view param);
    TForDataItem& For(std::string_view param);
    std::string Lookup(std::string_view name);
    double Evaluate(std::string_view text);

    // After the merge.
    void Patch();
};

// Reads RTF into the run's handlers. The template is read as a whole file, whose header tables
// stay in the parser (`WithHeader`); included bodies and field results are read as plain groups.
template <class Base, bool WithHeader>
class TMergeReader : public Base {
public:
    explicit TMergeReader(TMergeRun& run) : run_(run) { this->KeepStarred = true; }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if constexpr (WithHeader) {
            if (this->HandleHeaderDestination(t, starred)) {
                groups_.push_back(false);
                return true;
            }
        }
        run_.LogReadGroup(starred);
        return run_.Destination(t, starred, groups_);
    }
    bool OnControl(TRtfTokenizer& t) override {
        if constexpr (WithHeader) {
            if (this->HandleHeaderWord(t)) return true;
        }
        run_.LogRead(t.Text());
        run_.Control(t);
        return true;
    }
    void OnGroupEnd(TRtfTokenizer&) override {
        if (!groups_.empty() && groups_.back()) run_.LogRead("}");
        run_.GroupEnd(groups_);
    }
    void OnText(TRtfTokenizer& t) override {
        run_.LogRead(std::string_view(&t.Token().Chars[0], 1));
        run_.FeedChar(t.Token().Char());
    }
    void OnToken(TRtfTokenizer& t) override { run_.Token(t); }
    // Groups a body left open are closed, so the output stays balanced.
    void CloseOpenGroups() {
        while (!groups_.empty()) run_.GroupEnd(groups_);
    }

private:
    TMergeRun& run_;
    std::vector<bool> groups_;
};

class TMergeRun::TGroup : public TMergeReader<TRtfFileParser, true> {
public:
    using TMergeReader::TMergeReader;
};

class TMergeRun::TBody : public TMergeReader<TRtfGroupParser, false> {
public:
    using TMergeReader::TMergeReader;
};

TMergeRun::TMergeRun(TRtfExtended& engine) : Engine(engine) {
    Today = controls::TodayPacked();
    if (engine.LogEnabled) {
        std::filesystem::path folder = support::ProgramLog().FileName().parent_path();
        const char* names[4] = {"rtflogA.txt", "rtflogB.txt", "rtflogC.txt", "rtflogD.txt"};
        for (int i = 0; i < 4; ++i)
            Logs[static_cast<size_t>(i)] =
                std::make_unique<support::TLogFile>(folder / names[i], true);
    }
    if (engine.FieldComputerFactory) FieldComputer = engine.FieldComputerFactory(engine);
    if (!engine.MergeIniFile.empty()) {
        try {
            IniData = std::make_unique<TIniFileData>(engine.MergeIniFile);
        } catch (const std::exception& e) {
            throw ERtfField(e.what());
        }
    }
    Group = std::make_unique<TGroup>(*this);
    Group->Init();
    TDocumentProperties doc;
    Flow.Documents.push_back(doc);
    PushChain();
}

TMergeRun::~TMergeRun() = default;

// ---- output ----------------------------------------------------------------------------------

void TMergeRun::WriteRaw(std::string_view text) {
    // The output only grows at its end; its position is set when the merge is done.
    Output.Bytes().append(text);
    if (Logs[1]) Logs[1]->WriteText(text);
    const size_t nl = text.rfind('\n');
    SinceLineBreak =
        nl == std::string_view::npos ? SinceLineBreak + text.size() : text.size() - nl - 1;
}

void TMergeRun::WriteOut(std::string_view text) {
    if (!text.empty() && text.front() == '{') {
        if (Flow.HoistNextGroup && Flow.HoistDepth < 0) {
            // The picture goes one group below the body level.
            Flow.HoistClosed = Flow.Depth;
            Flow.HoistDepth = Flow.Depth;
            WriteRaw(std::string(static_cast<size_t>(Flow.HoistClosed), '}'));
            Flow.HoistNextGroup = false;
        }
        ++Flow.Depth;
        WriteRaw(text);
    } else if (!text.empty() && text.front() == '}') {
        if (Flow.Depth > 0) --Flow.Depth;
        WriteRaw(text);
        if (Flow.HoistDepth >= 0 && Flow.Depth == Flow.HoistDepth) {
            WriteRaw(std::string(static_cast<size_t>(Flow.HoistClosed), '{'));
            Flow.HoistDepth = -1;
            Flow.HoistClosed = 0;
        }
    } else {
        WriteRaw(text);
    }
    if (SinceLineBreak > 80) WriteRaw("\r\n");
}

void TMergeRun::WritePiece(std::string_view piece, bool nonBreaking) {
    std::string rtf;
    rtf.reserve(piece.size() + 8);
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        switch (c) {
            case '\r': rtf += "\\line "; break;
            case '\n':
                if (i == 0 || piece[i - 1] != '\r') rtf += "\\line ";
                break;
            case '\\': rtf += "\\\\"; break;
            case '{': rtf += "\\{"; break;  // a value must not open or close groups
            case '}': rtf += "\\}"; break;
            case ' ': rtf += nonBreaking ? "\\~" : " "; break;
            case kEscEquals: rtf += '='; break;
            case kEscOpen: rtf += '('; break;
            case kEscClose: rtf += ')'; break;
            default: rtf += c; break;
        }
    }
    if (rtf.empty()) return;
    if (!Flow.TextWritten) FirstTextMargins = Flow.Documents.front().Margins;
    WriteOut(rtf);
    Flow.TextWritten = true;
    Flow.Current().HasText = true;
}

void TMergeRun::WritePlainChar(char c) {
    if (!Flow.TextWritten) FirstTextMargins = Flow.Documents.front().Margins;
    Flow.TextWritten = true;
    Flow.Current().HasText = true;
    std::string& out = Output.Bytes();
    switch (c) {
        case '\r':
        case '\n':
            out += "\\line ";
            SinceLineBreak += 6;
            break;
        case '\\':
            out += "\\\\";
            SinceLineBreak += 2;
            break;
        case '}':
            out += "\\}";
            SinceLineBreak += 2;
            break;
        case kEscEquals:
            out += '=';
            ++SinceLineBreak;
            break;
        case kEscOpen:
            out += '(';
            ++SinceLineBreak;
            break;
        case kEscClose:
            out += ')';
            ++SinceLineBreak;
            break;
        default:
            out += c;
            ++SinceLineBreak;
            break;
    }
    if (SinceLineBreak > 80) {
        out += "\r\n";
        SinceLineBreak = 0;
    }
}

// ---- characters ------------------------------------------------------------------------------

void TMergeRun::PushChain() {
    auto chain = std::make_unique<TChain>();
    chain->Top = std::make_unique<TTextCharHandler>(*this);
    chain->Cur = chain->Top.get();
    Chains.push_back(std::move(chain));
}

void TMergeRun::PopChain() {
    if (Chains.size() <= 1) throw ERtfExtendedCmd("Command Syntax Error");
    FinishChain(Chain());
    Chains.pop_back();
}

void TMergeRun::FeedChar(char c) {
    TChain& chain = Chain();
    if (Literal > 0 && !Flow.RawMode) {
        if (chain.Cur != chain.Top.get()) {
            // Part of a field name or a parameter, escaped like a merge field's value; a command
            // waiting for the next one discards text.
            if (dynamic_cast<TMergeCharHandler*>(chain.Cur) ||
                dynamic_cast<TParamCharHandler*>(chain.Cur))
                chain.Cur->Buffer += EscapeCommandChars(std::string_view(&c, 1));
            return;
        }
        if (c == '{' || c == '@') {
            if (!Flow.Active()) return;
            TTextCharHandler& top = *chain.Top;
            Flow.DropNextBreak = false;
            Flow.DropSpaces = false;
            Flow.LineHasText = true;
            top.Buffer += c;
            EmitTop(chain);
            return;
        }
    }
    // Plain text outside fields and commands: the text handler's rules without the handler.
    if (chain.Cur == chain.Top.get() && c != '{' && c != '@' && !Flow.RawMode && !Logs[1]) {
        if ((c == ' ' && Flow.DropSpaces) || ((c == '\r' || c == '\n') && Flow.DropNextBreak))
            return;
        if (!Flow.Active()) return;
        Flow.DropNextBreak = false;
        Flow.DropSpaces = false;
        Flow.LineHasText = true;
        WritePlainChar(c);
        return;
    }
    for (;;) {
        chain.Cur->Feed(c);
        Settle(chain);
        if (!Refeed) break;
        c = *Refeed;
        Refeed.reset();
    }
}

void TMergeRun::Settle(TChain& chain) {
    while (chain.Cur->Finished && chain.Cur->Parent) {
        TCharHandler* parent = chain.Cur->Parent;
        chain.Cur = parent;
        parent->ChildDone();
    }
    if (chain.Top->Finished) EmitTop(chain);
}

void TMergeRun::EmitTop(TChain& chain) {
    TTextCharHandler& top = *chain.Top;
    if (Flow.Active()) WritePiece(top.Buffer, top.NonBreaking);
    top.Buffer.clear();
    top.NonBreaking = false;
    top.Finished = false;
}

void TMergeRun::FinishChain(TChain& chain) {
    // What is still open at the end of a text: a parameter list without its ")", a field
    // without its "}", or a command still waiting for the next one.
    for (TCharHandler* h = chain.Top->Child.get(); h; h = h->Child.get()) {
        if (dynamic_cast<TParamCharHandler*>(h))
            throw ERtfCmdParam("Missing parantees in statement parameter list");
        if (dynamic_cast<TMergeCharHandler*>(h)) throw ERtfExtendedCmd("Command Syntax Error");
        if (auto* cmd = dynamic_cast<TCmdCharHandler*>(h); cmd && cmd->Kind == 0) {
            // "@" and a start of a command name at the very end: plain text.
            chain.Top->Buffer += "@" + cmd->Name;
        }
    }
    chain.Top->Child.reset();
    chain.Cur = chain.Top.get();
    if (!chain.Top->Buffer.empty()) EmitTop(chain);
}

// ---- tokens ----------------------------------------------------------------------------------

bool TMergeRun::Destination(TRtfTokenizer& t, bool starred, std::vector<bool>& groups) {
    const TRtfToken& tok = t.Token();
    groups.push_back(true);
    if (tok.Kind == TRtfTokenKind::Control && tok.IsControl("field")) {
        WriteOut(starred ? "{\\*" : "{");
        Field(t);
        return true;
    }
    if (tok.Kind == TRtfTokenKind::Control && tok.IsControl("pict")) Flow.HoistNextGroup = true;
    WriteOut(starred ? "{\\*" : "{");
    return false;
}

void TMergeRun::GroupEnd(std::vector<bool>& groups) {
    if (groups.empty()) return;
    const bool written = groups.back();
    groups.pop_back();
    if (written) WriteOut("}");
}

void TMergeRun::Token(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    if (tok.Kind == TRtfTokenKind::Bin) {
        // No line break may come between "\binN " and its data: it would be read as data.
        std::string bin(tok.Text());
        bin += tok.Bin.Bytes();
        WriteRaw(bin);
        if (SinceLineBreak > 80) WriteRaw("\r\n");
        return;
    }
    WriteOut(tok.Text());
}

void TMergeRun::PageBreak(const TRtfToken&) {
    TPageBreakProperties pb;
    pb.Position = Output.Size();
    pb.Depth = Flow.Depth;
    pb.Margins = Flow.Current().Margins;
    pb.Landscape = Flow.Current().Landscape;
    Flow.PageBreaks.push_back(pb);
    WriteOut(pagePlaceholder());
}

void TMergeRun::Margin(const TRtfToken& tok, int which) {
    std::int32_t value = tok.ParamOr(0);
    if (value < 0) value = 0;
    if (value > 99999) value = 99999;
    Flow.Current().Margins[static_cast<size_t>(which)] = value;
    if (!Flow.TextWritten) Flow.Documents.front().Margins[static_cast<size_t>(which)] = value;
    if (Flow.AtDocumentLevel()) {
        // The word and its five reserved digits in one piece: no line break may come between.
        char buf[48];
        const int wordLen = std::snprintf(buf, sizeof buf, "\\%.*s",
                                          static_cast<int>(tok.Name().size()), tok.Name().data());
        Flow.Documents.front().MarginPositions[static_cast<size_t>(which)] =
            Output.Size() + static_cast<std::uint64_t>(wordLen);
        std::snprintf(buf + wordLen, sizeof buf - static_cast<size_t>(wordLen), "%05d ", value);
        WriteOut(buf);
    }
}

void TMergeRun::Control(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    if (Logs[2]) Logs[2]->WriteLine(tok.Text());
    if (tok.Kind != TRtfTokenKind::Control) {
        Token(t);
        return;
    }
    const bool active = Flow.Active();
    const bool isPar = tok.IsControl("par"), isLine = tok.IsControl("line");
    const bool isPage = tok.IsControl("page");
    if (isPar || isLine || isPage || tok.IsControl("row") || tok.IsControl("cell")) {
        const bool drop = !active || (Flow.DropNextBreak && (isPar || isLine));
        if (active && Flow.DropNextBreak) Flow.DropNextBreak = false;
        Flow.LineHasText = false;
        if (drop) return;
        if (isPage)
            PageBreak(tok);
        else
            WriteOut(tok.Text());
        return;
    }
    if (tok.IsControl("tab")) {
        if (active) WriteOut(tok.Text());
        return;
    }
    if (tok.IsControl("pgnstarts") || tok.IsControl("pgnrestart")) {
        const std::string closers(static_cast<size_t>(Flow.Depth), '}');
        const std::string openers(static_cast<size_t>(Flow.Depth), '{');
        WriteRaw(closers);
        WriteRaw(tok.Text());
        WriteRaw(openers);
        if (SinceLineBreak > 80) WriteRaw("\r\n");
        return;
    }
    if (tok.IsControl("landscape") || tok.IsControl("lndscpsxn")) {
        Flow.Current().Landscape = true;
        if (Flow.AtDocumentLevel()) WriteOut(tok.Text());
        return;
    }
    if (tok.IsControl("sectd") && !Flow.SectdSeen) {
        Flow.SectdSeen = true;
        const TPrintOptions& po = Engine.PrintOptions;
        if (po.FirstPageBin != 0 || po.OtherPagesBin != 0) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "\\sectd\\binfsxn%d\\binsxn%d ", po.FirstPageBin,
                          po.OtherPagesBin);
            WriteOut(buf);
        } else {
            WriteOut(tok.Text());
        }
        return;
    }
    if (tok.IsControl("binfsxn") || tok.IsControl("binsxn")) return;
    for (std::string_view w :
         {"header", "footer", "headerr", "footerr", "headerl", "footerl", "headerf", "footerf"})
        if (tok.IsControl(w)) {
            Flow.Current().HasHeaderOrFooter = true;
            WriteOut(tok.Text());
            return;
        }
    if (tok.IsControl("margl")) return Margin(tok, kMargL);
    if (tok.IsControl("margr")) return Margin(tok, kMargR);
    if (tok.IsControl("margt")) return Margin(tok, kMargT);
    if (tok.IsControl("margb")) return Margin(tok, kMargB);
    WriteOut(tok.Text());
}

void TMergeRun::Field(TRtfTokenizer& t) {
    TRtfFieldParser field;
    field.Init();
    field.Parse(t);
    if (FieldDepth >= TRtfExtended::MaxFieldDepth) throw ERtfField("Fields nested too deeply");
    ++FieldDepth;
    struct TDepthGuard {
        int& d;
        ~TDepthGuard() { --d; }
    } guard{FieldDepth};
    const TFieldOutcome outcome =
        FieldComputer ? FieldComputer->ComputeField(field, FieldDepth) : TFieldOutcome::Merge;
    if (outcome == TFieldOutcome::Literal) {
        ++Literal;
        struct TLiteralGuard {
            int& l;
            ~TLiteralGuard() { --l; }
        } literal{Literal};
        ParseBody(field.Result.Text());
    } else if (outcome == TFieldOutcome::KeepField && Flow.Active()) {
        // The printer computes it: the instruction stays, the result is merged. In skipped text
        // it goes, so that no fill-in is asked for that is not printed.
        WriteOut("\\field{\\*\\fldinst " + field.Instruction.Text() + "}");
        WriteOut("{\\fldrslt ");
        ParseBody(field.Result.Text());
        WriteOut("}");
    } else {
        ParseBody(field.Result.Text());
    }
}

void TMergeRun::ParseBody(const std::string& rtf) {
    TRtfStringStream s(rtf);
    TBody body(*this);
    body.Init();
    body.ParseStream(s);
    body.CloseOpenGroups();
}

// ---- commands --------------------------------------------------------------------------------

void TMergeRun::AfterCommand() {
    Flow.DropSpaces = true;
    if (!Flow.LineHasText) Flow.DropNextBreak = true;
}

std::string TMergeRun::Lookup(std::string_view name) { return Engine.LookupField(name); }

double TMergeRun::Evaluate(std::string_view text) {
    return EvaluateExpression(text, [this](std::string_view name) { return Lookup(name); });
}

TForDataItem& TMergeRun::For(std::string_view param) {
    const std::string text = UnescapeCommandChars(param);
    const size_t eq = text.find('=');
    if (eq == std::string::npos) throw ERtfForCmd("Syntax error in FOR-statement");
    const std::string name = trim(std::string_view(text).substr(0, eq));
    const std::string rest = text.substr(eq + 1);
    const size_t to = controls::UpperCaseCp1252(rest).find("TO");
    if (name.empty() || to == std::string::npos) throw ERtfForCmd("Syntax error in FOR-statement");
    const std::string from = trim(std::string_view(rest).substr(0, to));
    const std::string last = trim(std::string_view(rest).substr(to + 2));
    if (from.empty() || last.empty()) throw ERtfForCmd("Syntax error in FOR-statement");
    double a = 0, b = 0;
    try {
        a = Evaluate(from);
        b = Evaluate(last);
    } catch (const std::exception&) {
        throw ERtfForCmd("Syntax error in FOR-statement");
    }
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 2e9 || std::fabs(b) > 2e9)
        throw ERtfForCmd("Syntax error in FOR-statement");
    TForDataItem item{name, static_cast<std::int32_t>(std::lround(a)),
                      static_cast<std::int32_t>(std::lround(b))};
    if (static_cast<std::int64_t>(item.Last) - item.Value >= TRtfExtended::MaxForRuns)
        throw ERtfForCmd("Syntax error in FOR-statement");
    TForDataItem& pushed = Loops.Push(std::move(item));
    Flow.OpenLevel(false, IniData ? &IniData->Sections : nullptr);
    return pushed;
}

void TMergeRun::Set(std::string_view param) {
    const std::string text(param);
    const size_t eq = text.find('=');
    if (eq == std::string::npos) return;
    const std::string name = trim(UnescapeCommandChars(std::string_view(text).substr(0, eq)));
    const size_t eq2 = text.find('=', eq + 1);
    std::string value = trim(std::string_view(text).substr(
        eq + 1, eq2 == std::string::npos ? std::string::npos : eq2 - eq - 1));
    // Judged before the escapes are undone: a value's own "=" or "(" makes it text.
    bool arithmetic = !value.empty(), nonDigit = false;
    for (char c : value) {
        if (std::string_view(" &()*+,-./:=|").find(c) == std::string_view::npos &&
            !(c >= '0' && c <= '9'))
            arithmetic = false;
        if (!(c >= '0' && c <= '9')) nonDigit = true;
    }
    value = UnescapeCommandChars(value);
    if (arithmetic && nonDigit) {
        try {
            value = controls::FloatToTrimmedStr(Evaluate(value), 0, 6);
        } catch (const EExpression&) {
            // Not arithmetic after all (a date, say): kept as written.
        }
    }
    for (auto& [n, v] : Variables)
        if (sameText(n, name)) {
            v = value;
            return;
        }
    Variables.emplace_back(name, value);
}

void TMergeRun::OpenScope() {
    TDocumentProperties scope;
    scope.Margins = Flow.Current().Margins;
    scope.Landscape = Flow.Current().Landscape;
    scope.Depth = Flow.Depth;
    scope.PageBreak = Flow.PageBreaks.empty() ? -1 : static_cast<int>(Flow.PageBreaks.size()) - 1;
    Flow.Documents.push_back(scope);
    WriteOut("{");
}

void TMergeRun::CloseScope() {
    WriteOut("}");
    const TDocumentProperties scope = Flow.Documents.back();
    Flow.Documents.pop_back();
    if (scope.HasText) Flow.Current().HasText = true;
    if (scope.PageBreak >= 0) {
        TPageBreakProperties& pb = Flow.PageBreaks[static_cast<size_t>(scope.PageBreak)];
        pb.Margins = scope.Margins;
        pb.Landscape = scope.Landscape;
        pb.HasHeaderOrFooter = pb.HasHeaderOrFooter || scope.HasHeaderOrFooter;
    }
}

void TMergeRun::Include(TStream& stream, std::string_view name, TForDataItem* loop) {
    if (IncludeDepth >= TRtfExtended::MaxIncludeDepth)
        throw ERtfLink("LINK/INSERT nested too deeply in file " + std::string(name));
    ++IncludeDepth;
    struct TDepthGuard {
        int& d;
        ~TDepthGuard() { --d; }
    } guard{IncludeDepth};

    const int level = Flow.CurrentLevel();
    std::string body;
    try {
        TRtfIncludeParser parser(*Group, TIncludeOptions{true, true});
        body = parser.Include(stream);
    } catch (const EExtRtfException&) {
        throw;
    } catch (const std::exception&) {
        throw ERtfLink("Could not read rtf merge stream");
    }
    auto runOnce = [&] {
        if (++IncludeRuns > Engine.MaxIncludeRuns)
            throw ERtfLink("LINK/INSERT merged more than " + std::to_string(Engine.MaxIncludeRuns) +
                           " times");
        OpenScope();
        PushChain();
        Flow.OpenLevel(false, IniData ? &IniData->Sections : nullptr);
        try {
            ParseBody(body);
        } catch (const EExtRtfException&) {
            throw;
        } catch (const ERtfLevel&) {
            throw;
        } catch (const std::exception& e) {
            throw ERtfLink(std::string("Error while reading merge stream (") + e.what() + ")");
        }
        PopChain();
        if (Flow.CurrentLevel() <= level) throw ERtfLevel();
        if (auto saved = Flow.CloseLevel(); saved && IniData) IniData->Sections = std::move(*saved);
        CloseScope();
    };
    if (loop) {
        for (std::int64_t v = loop->Value; v <= loop->Last; ++v) {
            loop->Value = static_cast<std::int32_t>(v);
            runOnce();
        }
    } else {
        runOnce();
    }
    if (Flow.CurrentLevel() != level) throw ERtfLevel();
}

void TMergeRun::Link(std::string_view name, TForDataItem* loop) {
    const std::string file = trim(UnescapeCommandChars(name));
    Log(3, "Start LINK: " + file);
    std::unique_ptr<TStream> stream;
    try {
        stream = Engine.OpenSource(file);
    } catch (const std::exception& e) {
        throw ERtfLink(e.what());
    }
    try {
        Include(*stream, file, loop);
    } catch (const ERtfLevel& e) {
        throw ERtfLink(std::string(e.what()) + " in file " + file);
    }
    Log(3, "Slutt LINK: " + file);
}

void TMergeRun::Insert(std::string_view name, TForDataItem* loop) {
    if (!Engine.OnMergeRtfStream) throw ERtfLink("OnMergeRtfStream event not assigned");
    const std::string key = trim(UnescapeCommandChars(name));
    TMemoryStream stream;
    Engine.OnMergeRtfStream(key, stream);
    if (stream.Size() == 0) return;
    const std::string head = controls::UpperCaseCp1252(stream.Bytes().substr(0, 256));
    if (head.rfind("{\\RTF1", 0) == 0) {
        stream.Rewind();
        Include(stream, key, loop);
    } else {
        WritePiece(stream.Bytes(), false);
    }
}

void TMergeRun::IniSections(std::string_view list) {
    if (!IniData) throw ERtfField("Merge Inifile not loaded");
    const std::string text = UnescapeCommandChars(list);
    char sep = '\n';
    if (text.find(';') != std::string::npos)
        sep = ';';
    else if (text.find('\\') != std::string::npos)
        sep = '\\';
    std::vector<std::string> names;
    std::string current;
    for (char c : text) {
        if (c == sep || (sep == '\n' && c == '\r')) {
            names.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    names.push_back(trim(current));
    auto& sections = IniData->Sections;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        if (n == "*") {
            sections = IniData->AllSections();
            continue;
        }
        auto it = sections.begin();
        for (; it != sections.end(); ++it)
            if (sameText(*it, n)) break;
        if (it == sections.end()) {
            sections.push_back(n);
        } else {
            std::string found = *it;
            sections.erase(it);
            sections.insert(sections.begin(), found);
        }
    }
}

void TMergeRun::Patch() {
    std::string& bytes = Output.Bytes();
    const TDocumentProperties& doc = Flow.Documents.front();
    const TMargins margins = Flow.TextWritten ? FirstTextMargins : doc.Margins;
    for (size_t i = 0; i < 4; ++i) {
        if (!doc.MarginPositions[i]) continue;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%05d", margins[i]);
        bytes.replace(static_cast<size_t>(*doc.MarginPositions[i]), 5, digits);
    }
    // Section texts in order, then written from the last break back, so that a text too long
    // for its placeholder can be spliced in without moving the breaks before it.
    const TPrintOptions& po = Engine.PrintOptions;
    TMargins prevMargins = margins;
    bool prevLandscape = doc.Landscape;
    std::vector<std::string> texts(Flow.PageBreaks.size());
    for (size_t i = 0; i < Flow.PageBreaks.size(); ++i) {
        const TPageBreakProperties& pb = Flow.PageBreaks[i];
        std::string text;
        char buf[160];
        if (pb.NewSectionRestart) {
            text += "\\pgnstarts1";
            if (po.FirstPageBin != 0 || po.OtherPagesBin != 0) {
                std::snprintf(buf, sizeof buf, "\\binfsxn%d\\binsxn%d", po.FirstPageBin,
                              po.OtherPagesBin);
                text += buf;
            }
        }
        if (pb.OddPage && po.Duplex) text += "\\sbkodd";
        if (!Engine.SectionMarginsOff && pb.Margins != prevMargins) {
            std::snprintf(buf, sizeof buf, "\\marglsxn%d\\margrsxn%d\\margtsxn%d\\margbsxn%d",
                          pb.Margins[kMargL], pb.Margins[kMargR], pb.Margins[kMargT],
                          pb.Margins[kMargB]);
            text += buf;
        }
        if (text.empty() && !pb.HasHeaderOrFooter && pb.Landscape == prevLandscape) continue;
        std::string full =
            pb.NewSectionRestart ? "\\sect\\sectd\\sbkpage\\pgnrestart" : "\\sect\\sectd\\sbkpage";
        if (pb.Landscape) full += "\\lndscpsxn\\pgwsxn16840\\pghsxn11907";
        full += text;
        if (full.size() % 2 != 0) full += ' ';
        const std::string wrap(static_cast<size_t>(pb.Depth), '}');
        texts[i] = wrap + full + std::string(static_cast<size_t>(pb.Depth), '{');
        prevMargins = pb.Margins;
        prevLandscape = pb.Landscape;
    }
    for (size_t i = Flow.PageBreaks.size(); i-- > 0;) {
        const std::string& text = texts[i];
        if (text.empty()) continue;
        const size_t pos = static_cast<size_t>(Flow.PageBreaks[i].Position);
        // Written over the placeholder when it ends before "\dummy", so the rest stays whole empty
        // groups and that word ("\dum" cut in two would leave text behind).
        if (text.size() <= kPlaceholderSize - kPlaceholderEnd.size()) {
            bytes.replace(pos, text.size(), text);
        } else {
            // Spliced in whole; without wrapping groups a space ends its last control word.
            bytes.replace(pos, kPlaceholderSize, Flow.PageBreaks[i].Depth == 0 ? text + " " : text);
        }
    }
}

// ---- handlers --------------------------------------------------------------------------------

void TCharHandler::AttachChild(std::unique_ptr<TCharHandler> child) {
    child->Parent = this;
    Child = std::move(child);
    Run.Chain().Cur = Child.get();
    Child->Started();
}

bool TCharHandler::HandleChar(char c) {
    if (Run.Flow.RawMode) return false;
    if (c == '{') {
        AttachChild(std::make_unique<TMergeCharHandler>(Run));
        return true;
    }
    if (c == '@') {
        AttachChild(std::make_unique<TCmdCharHandler>(Run));
        return true;
    }
    return false;
}

void TCharHandler::AppendChar(char c) {
    if (!Consumed) Buffer += c;
}

void TCharHandler::ChildDone() {
    if (!Child) return;
    Buffer += Child->Buffer;
    NonBreaking = NonBreaking || Child->NonBreaking;
    Child.reset();
}

void TCharHandler::Feed(char c) {
    Consumed = HandleChar(c);
    AppendChar(c);
}

bool TTextCharHandler::HandleChar(char c) {
    if (TCharHandler::HandleChar(c)) return true;
    TFlowHandler& f = Run.Flow;
    if (c == ' ' && f.DropSpaces) return true;
    if ((c == '\r' || c == '\n') && f.DropNextBreak) return true;
    if (f.Active()) {
        f.DropNextBreak = false;
        f.DropSpaces = false;
        f.LineHasText = true;
    }
    return false;
}

void TTextCharHandler::AppendChar(char c) {
    TCharHandler::AppendChar(c);
    if (!Consumed) Finish();
}

void TTextCharHandler::ChildDone() {
    const bool hasText = Child && !Child->Buffer.empty();
    TCharHandler::ChildDone();
    if (!hasText) return;
    TFlowHandler& f = Run.Flow;
    if (f.Active()) {
        f.DropNextBreak = false;
        f.DropSpaces = false;
        f.LineHasText = true;
    }
    Finish();
}

bool TMergeCharHandler::HandleChar(char c) {
    if (TCharHandler::HandleChar(c)) return true;
    if (c != '}' || Run.Flow.RawMode) return false;
    const std::string text = UnescapeCommandChars(Buffer);
    const size_t open = text.find('[');
    const std::string name = trim(std::string_view(text).substr(0, open));
    std::string format;
    if (open != std::string::npos) {
        const size_t close = text.find(']', open + 1);
        format = trim(std::string_view(text).substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
    const std::string value = Run.Lookup(name);
    // Formatted first, then escaped, so that a case format cannot turn the escape bytes
    // (which are letters in Windows-1252) into other letters.
    const TFormattedValue formatted = FormatMergeValue(value, format, Run.Today);
    Buffer = EscapeCommandChars(formatted.Text);
    NonBreaking = formatted.NonBreaking;
    Finish();
    return true;
}

bool TParamCharHandler::HandleChar(char c) {
    if (TCharHandler::HandleChar(c)) return true;
    if (c == '@') throw ERtfField("Error in paramlist: " + Buffer);
    if (c == '(') {
        if (Depth++ == 0) return true;
        return false;
    }
    if (c == ')') {
        if (Depth == 0) throw ERtfCmdParam("Missing parantees in statement parameter list");
        if (--Depth == 0) {
            Finish();
            return true;
        }
        return false;
    }
    return false;
}

bool TCmdCharHandler::HandleChar(char c) {
    TFlowHandler& f = Run.Flow;
    if (Kind == cmComment) {
        if (c == '\\') {
            f.RawMode = false;
            if (auto saved = f.CloseLevel(); saved && Run.IniData) Run.IniData->Sections = *saved;
            Run.AfterCommand();
            Finish();
        }
        return true;
    }
    if (Kind == 0) {
        Name += c;
        bool prefix = false;
        for (const TCommand& cmd : kCommands) {
            const std::string_view n = cmd.Name;
            if (n == Name) {
                Kind = cmd.Kind;
                break;
            }
            if (n.substr(0, Name.size()) == Name) prefix = true;
        }
        if (Kind == 0 && !prefix) {
            // Not a command: "@" and the letters before this one are plain text; this character is
            // read again by the handler that continues.
            Buffer = "@" + Name.substr(0, Name.size() - 1);
            Run.Refeed = c;
            Finish();
            return true;
        }
        if (Kind == 0) return true;
        if (Kind == cmComment) {
            f.OpenLevel(true, Run.IniData ? &Run.IniData->Sections : nullptr);
            f.RawMode = true;
            return true;
        }
        if (hasParams(Kind)) {
            AttachChild(std::make_unique<TParamCharHandler>(Run));
            return true;
        }
        Execute();
        return true;
    }
    if (WaitingForNext) {
        TCharHandler::HandleChar(c);  // a following command (or a field, which is an error)
        return true;
    }
    return true;
}

void TCmdCharHandler::ChildDone() {
    if (auto* param = dynamic_cast<TParamCharHandler*>(Child.get()); param && !ParamDone) {
        Param = trim(param->Buffer);
        ParamDone = true;
        Child.reset();
        Execute();
        return;
    }
    auto* next = dynamic_cast<TCmdCharHandler*>(Child.get());
    if (!next || !WaitingForNext) throw ERtfExtendedCmd("Command Syntax Error");
    if (next->Kind == 0) {  // an "@" that was no command: text, which is discarded here
        Child.reset();
        return;
    }
    Combine(*next);
    Child.reset();
    if (Loop) {
        Run.Loops.Remove(Loop);
        Loop = nullptr;
    }
    Finish();
}

void TCmdCharHandler::Execute() {
    TFlowHandler& f = Run.Flow;
    const bool active = f.Active();
    const auto* sections = Run.IniData ? &Run.IniData->Sections : nullptr;
    // A LINK or INSERT that follows a FOR runs once per loop value.
    auto* owner = dynamic_cast<TCmdCharHandler*>(Parent);
    TForDataItem* loop = owner && owner->Kind == cmFor ? owner->Loop : nullptr;
    switch (Kind) {
        case cmFor: Loop = &Run.For(Param); break;
        case cmIf: {
            Run.Log(3, "-> (" + UnescapeCommandChars(Param) + ")");
            const bool result = EvaluateIfCondition(Param);
            f.OpenLevel(!result, sections);
            break;
        }
        case cmElse: f.ToggleSkip(); break;
        case cmBegin: break;
        case cmEnd: {
            if (f.CurrentLevel() == 0)
                throw ERtfExtendedCmd("To many @END-commands or missing @BEGIN-command");
            if (auto saved = f.CloseLevel(); saved && Run.IniData)
                Run.IniData->Sections = std::move(*saved);
            break;
        }
        case cmSkip: f.OpenLevel(true, sections); break;
        case cmLink:
            if (active) Run.Link(Param, loop);
            break;
        case cmSet:
            if (active) Run.Set(Param);
            break;
        case cmInsert:
            if (active) Run.Insert(Param, loop);
            break;
        case cmFirstPage:
            if (active) {
                if (!f.PageBreaks.empty()) {
                    f.PageBreaks.back().NewSectionRestart = true;
                    f.PageBreaks.back().OddPage = true;
                }
                f.FirstPageUsed = true;
            }
            break;
        case cmOddPage:
            if (active && !f.PageBreaks.empty()) f.PageBreaks.back().OddPage = true;
            break;
        case cmIniSections:
            if (active) Run.IniSections(Param);
            break;
        case cmAbort:
            if (active) throw ERtfAbort(UnescapeCommandChars(Param));
            break;
        case cmIgnore: {
            const std::string v = trim(UnescapeCommandChars(Param));
            bool ignore = false;
            for (std::string_view yes : {"Ja", "Yes", "True", "1", "J", "Y"})
                ignore = ignore || sameText(v, yes);
            Run.Engine.StrictFields = !ignore;
            break;
        }
        default: throw ERtfExtendedCmd("Unknown command");
    }
    Run.AfterCommand();
    if (needsNext(Kind))
        WaitingForNext = true;
    else
        Finish();
}

void TCmdCharHandler::Combine(TCmdCharHandler& next) {
    TFlowHandler& f = Run.Flow;
    switch (next.Kind) {
        case cmBegin: return;  // the level stays open until its END
        case cmLink:
        case cmInsert:
            if (Kind == cmSkip)
                throw ERtfLink("Illigal combination of LINK command and other command");
            if (auto saved = f.CloseLevel(); saved && Run.IniData)
                Run.IniData->Sections = std::move(*saved);
            return;
        case cmIniSections:
            if (Kind != cmIf)
                throw ERtfField("Illigal combination of INISECTION command and other command");
            // The chosen sections stay in force after the level closes.
            f.CloseLevel();
            return;
        default: throw ERtfExtendedCmd("Illigal combination of commands");
    }
}

// ---- state -----------------------------------------------------------------------------------

void TForDataList::Remove(const TForDataItem* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (&*it == item) {
            items_.erase(it);
            return;
        }
}

TForDataItem* TForDataList::Find(std::string_view name) {
    for (auto& item : items_)
        if (sameText(item.Name, name)) return &item;
    return nullptr;
}

TFlowHandler::TFlowHandler() { Levels.push_back(TLevel{}); }

void TFlowHandler::OpenLevel(bool skip, const std::vector<std::string>* sections) {
    TLevel level;
    level.Skip = skip;
    if (sections) level.SavedSections = *sections;
    Levels.push_back(std::move(level));
    if (skip) ++skipping_;
}

std::optional<std::vector<std::string>> TFlowHandler::CloseLevel() {
    if (Levels.size() <= 1) throw ERtfLevel();
    TLevel level = std::move(Levels.back());
    Levels.pop_back();
    if (level.Skip) --skipping_;
    return std::move(level.SavedSections);
}

void TFlowHandler::ToggleSkip() {
    TLevel& level = Levels.back();
    level.Skip = !level.Skip;
    skipping_ += level.Skip ? 1 : -1;
}

TIniFileData::TIniFileData(const std::filesystem::path& fileName)
    : Ini(std::make_unique<support::TBrixIni>(fileName, false)) {
    Sections = AllSections();
}

std::vector<std::string> TIniFileData::AllSections() const {
    std::vector<std::string> names;
    for (const auto& s : Ini->File().Sections)
        if (!s.Name.empty()) names.push_back(s.Name);
    return names;
}

std::optional<std::string> TIniFileData::Value(std::string_view section, std::string_view key) {
    if (!Ini->SelectSection(section)) return std::nullopt;
    std::string value;
    if (!Ini->TryReadString(key, value)) return std::nullopt;
    return support::DecodeLineBreaks(value);
}

// ---- the engine ------------------------------------------------------------------------------

std::string MergeValueText(const TMergeValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    const double d = std::get<double>(value);
    if (!std::isfinite(d)) return {};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string text = buf;
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

TRtfExtended::TRtfExtended() : FieldComputerFactory(WordFieldComputerFactory()) {
    try {
        TemplateDir = support::DataDir();
    } catch (const std::exception&) {
        // No data directory yet: templates are then found as given.
    }
}

TRtfExtended::~TRtfExtended() = default;

TRtfFileParser* TRtfExtended::DocumentTables() { return Run_ ? Run_->Group.get() : nullptr; }

std::string TRtfExtended::LookupField(std::string_view rawName) {
    const std::string name = UnescapeCommandChars(rawName);
    if (Run_) {
        if (TForDataItem* loop = Run_->Loops.Find(name)) return std::to_string(loop->Value);
        for (const auto& [n, v] : Run_->Variables)
            if (sameText(n, name)) return v;
    }
    if (OnGetField) {
        if (auto v = OnGetField(name)) return MergeValueText(*v);
    }
    if (Run_ && Run_->IniData) {
        const size_t dot = name.find('.');
        if (dot != std::string::npos) {
            const std::string section = name.substr(0, dot);
            const size_t dot2 = name.find('.', dot + 1);
            const std::string key = name.substr(
                dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
            if (auto v = Run_->IniData->Value(section, key)) return *v;
        }
        const std::vector<std::string> sections = Run_->IniData->Sections;
        for (const std::string& s : sections)
            if (auto v = Run_->IniData->Value(s, name)) return *v;
    }
    for (const auto& [n, v] : Values)
        if (sameText(n, name)) return v;
    for (const std::string& line : ValueList) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos && sameText(std::string_view(line).substr(0, eq), name))
            return line.substr(eq + 1);
    }
    if (Run_ && Run_->FieldComputer) return Run_->FieldComputer->BaseFieldValue(name);
    return {};
}

void TRtfExtended::Convert(TStream& source, TStream& target) {
    LastTextWritten_ = false;
    LastFirstPageUsed_ = false;
    bool textWritten = false;
    try {
        Run_ = std::make_unique<TMergeRun>(*this);
        TMergeRun& run = *Run_;
        run.Log(3, "Convert - Start");
        source.Rewind();
        target.Clear();
        run.Group->ParseFile(source);
        run.FinishChain(run.Chain());
        while (run.Flow.Depth > 0) run.WriteOut("}");  // a template that left groups open
        textWritten = run.Flow.TextWritten;
        LastFirstPageUsed_ = run.Flow.FirstPageUsed;
        run.Patch();
        run.Output.SetPosition(run.Output.Size());
        if (textWritten) run.Group->WriteFile(run.Output, target);
        run.Log(3, "Rtf convert er ferdig behandlet");
    } catch (...) {
        textWritten = Run_ && Run_->Flow.TextWritten;
        if (!textWritten) target.Clear();
        Run_.reset();
        source.Rewind();
        target.Rewind();
        LastTextWritten_ = textWritten;
        throw;
    }
    LastTextWritten_ = textWritten;
    if (!textWritten) target.Clear();
    Run_.reset();
    source.Rewind();
    target.Rewind();
}

std::unique_ptr<TStream> TRtfExtended::OpenSource(std::string_view name) {
    return OpenSourcePath(std::filesystem::path(platform::cp1252ToUtf8(name)));
}

std::unique_ptr<TStream> TRtfExtended::OpenSourcePath(const std::filesystem::path& given) {
    namespace fs = std::filesystem;
    fs::path path = given;
    std::error_code ec;
    if (!fs::exists(given, ec)) {
        std::vector<fs::path> folders{TemplateDir};
        try {
            folders.push_back(support::DataDir());
            folders.push_back(support::ProgramFolder());
        } catch (const std::exception&) {}
        for (const fs::path& folder : folders) {
            if (folder.empty()) continue;
            if (fs::exists(folder / given, ec)) {
                path = folder / given;
                break;
            }
        }
    }
    for (int attempt = 0;; ++attempt) {
        try {
            return std::make_unique<TFileStream>(path, TFileStream::TMode::Read);
        } catch (const EStreamError&) {
            const int err = errno;
            const bool sharing = err == EBUSY || err == ETXTBSY || err == EAGAIN;
            if (!sharing || attempt >= 50) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void TRtfExtended::MergeToFile(const std::filesystem::path& templatePath,
                               const std::filesystem::path& outputPath) {
    TemplateDir = templatePath.parent_path();
    auto source = OpenSourcePath(templatePath);
    TFileStream output(outputPath, TFileStream::TMode::Create);
    TMemoryStream merged;
    Convert(*source, merged);
    merged.Rewind();
    output.CopyFrom(merged);
    output.Flush();
}

void TRtfExtended::BeginDocument(std::string_view jobTitle, const TPrintOptions& options) {
    if (!DocumentBuilderFactory) throw EExtRtfException("No document builder for printing");
    PrintOptions = options;
    Builder_ = DocumentBuilderFactory(options);
    Builder_->SetFieldEvents(OnGetField, OnMergeRtfStream);
    Builder_->BeginJob(jobTitle);
}

void TRtfExtended::EndDocument() {
    if (!Builder_) return;
    std::unique_ptr<TDocumentBuilder> builder = std::move(Builder_);
    builder->EndJob();
}

void TRtfExtended::PrintStream(std::string_view jobTitle, TStream& source,
                               const TPrintOptions& options) {
    const bool ownJob = !JobOpen();
    if (ownJob) BeginDocument(jobTitle, options);
    struct TJobGuard {
        TRtfExtended& e;
        bool own;
        ~TJobGuard() {
            if (own && e.Builder_) {
                try {
                    e.EndDocument();
                } catch (...) {}
            }
        }
    } guard{*this, ownJob};
    PrintOptions = options;
    TMemoryStream merged;
    Convert(source, merged);
    if (LastTextWritten_) {
        merged.Rewind();
        Builder_->AddDocument(merged, LastFirstPageUsed_, options.FirstPageBin,
                              options.OtherPagesBin);
    }
    if (ownJob) {
        guard.own = false;
        EndDocument();
    }
}

void TRtfExtended::PrintMerged(std::string_view jobTitle, const std::filesystem::path& templatePath,
                               const TPrintOptions& options) {
    TemplateDir = templatePath.parent_path();
    auto source = OpenSourcePath(templatePath);
    PrintStream(jobTitle, *source, options);
}

}  // namespace korvant::report
