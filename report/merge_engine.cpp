/*
 * Merges an RTF template into a finished document and saves or prints the result. Convert makes a
 * fresh TMergeRun and lets its TGroup reader go through the template; the readers hand groups,
 * control words and characters to the run, which decides from Flow and Destinations what is
 * written. A word field is computed first, then its result is read by a nested TBody into the same
 * character handlers. run_ is set only during a Convert, and LookupField and DocumentTables answer
 * differently without it. MergeToFile and PrintMerged set TemplateDir before opening the template;
 * PrintStream joins an open job or runs its own.
 */
#include "report/merge_engine.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "controls/dates.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/include_parser.h"
#include "report/merge_format.h"
#include "report/merge_state.h"
#include "report/merge_text.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_readers.h"
#include "support/folders.h"
#include "support/log.h"
#include "text/numbers.h"

namespace korvant::report {

// ---- reading the template ---------------------------------------------------------------

// Reads RTF into the run's handlers. The template is read as a whole file, whose header tables
// stay in the parser (`WithHeader`); included bodies and field results are read as plain groups.
template <class Base, bool WithHeader>
class TMergeReader : public Base {
public:
    explicit TMergeReader(TMergeRun& run) : run_(run) {
        this->KeepStarred = true;
        // The merged file is a document users open and edit: its styles and lists stay.
        if constexpr (WithHeader) this->KeepHeaderGroups = true;
    }
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        if constexpr (WithHeader) {
            this->AtTopLevel = groups_.empty();
            if (this->HandleHeaderDestination(t, starred)) {
                // The entry is pushed although nothing is written, so that the matching OnGroupEnd
                // pops this group and not the one around it.
                groups_.push_back(TMergeRun::kGroupNotWritten);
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
        // Logged before GroupEnd, which pops the entry whose flag is tested here.
        if (!groups_.empty() && (groups_.back() & TMergeRun::kGroupWritten)) run_.LogRead("}");
        run_.GroupEnd(groups_);
    }
    void OnText(TRtfTokenizer& t) override {
        run_.LogRead(std::string_view(&t.Token().Chars[0], 1));
        const TRtfToken& k = t.Token();
        TMergeChar c = MergeChar(k.Char());
        // Bytes of double-byte characters and stand-ins of Unicode ones are text, never syntax.
        if (k.DoubleByte)
            c += kDoubleByteMark;
        else if (k.Fallback)
            c += kValueMark;
        // FeedChar comes first, as it can end the dropping of spaces and breaks or start a field;
        // TakePlainRun then sees the new state and copies the following plain text only if that
        // state allows it.
        run_.FeedChar(c);
        run_.TakePlainRun(t);
    }
    void OnToken(TRtfTokenizer& t) override { run_.Token(t); }
    // Groups a body left open are closed, so the output stays balanced.
    void CloseOpenGroups() {
        while (!groups_.empty()) run_.GroupEnd(groups_);
    }

private:
    TMergeRun& run_;
    // The groups this reader has open, innermost last, each with the flags GroupEnd needs to undo
    // what the start of the group did.
    std::vector<std::uint8_t> groups_;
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
    // Read once, so that fields formatted before and after midnight in the same merge use the same
    // day.
    Today = controls::TodayPacked();
    if (engine.LogEnabled) {
        std::filesystem::path folder = support::ProgramLog().FileName().parent_path();
        const char* names[4] = {"rtflogA.txt", "rtflogB.txt", "rtflogC.txt", "rtflogD.txt"};
        for (int i = 0; i < 4; ++i)
            Logs[static_cast<size_t>(i)] =
                std::make_unique<support::TLogFile>(folder / names[i], true);
    }
    // Convert assigns run_ only after this constructor returns, so a factory that calls
    // LookupField here gets the answers given outside a merge, and DocumentTables gives it null.
    if (engine.FieldComputerFactory) FieldComputer = engine.FieldComputerFactory(engine);
    for (const auto& [name, value] : engine.Values) Values.Add(name, value);
    // Split at the first "=", so "a=b=c" gives the name "a" and the value "b=c"; a line without
    // "=" is passed over.
    for (const std::string& line : engine.ValueList)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            ValueList.Add(std::string_view(line).substr(0, eq), line.substr(eq + 1));
    if (!engine.MergeIniFile.empty()) {
        try {
            IniData = std::make_unique<TIniFileData>(engine.MergeIniFile);
        } catch (const std::exception& e) {
            // Turned into an error of the engine's own family. It carries no template place, since
            // Convert has not started reading the template yet.
            throw ERtfField(e.what());
        }
    }
    Group = std::make_unique<TGroup>(*this);
    Group->Init();
    TDocumentProperties doc;
    Flow.Documents.push_back(doc);
    // The bottom chain, for the template's own text. PopChain refuses to remove it, so there is a
    // chain to feed for the whole run.
    PushChain();
}

// Defined here because the unique_ptr to TGroup can only be destroyed where TGroup is a complete
// type.
TMergeRun::~TMergeRun() = default;

// ---- tokens ----------------------------------------------------------------------------------

namespace {

// Groups whose content is not the body's running text: a picture in them stays where it is.
bool IsDestinationGroup(const TRtfToken& tok, bool starred) {
    static constexpr std::string_view kWords[] = {
        "header",  "headerl",  "headerr",    "headerf", "footer",     "footerl", "footerr",
        "footerf", "footnote", "annotation", "shp",     "shpgrp",     "shpinst", "shprslt",
        "shptxt",  "sp",       "sn",         "sv",      "nonshppict", "object",  "objdata",
        "result",  "do",       "pict",       "txe",     "xe",         "tc"};
    // Tested before the token kind, so a starred group counts as a destination even when it does
    // not begin with a control word.
    if (starred) return true;
    if (tok.Kind != TRtfTokenKind::Control) return false;
    for (std::string_view w : kWords)
        if (tok.IsControl(w)) return true;
    return false;
}

}  // namespace

// Writes the opening brace of a group and records what GroupEnd must undo. The result is true for
// a word field, whose content Field has already taken from the tokenizer, and false when the
// caller still has the content to read.
bool TMergeRun::Destination(TRtfTokenizer& t, bool starred, std::vector<std::uint8_t>& groups) {
    const TRtfToken& tok = t.Token();
    const bool destination = IsDestinationGroup(tok, starred);
    groups.push_back(kGroupWritten | (destination ? kGroupDestination : 0));
    if (tok.Kind == TRtfTokenKind::Control && tok.IsControl("field")) {
        if (destination) ++Destinations;
        WriteOut(starred ? "{\\*" : "{");
        Field(t);
        return true;
    }
    // A picture of the running text goes one group below the body level; one inside a shape,
    // a header or another destination stays in it, or the document's structure would break.
    if (tok.Kind == TRtfTokenKind::Control && tok.IsControl("pict") && Destinations == 0)
        Flow.HoistNextGroup = true;
    // Counted only after the picture test above: "pict" is itself in the list of destinations, so
    // counting it earlier would make that test fail for every picture.
    if (destination) ++Destinations;
    WriteOut(starred ? "{\\*" : "{");
    return false;
}

// Undoes Destination by the flags of the innermost entry. It needs no token, so CloseOpenGroups
// can also use it for groups whose closing brace never came.
void TMergeRun::GroupEnd(std::vector<std::uint8_t>& groups) {
    if (groups.empty()) return;
    const std::uint8_t group = groups.back();
    groups.pop_back();
    if (group & kGroupDestination) --Destinations;
    if (group & kGroupWritten) WriteOut("}");
}

void TMergeRun::Token(TRtfTokenizer& t) {
    const TRtfToken& tok = t.Token();
    if (tok.Kind == TRtfTokenKind::Bin) {
        // No line break may come between "\binN " and its data: it would be read as data.
        std::string bin(tok.Text());
        bin += tok.Bin.Bytes();
        WriteRaw(bin);
        // The break waits until the binary data is complete. Between tokens RTF readers ignore it,
        // so it only keeps the lines of the output short.
        if (SinceLineBreak > 80) WriteRaw("\r\n");
        return;
    }
    WriteOut(tok.Text());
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
        // Only \par and \line can be dropped by DropNextBreak, but each of the five words uses the
        // flag up in active text. With the flag set, "\cell\par" writes both words: \cell clears
        // the flag, and \par then finds it off.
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
        // Moves the word out to the document level: at a depth of 2 the output gets "}}", the word
        // and "{{". As many groups are opened as were closed, so Flow.Depth is still right
        // afterwards.
        const std::string closers(static_cast<size_t>(Flow.Depth), '}');
        const std::string openers(static_cast<size_t>(Flow.Depth), '{');
        WriteRaw(closers);
        WriteRaw(tok.Text());
        WriteRaw(openers);
        if (SinceLineBreak > 80) WriteRaw("\r\n");
        return;
    }
    if (tok.IsControl("landscape") || tok.IsControl("lndscpsxn")) {
        // The orientation is noted wherever the word stands, but the word itself is written only
        // at document level.
        Flow.Current().Landscape = true;
        if (Flow.AtDocumentLevel()) WriteOut(tok.Text());
        return;
    }
    // Only the first \sectd carries the bins of the print options: bins 1 and 2 give
    // "\sectd\binfsxn1\binsxn2 ". Later ones fall through to the end of the method and are written
    // as they are.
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
    // The template's own bins are dropped in every section, also when the print options name none,
    // so the only bins written by this method come from PrintOptions.
    if (tok.IsControl("binfsxn") || tok.IsControl("binsxn")) return;
    static constexpr std::string_view kHeaderWords[] = {"header",  "footer",  "headerr", "footerr",
                                                        "headerl", "footerl", "headerf", "footerf"};
    for (std::string_view w : kHeaderWords)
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
    // Tested before counting up, so 64 nested fields pass and the 65th throws. A field inside a
    // result comes back here through ParseBody, and without the limit a result that keeps
    // producing fields would use up the stack.
    if (FieldDepth >= TRtfExtended::MaxFieldDepth) throw ERtfField("Fields nested too deeply");
    ++FieldDepth;
    struct TDepthGuard {
        int& d;
        ~TDepthGuard() { --d; }
    } guard{FieldDepth};
    // The computer gets the depth already counted up, so a field of the template itself has depth
    // 1. Without a computer the stored result is merged.
    const TFieldOutcome outcome =
        FieldComputer ? FieldComputer->ComputeField(field, FieldDepth) : TFieldOutcome::Merge;
    if (outcome == TFieldOutcome::Literal) {
        // A count and not a flag, since a literal result can hold a further field with a literal
        // result. While it is above zero, FeedChar takes "{" and "@" as text. The guard lowers it
        // also when ParseBody throws.
        ++Literal;
        struct TLiteralGuard {
            int& l;
            ~TLiteralGuard() { --l; }
        } literal{Literal};
        ParseBody(field.Result.Text());
    } else if (outcome == TFieldOutcome::KeepField && Flow.Active()) {
        // The printer or the word processor computes it: the field stays with its flags and
        // instruction, the result is merged. In skipped text it goes, so that no fill-in is
        // asked for that is not printed.
        std::string head = "\\field";
        if (field.FldEdit) head += "\\fldedit";
        if (field.FldLock) head += "\\fldlock";
        if (field.FldDirty) head += "\\flddirty";
        if (field.FldPriv) head += "\\fldpriv";
        // The instruction goes out as it is stored, without passing through the character
        // handlers; only the result below is merged.
        WriteOut(head + "{\\*\\fldinst " + field.Instruction.Text() + "}");
        WriteOut("{\\fldrslt ");
        ParseBody(field.Result.Text());
        WriteOut("}");
    } else {
        ParseBody(field.Result.Text());
    }
}

// Reads a piece of RTF into the chain already in use and does not push a new one. The text of a
// field result can therefore continue a merge field name or a parameter that was begun outside it.
void TMergeRun::ParseBody(const std::string& rtf) {
    TRtfTextView s(rtf);
    TBody body(*this);
    body.Init();
    TRtfTokenizer t(s);
    // Double-byte text as in the document, starting in the font of the text around it.
    t.SetDoubleByte(Group->DoubleByteSetup(), Reading ? Reading->CurrentFont() : -1);
    TRtfTokenizer* const outer = Reading;
    Reading = &t;
    // Puts the outer tokenizer back on every way out. It is declared after t and so destroyed
    // before it, which means Reading never points at a tokenizer that is already gone.
    struct TRestore {
        TRtfTokenizer*& r;
        TRtfTokenizer* saved;
        ~TRestore() { r = saved; }
    } restore{Reading, outer};
    body.Parse(t);
    body.CloseOpenGroups();
}

// ---- the engine ------------------------------------------------------------------------------

std::string MergeValueText(const TMergeValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return text::FloatToGeneralStr(std::get<double>(value));
}

TRtfExtended::TRtfExtended() : FieldComputerFactory(WordFieldComputerFactory()) {
    try {
        TemplateDir = support::DataDir();
    } catch (const std::exception&) {
        // No data directory yet: templates are then found as given.
    }
}

// Defined here because TMergeRun is an incomplete type in the header.
TRtfExtended::~TRtfExtended() = default;

TRtfFileParser* TRtfExtended::DocumentTables() { return run_ ? run_->Group.get() : nullptr; }

// The sources are asked in a fixed order and the first that knows the name wins: a loop value
// hides a variable of the same name, and both hide the host's value. An empty text from the host
// is an answer too; only an empty optional passes the question on.
std::string TRtfExtended::LookupField(std::string_view name) {
    if (run_) {
        if (TForDataItem* loop = run_->Loops.Find(name)) return std::to_string(loop->Value);
        if (const std::string* v = run_->Variables.Find(name)) return *v;
    }
    if (OnGetField) {
        if (auto v = OnGetField(name)) return MergeValueText(*v);
    }
    if (!run_) {
        // Outside a merge there is no index: the lists as they are.
        for (const auto& [n, v] : Values)
            if (SameName(n, name)) return v;
        for (const std::string& line : ValueList) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && SameName(std::string_view(line).substr(0, eq), name))
                return line.substr(eq + 1);
        }
        return {};
    }
    if (const TIniFileData* ini = run_->IniData.get()) {
        // With "a.b.c" the section is "a" and the key "b"; what follows the second dot is ignored.
        // If that finds nothing, the loop below tries the whole name as a key.
        const size_t dot = name.find('.');
        if (dot != std::string::npos) {
            const size_t dot2 = name.find('.', dot + 1);
            const std::string_view key = name.substr(
                dot + 1, dot2 == std::string::npos ? std::string::npos : dot2 - dot - 1);
            if (const std::string* v = ini->Value(name.substr(0, dot), key)) return *v;
        }
        // Searched in the order of the list, so when two sections have the key, the one listed
        // first decides.
        for (const std::string& s : ini->Sections)
            if (const std::string* v = ini->Value(s, name)) return *v;
    }
    if (const std::string* v = run_->Values.Find(name)) return *v;
    if (const std::string* v = run_->ValueList.Find(name)) return *v;
    if (run_->FieldComputer) return run_->FieldComputer->BaseFieldValue(name);
    return {};
}

void TRtfExtended::Convert(TStream& source, TStream& target) {
    // Reset first, so that a merge that fails does not leave the answers of the merge before it.
    lastTextWritten_ = false;
    lastFirstPageUsed_ = false;
    bool textWritten = false;
    try {
        run_ = std::make_unique<TMergeRun>(*this);
        TMergeRun& run = *run_;
        run.Log(3, "Convert - Start");
        // The merged document is about as large as its template.
        const auto size = static_cast<std::size_t>(source.Size());
        run.Output.Bytes().reserve(size + size / 16 + 4096);
        source.Rewind();
        target.Clear();
        {
            TRtfTokenizer t(source);
            run.Reading = &t;
            try {
                run.Group->ParseFile(t);
                // Inside the try block, so that a field or parameter list still open at the end of
                // the template also gets a place in its error.
                run.FinishChain(run.Chain());
            } catch (TPlacedError& e) {
                // A place that is already known is kept. The exception is caught by reference and
                // passed on with a bare throw, so the caller gets the same object, with its own
                // class and the place filled in.
                if (!e.Place.Known) e.Place = PlaceInTemplate(source, t.Offset());
                throw;
            }
        }
        while (run.Flow.Depth > 0) run.WriteOut("}");  // a template that left groups open
        textWritten = run.Flow.TextWritten;
        lastFirstPageUsed_ = run.Flow.FirstPageUsed;
        run.Patch();
        run.Output.SetPosition(run.Output.Size());
        // Also without text: a document (its tabs and paragraphs), never an empty file.
        run.Group->WriteFile(run.Output, target);
        run.Log(3, "Rtf convert er ferdig behandlet");
    } catch (...) {
        // run_ is null here when the TMergeRun constructor itself threw. The flag has to be read
        // before the reset below destroys the flow state.
        textWritten = run_ && run_->Flow.TextWritten;
        if (!textWritten) target.Clear();
        run_.reset();
        source.Rewind();
        target.Rewind();
        lastTextWritten_ = textWritten;
        throw;
    }
    lastTextWritten_ = textWritten;
    run_.reset();
    source.Rewind();
    target.Rewind();
}

// Counts lines and collects the text around the offset in one pass. For offset 100, Before holds
// bytes 60 to 99 and After bytes 100 to 129; if the last line break before it is byte 86, the line
// starts at 87 and the column is 100 - 87 + 1 = 14.
TTemplatePlace PlaceInTemplate(TStream& source, std::uint64_t offset) {
    TTemplatePlace place;
    place.Known = true;
    place.Offset = offset;
    place.Line = 1;
    // Read again from the start: an error is rare, and the template may be a file.
    constexpr std::uint64_t kBefore = 40, kAfter = 30;
    const std::uint64_t from = offset > kBefore ? offset - kBefore : 0;
    std::string before, after;
    std::uint64_t lineStart = 0, at = 0;
    char buf[64 * 1024];
    try {
        source.Rewind();
        while (at < offset + kAfter) {
            const std::size_t got = source.Read(buf, sizeof buf);
            if (got == 0) break;
            for (std::size_t i = 0; i < got && at < offset + kAfter; ++i, ++at) {
                if (at < offset && buf[i] == '\n') {
                    ++place.Line;
                    lineStart = at + 1;
                }
                if (at >= from) (at < offset ? before : after) += buf[i];
            }
        }
    } catch (const std::exception&) {
        // The place stays without its text.
    }
    place.Column = static_cast<int>(offset - lineStart + 1);
    // Compared as unsigned, since where char is signed the Windows-1252 letters above 127 would be
    // negative and become spaces too.
    for (std::string* text : {&before, &after})
        for (char& c : *text)
            if (static_cast<unsigned char>(c) < ' ') c = ' ';
    place.Before = (from > 0 ? "..." : "") + before;
    place.After = after + (after.size() == kAfter ? "..." : "");
    return place;
}

std::string PlaceText(const TTemplatePlace& place) {
    if (!place.Known) return {};
    return "linje " + std::to_string(place.Line) + ", kolonne " + std::to_string(place.Column) +
           " (byte " + std::to_string(place.Offset) + "): \xAB" + place.Before + "\xBB her \xAB" +
           place.After + "\xBB";
}

std::unique_ptr<TStream> TRtfExtended::OpenSource(std::string_view name) {
    return OpenSourcePath(std::filesystem::path(platform::cp1252ToUtf8(name)));
}

std::filesystem::path TRtfExtended::FindSource(const std::filesystem::path& given) const {
    namespace fs = std::filesystem;
    // With an error code exists does not throw, so a folder that cannot be examined counts as not
    // holding the file and the search goes on.
    std::error_code ec;
    if (fs::exists(given, ec)) return given;
    std::vector<fs::path> folders{TemplateDir};
    try {
        folders.push_back(support::DataDir());
        folders.push_back(support::ProgramFolder());
    } catch (const std::exception&) {}
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        // For an absolute path the join gives back that path, so the folders change nothing for
        // it.
        if (fs::exists(folder / given, ec)) return folder / given;
    }
    return given;
}

std::unique_ptr<TStream> TRtfExtended::OpenSourcePath(const std::filesystem::path& given) {
    const std::filesystem::path path = FindSource(given);
    // A regular file within the document limit only: a FIFO must not hang the merge, nor
    // /dev/zero (or a link to it) eat the memory.
    for (int attempt = 0;; ++attempt) {
        try {
            return std::make_unique<TRtfStringStream>(
                platform::ReadRegularFile(path, platform::ReadLimits().Documents));
        } catch (const platform::EFileError& e) {
            const int err = e.Errno();
            // A file in use by another program is tried again after 100 ms. After 50 waits, about
            // five seconds, the error of the 51st try is passed on; other errors leave at once.
            const bool sharing = err == EBUSY || err == ETXTBSY || err == EAGAIN;
            if (!sharing || attempt >= 50) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

void TRtfExtended::MergeToFile(const std::filesystem::path& templatePath,
                               const std::filesystem::path& outputPath) {
    // Set before opening, so that files named in the template are also looked for beside it. It
    // keeps this value after the merge.
    TemplateDir = templatePath.parent_path();
    auto source = OpenSourcePath(templatePath);
    TMemoryStream merged;
    Convert(*source, merged);
    // The old output stays as it was until the new one is complete; a failed merge leaves it.
    platform::SafeWriteFile(outputPath, merged.Bytes());
}

void TRtfExtended::BeginDocument(std::string_view jobTitle, const TPrintOptions& options) {
    if (!DocumentBuilderFactory) throw EExtRtfException("No document builder for printing");
    PrintOptions = options;
    builder_ = DocumentBuilderFactory(options);
    builder_->SetFieldEvents(OnGetField, OnMergeRtfStream);
    builder_->BeginJob(jobTitle);
}

void TRtfExtended::EndDocument() {
    if (!builder_) return;
    // Taken out of the member first, so that JobOpen is false and the builder is destroyed even
    // when EndJob throws. A second call then finds nothing to do.
    std::unique_ptr<TDocumentBuilder> builder = std::move(builder_);
    builder->EndJob();
}

void TRtfExtended::PrintStream(std::string_view jobTitle, TStream& source,
                               const TPrintOptions& options) {
    const bool ownJob = !JobOpen();
    if (ownJob) BeginDocument(jobTitle, options);
    // Ends a job begun here when the merge or the builder throws, so that it does not stay open
    // for the next call. Errors are swallowed because an exception leaving a destructor would end
    // the program.
    struct TJobGuard {
        TRtfExtended& e;
        bool own;
        ~TJobGuard() {
            if (own && e.builder_) {
                try {
                    e.EndDocument();
                } catch (...) {}
            }
        }
    } guard{*this, ownJob};
    PrintOptions = options;
    TMemoryStream merged;
    Convert(source, merged);
    // A merge without text adds nothing to the job, although Convert still produces a document for
    // it.
    if (lastTextWritten_) {
        merged.Rewind();
        builder_->AddDocument(merged, lastFirstPageUsed_, options.FirstPageBin,
                              options.OtherPagesBin);
    }
    if (ownJob) {
        // Switched off before the regular end, so that the job is ended once and an error from
        // EndJob reaches the caller.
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
