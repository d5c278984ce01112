/*
 * Checks a merge template by running it dry: fields, commands and conditions are read and tested
 * as in a merge, but no merged document is produced. CheckTemplateText tokenizes the RTF;
 * TCheckReader hands each text character with its source offset to TChecker, and Word fields as
 * whole instructions. TChecker is a state machine over a stack of open contexts, where a finished
 * inner context passes its written text to the one around it and commands are executed only as
 * checks. Everything found becomes an entry. Finish has to come last: it reports what is still
 * open, decides which names are known and sorts the entries by place.
 */
#include "report/template_check.h"

#include <algorithm>
#include <set>

#include "controls/dates.h"
#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/expression.h"
#include "report/field_computer.h"
#include "report/merge_commands.h"
#include "report/merge_condition.h"
#include "report/merge_format.h"
#include "report/merge_state.h"
#include "report/merge_text.h"
#include "report/rtf_file_parser.h"
#include "text/cp1252_case.h"

namespace korvant::report {

namespace {

using TKind = TCheckEntry::TKind;

// The places of a template: line and column of an offset.
class TLines {
public:
    // The first line starts at 0, so the search in Place always finds a start at or before the
    // offset. Only LF begins a line; a CR before it counts as a column of the old line.
    explicit TLines(std::string_view bytes) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n') starts_.push_back(i + 1);
    }
    TTemplatePlace Place(std::uint64_t offset) const {
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
        TTemplatePlace p;
        p.Known = true;
        p.Offset = offset;
        p.Line = static_cast<int>(it - starts_.begin());
        p.Column = static_cast<int>(offset - *(it - 1) + 1);
        return p;
    }

private:
    std::vector<std::uint64_t> starts_;
};

// What is open while the characters of a template are read; as the merge's handlers, but
// nothing is carried out.
struct TContext {
    // A command begins as Name at its "@" and turns into Params or Comment in the same context;
    // Waiting follows a FOR, IF or SKIP until the next command has been read.
    enum class TType { Field, Name, Params, Waiting, Comment } Type = TType::Field;
    std::uint64_t Start = 0;  // offset of its first character
    // What is evaluated: a nested field stands here as "1", while Written keeps it as the template
    // has it.
    TMergeText Text;          // a field's text or a command's parameters
    std::string Written;      // its characters as the template has them, nested fields too
    std::string Name;         // a command's name as far as it is read
    const TCommand* Command = nullptr;
    int Depth = 0;          // parentheses of the parameters
    // Also set on a parameter list that held a field, so that Execute can tell a file name that is
    // settled only by the merge.
    bool Composed = false;  // a field whose name holds other fields
};

class TChecker {
public:
    // Keeps a reference to `bytes`, which must outlive the checker. An ini file that cannot be
    // loaded becomes a fault at offset 0 and the check goes on without it. A value line is split
    // at its first "=" ("a=b=c" is "a" with "b=c"); a line without one is passed over.
    TChecker(TRtfExtended& engine, const std::filesystem::path& path, const std::string& bytes)
        : engine_(engine), path_(path), lines_(bytes), bytes_(bytes) {
        if (!engine.MergeIniFile.empty()) {
            try {
                ini_ = std::make_unique<TIniFileData>(engine.MergeIniFile);
            } catch (const std::exception& e) {
                Fault(0, e.what());
            }
        }
        for (const auto& [name, value] : engine.Values) values_.Add(name, value);
        for (const std::string& line : engine.ValueList)
            if (const size_t eq = line.find('='); eq != std::string::npos)
                values_.Add(std::string_view(line).substr(0, eq), line.substr(eq + 1));
    }

    void Char(TMergeChar c, std::uint64_t at);
    void WordField(TRtfFieldParser& field, std::uint64_t at);
    TTemplateCheck Finish(std::uint64_t end);

private:
    void Feed(TMergeChar c, std::uint64_t at);
    // A new context: its written text starts with the character that opened it, which the
    // context around it had taken.
    // A new context, opened by the character `c` (none for a command waiting for the next).
    void Open(TContext::TType type, std::uint64_t at, TMergeChar c = 0) {
        TContext ctx;
        ctx.Type = type;
        ctx.Start = at;
        if (c) ctx.Written = ByteOf(c);
        open_.push_back(std::move(ctx));
    }
    // Closes the innermost context; its written text goes on in the one around it.
    TContext Close() {
        TContext ctx = std::move(open_.back());
        open_.pop_back();
        if (!open_.empty()) open_.back().Written += ctx.Written;
        return ctx;
    }
    void EndField(std::uint64_t at);
    void CommandTaken(TContext& ctx, std::uint64_t at);
    void Execute(const TCommand& cmd, const TMergeText& params, const std::string& written,
                 std::uint64_t start, bool composed);
    void Fault(std::uint64_t at, std::string_view message);
    void Add(TKind kind, std::uint64_t at, std::string text, bool known = true,
             bool composed = false);
    void File(std::uint64_t at, const std::string& name, const std::filesystem::path& path);
    bool Knows(const std::string& name) const;

    TRtfExtended& engine_;
    std::filesystem::path path_;
    TLines lines_;
    const std::string& bytes_;
    std::unique_ptr<TIniFileData> ini_;
    TNameIndex values_;
    // Collected over the whole template and asked only by Knows, so a name may be used before the
    // place that sets it.
    std::set<std::string> setNames_;  // folded names of @SET and @FOR
    // The innermost context is last; empty means plain text outside any field or command.
    std::vector<TContext> open_;
    struct TOpenLevel {
        std::uint64_t Start;
        std::string Opener;
    };
    // One entry for each BEGIN still without its END. Start is the place of the FOR, IF or SKIP
    // before the BEGIN.
    std::vector<TOpenLevel> levels_;
    std::vector<TCheckEntry> entries_;
    // Indexes rather than pointers, because entries_ moves as it grows; they hold only until
    // Finish sorts the entries.
    std::vector<std::size_t> names_;  // entries whose Known is decided at the end
};

// The new entry is last in entries_; Fault, File and the users of names_ rely on that to complete
// or remember it.
void TChecker::Add(TKind kind, std::uint64_t at, std::string text, bool known, bool composed) {
    TCheckEntry e;
    e.Kind = kind;
    e.Place = lines_.Place(at);
    e.Text = std::move(text);
    e.Known = known;
    e.Composed = composed;
    entries_.push_back(std::move(e));
}

// Adds the surroundings of the place: up to 40 bytes before and 30 from it on. At offset 100
// Before is "..." and bytes 60 to 99; at 40 or less it starts at the beginning, without dots.
void TChecker::Fault(std::uint64_t at, std::string_view message) {
    Add(TKind::Fault, at, std::string(message), false);
    TTemplatePlace& p = entries_.back().Place;
    const std::uint64_t from = at > 40 ? at - 40 : 0;
    p.Before = (from > 0 ? "..." : "") + bytes_.substr(from, at - from);
    // The end of the template is a valid place for a fault; After is then empty. The limit keeps
    // substr from throwing.
    p.After = bytes_.substr(std::min<std::uint64_t>(at, bytes_.size()), 30);
    for (std::string* text : {&p.Before, &p.After})
        for (char& ch : *text)
            if (static_cast<unsigned char>(ch) < ' ') ch = ' ';
}

// Asks the sources in turn and stops at the first that has the name; OnGetField is really called,
// so the host sees the lookup.
bool TChecker::Knows(const std::string& name) const {
    if (setNames_.count(FoldedName(name))) return true;
    if (engine_.OnGetField && engine_.OnGetField(name)) return true;
    if (ini_) {
        const size_t dot = name.find('.');
        if (dot != std::string::npos) {
            // A dotted name is section and key, and a third part is ignored: "a.b.c" looks for key
            // "b" in section "a".
            const size_t dot2 = name.find('.', dot + 1);
            const std::string_view view(name);
            if (ini_->Value(
                    view.substr(0, dot),
                    view.substr(dot + 1, dot2 == std::string::npos ? dot2 : dot2 - dot - 1)))
                return true;
        }
        // Otherwise the whole name, dots included, may be a key of any section.
        for (const std::string& s : ini_->Sections)
            if (ini_->Value(s, name)) return true;
    }
    return values_.Find(name) != nullptr;
}

// The file is opened only to see whether that works; on failure the entry is marked unknown and
// carries the reason as its note.
void TChecker::File(std::uint64_t at, const std::string& name, const std::filesystem::path& path) {
    // Found when it opens as a regular file within the limit, as the merge will read it.
    try {
        platform::TReadFile file(path, platform::ReadLimits().Documents);
        Add(TKind::File, at, name);
    } catch (const platform::EFileError& e) {
        Add(TKind::File, at, name, false);
        entries_.back().Note = platform::utf8ToCp1252(e.Reason());
    }
}

void TChecker::Char(TMergeChar c, std::uint64_t at) { Feed(c, at); }

// Advances the innermost context by one character. A character marked by OnText differs from the
// plain "{", "@", "(" and so on, and is therefore text here.
void TChecker::Feed(TMergeChar c, std::uint64_t at) {
    if (open_.empty()) {
        if (c == u'{') Open(TContext::TType::Field, at, c);
        if (c == u'@') Open(TContext::TType::Name, at, c);
        return;
    }
    // Open and Close invalidate this reference, so each branch finishes its changes to ctx before
    // calling them and does not touch it afterwards.
    TContext& ctx = open_.back();
    switch (ctx.Type) {
        case TContext::TType::Comment:
            ctx.Written += ByteOf(c);
            if (c == u'\\') Close();
            return;
        case TContext::TType::Name: {
            // A marked character is entered as NUL, so it is not taken for a letter of a command.
            ctx.Name += IsMarked(c) ? '\0' : ByteOf(c);
            bool prefix = false;
            // The command is taken at the character that completes its name, without looking
            // further. A command whose name begins with another command's whole name could
            // therefore never be reached.
            for (const TCommand& cmd : kCommands) {
                if (cmd.Name == ctx.Name) {
                    ctx.Command = &cmd;
                    break;
                }
                if (cmd.Name.substr(0, ctx.Name.size()) == ctx.Name) prefix = true;
            }
            if (ctx.Command) {
                ctx.Written += ByteOf(c);
                CommandTaken(ctx, at);
            } else if (!prefix) {
                // Not a command: "@" and what was read are text, and this character is read
                // again where the text goes on.
                const std::string text = ctx.Written;
                Close();
                if (!open_.empty() && open_.back().Type != TContext::TType::Waiting)
                    open_.back().Text += ToMergeText(text);
                Feed(c, at);
            } else {
                ctx.Written += ByteOf(c);
            }
            return;
        }
        case TContext::TType::Waiting:
            // Text between a FOR, IF or SKIP and the command after it is dropped.
            if (c == u'@') Open(TContext::TType::Name, at, c);
            if (c == u'{') {
                // The field is opened in spite of the fault, so its own contents are still checked
                // and its "}" finds its partner.
                Fault(at, "Command Syntax Error");
                Open(TContext::TType::Field, at, c);
            }
            return;
        case TContext::TType::Field:
            if (c == u'{') {
                ctx.Composed = true;
                Open(TContext::TType::Field, at, c);
            } else if (c == u'@') {
                Open(TContext::TType::Name, at, c);
            } else if (c == u'}') {
                ctx.Written += ByteOf(c);
                EndField(at);
            } else {
                ctx.Written += ByteOf(c);
                ctx.Text += c;
            }
            return;
        // The outer parentheses are not part of the parameters, inner ones are: "(a(b)c)" gives
        // "a(b)c". Depth goes 1, 2, 1, 0, and the command is executed at 0.
        case TContext::TType::Params:
            if (c == u'{') {
                Open(TContext::TType::Field, at, c);
                return;
            }
            if (c == u'@') {
                Open(TContext::TType::Name, at, c);
                return;
            }
            ctx.Written += ByteOf(c);
            if (c == u'(') {
                if (ctx.Depth++ > 0) ctx.Text += c;
            } else if (c == u')') {
                // A ")" before any "(" ends the command without executing it.
                if (ctx.Depth == 0) {
                    Fault(at, "Missing parantees in statement parameter list");
                    Close();
                    return;
                }
                if (--ctx.Depth > 0) {
                    ctx.Text += c;
                    return;
                }
                // Closed before Execute, which expects the context around the command on top of
                // the stack, to see whether a FOR, IF or SKIP is waiting.
                const TContext done = Close();
                Execute(*done.Command, TrimBlanks(TMergeTextView(done.Text)), done.Written,
                        done.Start, done.Composed);
            } else {
                ctx.Text += c;
            }
            return;
    }
}

// Splits "name[format]" at the first "[": "Price[0.00]" is the name "Price" with the format
// "0.00". Without a "]" the rest of the text is the format.
void TChecker::EndField(std::uint64_t at) {
    const TContext field = Close();
    const std::string text = UnescapeCommandChars(field.Text);
    const size_t bracket = text.find('[');
    const std::string name = TrimBlanks(std::string_view(text).substr(0, bracket));
    std::string format;
    if (bracket != std::string::npos) {
        const size_t close = text.find(']', bracket + 1);
        format = TrimBlanks(std::string_view(text).substr(
            bracket + 1, close == std::string::npos ? close : close - bracket - 1));
    }
    // A name built from fields is shown as written.
    Add(TKind::Field, field.Start,
        field.Composed ? field.Written : (format.empty() ? name : name + "[" + format + "]"), true,
        field.Composed);
    // The check whether the name is known waits for Finish; a composed name is never looked up.
    if (!field.Composed) names_.push_back(entries_.size() - 1);
    try {
        // Formats a sample value only to see whether the format is accepted; the result is
        // dropped, and an error is reported at the closing brace.
        FormatMergeValue("1", format, controls::TodayPacked());
    } catch (const std::exception& e) {
        Fault(at, e.what());
    }
    // In a field or a parameter list a value stands in for the field; its characters are text.
    if (open_.empty()) return;
    TContext& parent = open_.back();
    if (parent.Type == TContext::TType::Params || parent.Type == TContext::TType::Field) {
        parent.Composed = true;
        // Gives the outer text something to be evaluated with: "{A{B}}" becomes "A1" outside.
        // Escaped, so that the value is not read as syntax.
        parent.Text += EscapeCommandChars("1");
    }
}

// The context keeps its Written when it changes type, so the "@" and the name stay in the entry's
// text. A command without parameters is closed and executed at once.
void TChecker::CommandTaken(TContext& ctx, std::uint64_t at) {
    const TCommand& cmd = *ctx.Command;
    if (cmd.Kind == TCommandKind::Comment) {
        ctx.Type = TContext::TType::Comment;
        return;
    }
    if (cmd.HasParams) {
        ctx.Type = TContext::TType::Params;
        return;
    }
    const TContext done = Close();
    Execute(cmd, {}, done.Written, done.Start, false);
    (void)at;
}

// Tests one complete command, then its combination with a FOR, IF or SKIP waiting for it. Its own
// context must already be closed. The entry is added first, so faults and files of the same place
// follow it.
void TChecker::Execute(const TCommand& cmd, const TMergeText& params, const std::string& written,
                       std::uint64_t start, bool composed) {
    const std::string text = UnescapeCommandChars(params);
    Add(TKind::Command, start, written);
    const std::string opener = entries_.back().Text;
    switch (cmd.Kind) {
        case TCommandKind::For: {
            const size_t eq = params.find(u'=');
            const std::string name =
                eq == TMergeText::npos
                    ? std::string()
                    : TrimBlanks(UnescapeCommandChars(TMergeTextView(params).substr(0, eq)));
            const std::string rest =
                eq == TMergeText::npos ? std::string() : text.substr(text.find('=') + 1);
            // The position found in the upper-case copy is used on `rest`, so the conversion must
            // keep the length. For "i=1 to 3" the rest is "1 to 3": "TO" is at 2, and the limits
            // are "1" and "3".
            const size_t to = text::UpperCaseCp1252(rest).find("TO");
            bool ok = !name.empty() && to != std::string::npos;
            if (ok) {
                const std::string from = TrimBlanks(std::string_view(rest).substr(0, to));
                const std::string last = TrimBlanks(std::string_view(rest).substr(to + 2));
                try {
                    // Names in the limits all get the value 1; the numbers that come out are not
                    // used, only whether the evaluation throws.
                    const auto one = [](std::string_view) { return std::string("1"); };
                    ok = !from.empty() && !last.empty();
                    if (ok) {
                        EvaluateExpression(from, one);
                        EvaluateExpression(last, one);
                    }
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            if (!ok) Fault(start, "Syntax error in FOR-statement");
            // Also after a fault in the range, so that uses of the loop's name are not reported as
            // unknown on top of it.
            if (!name.empty()) setNames_.insert(FoldedName(name));
            break;
        }
        // The outcome of the condition is ignored; what follows is checked whether it holds or
        // not.
        case TCommandKind::If: try { EvaluateIfCondition(params);
            } catch (const std::exception& e) {
                Fault(start, e.what());
            }
            break;
        case TCommandKind::End:
            if (levels_.empty())
                Fault(start, "To many @END-commands or missing @BEGIN-command");
            else
                levels_.pop_back();
            break;
        case TCommandKind::Link: {
            // A name built from fields is known only when merged.
            const std::string file = TrimBlanks(std::string_view(text));
            if (composed)
                Add(TKind::File, start, file, false, true);
            else
                File(start, file, engine_.FindSource(platform::cp1252ToUtf8(file)));
            break;
        }
        case TCommandKind::Insert: {
            const std::string name = TrimBlanks(std::string_view(text));
            bool known = false;
            if (engine_.OnMergeRtfStream) {
                // The host's handler is really called, with a stream that is thrown away; a source
                // that writes nothing counts as unknown, as does a missing handler.
                TMemoryStream probe;
                engine_.OnMergeRtfStream(name, probe);
                known = probe.Size() > 0;
            }
            Add(TKind::Insert, start, name, known, composed);
            break;
        }
        case TCommandKind::Set: {
            // Only the name before "=" is registered; the value is not evaluated.
            const size_t eq = params.find(u'=');
            if (eq != TMergeText::npos)
                setNames_.insert(FoldedName(
                    TrimBlanks(UnescapeCommandChars(TMergeTextView(params).substr(0, eq)))));
            break;
        }
        case TCommandKind::IniSections:
            if (!ini_) Fault(start, "Merge Inifile not loaded");
            break;
        default: break;
    }
    // FOR, IF and SKIP wait for the command that follows them.
    if (cmd.NeedsNext) {
        Open(TContext::TType::Waiting, start);
        // Remembered for the combination rules below, which are applied when the next command has
        // been executed.
        open_.back().Command = &cmd;
        return;
    }
    if (open_.empty()) return;
    TContext& parent = open_.back();
    // A command that follows none of the three is done here; a BEGIN on its own therefore opens no
    // level.
    if (parent.Type != TContext::TType::Waiting) return;
    // The combination of FOR, IF or SKIP with the command after it.
    const TCommand& first = *parent.Command;
    // Copied because pop_back destroys the parent; `first` stays valid, since it refers to the
    // command table.
    const std::uint64_t firstStart = parent.Start;
    open_.pop_back();
    // BEGIN may follow each of the three, LINK and INSERT a FOR or IF, and INISECTIONS only an IF;
    // the rest is a fault.
    switch (cmd.Kind) {
        case TCommandKind::Begin:
            levels_.push_back({firstStart, "@" + std::string(first.Name)});
            break;
        case TCommandKind::Link:
        case TCommandKind::Insert:
            if (first.Kind == TCommandKind::Skip)
                Fault(start, "Illigal combination of LINK command and other command");
            break;
        case TCommandKind::IniSections:
            if (first.Kind != TCommandKind::If)
                Fault(start, "Illigal combination of INISECTION command and other command");
            break;
        default: Fault(start, "Illigal combination of commands"); break;
    }
}

// Records the names and files of a Word field. Args[0] is the field type, so the name needs a
// second argument; a field without one leaves no entry.
void TChecker::WordField(TRtfFieldParser& field, std::uint64_t at) {
    const std::string& instruction = field.Instruction.Text();
    const std::string type = FieldTypeOf(instruction);
    if (type == "MERGEFIELD") {
        const TFieldArgs a = FieldAnalyzer(instruction, nullptr);
        if (a.Args.size() > 1) {
            Add(TKind::WordField, at, a.Args[1]);
            names_.push_back(entries_.size() - 1);
        }
    } else if (type == "FORMTEXT" || type == "FORMCHECKBOX") {
        const TFieldArgs a = FieldAnalyzer(instruction, nullptr);
        if (a.HasForm && !a.Form.Name.empty()) {
            Add(TKind::WordField, at, a.Form.Name);
            names_.push_back(entries_.size() - 1);
        }
    } else if (type == "INCLUDETEXT" || type == "INCLUDEPICTURE") {
        const TFieldArgs a = FieldAnalyzer(instruction, nullptr);
        if (a.Args.size() > 1 && instruction.find("\\field") == std::string::npos) {
            std::string name = a.Args[1];
            // An INCLUDETEXT name without an extension means an RTF file: "letter" is looked for
            // as "letter.RTF".
            if (type == "INCLUDETEXT" &&
                !std::filesystem::path(platform::cp1252ToUtf8(name)).has_extension())
                name += ".RTF";
            TTvFieldComputer finder;
            // The search starts from the template as the document that holds the field.
            finder.DocumentName = path_;
            File(at, name, finder.FindFile(name));
        }
    }
}

// Call once, after the last character, as the entries are moved out. An unfinished command name or
// comment at the end is no fault; a missing ")" is reported at the end of the template, the others
// where they began.
TTemplateCheck TChecker::Finish(std::uint64_t end) {
    // What is still open at the end of the template.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        switch (it->Type) {
            case TContext::TType::Field: Fault(it->Start, "Command Syntax Error"); break;
            case TContext::TType::Params:
                Fault(end, "Missing parantees in statement parameter list");
                break;
            case TContext::TType::Waiting: Fault(it->Start, "Command Syntax Error"); break;
            default: break;
        }
    }
    for (const TOpenLevel& level : levels_)
        Fault(level.Start,
              "Unbalanced use of @BEGIN/@END or missing parantees in function parameter list");
    // Names are known when any source has them, also one set later in the template.
    for (std::size_t i : names_) {
        TCheckEntry& e = entries_[i];
        // Cuts off the format that EndField put behind the name: "Price[0.00]" is looked up as
        // "Price".
        const std::string name = e.Text.substr(0, e.Text.find('['));
        e.Known = Knows(name);
    }
    // Needed because a field is entered when it closes, so in "{A{B}}" the inner one comes first.
    // Stable, so that a command stays ahead of the faults at its place. Must follow the loop over
    // names_, whose indexes it invalidates.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto& a, const auto& b) { return a.Place.Offset < b.Place.Offset; });
    TTemplateCheck check;
    check.Entries = std::move(entries_);
    return check;
}

// The template's text characters and word fields, read as the merge reads them.
class TCheckReader : public TRtfFileParser {
public:
    explicit TCheckReader(TChecker& checker) : checker_(checker) {
        KeepStarred = true;
        KeepHeaderGroups = true;
    }
    // Each way out pushes one entry for the group, which OnGroupEnd takes off again; a return
    // without it would upset the top-level test.
    bool OnDestination(TRtfTokenizer& t, bool starred) override {
        AtTopLevel = groups_.empty();
        if (HandleHeaderDestination(t, starred)) {
            groups_.push_back(false);
            return true;
        }
        if (t.Token().Kind == TRtfTokenKind::Control && t.IsControl("field")) {
            // Taken before Parse, which moves the tokenizer on through the field.
            const std::uint64_t at = t.Offset();
            TRtfFieldParser field;
            field.Init();
            field.Parse(t);
            checker_.WordField(field, at);
            groups_.push_back(false);
            return true;
        }
        groups_.push_back(true);
        return false;
    }
    bool OnControl(TRtfTokenizer& t) override {
        HandleHeaderWord(t);
        return true;
    }
    void OnGroupEnd(TRtfTokenizer&) override {
        if (!groups_.empty()) groups_.pop_back();
    }
    // Marks the characters that are text whatever their value, so a "{" inside a double-byte
    // character opens no field.
    void OnText(TRtfTokenizer& t) override {
        const TRtfToken& k = t.Token();
        TMergeChar c = MergeChar(k.Char());
        if (k.DoubleByte)
            c += kDoubleByteMark;
        else if (k.Fallback)
            c += kValueMark;
        // Offset is just after the token: a character at 10 gives 11, and 10 is passed on. One
        // written as several bytes gets the place of its last byte.
        const std::uint64_t end = t.Offset();
        checker_.Char(c, end > 0 ? end - 1 : 0);
    }

private:
    TChecker& checker_;
    // One entry per open group; only whether there are any is asked.
    std::vector<bool> groups_;
};

}  // namespace

// Counts the faults and the unknown names and files; a composed name is left out, as only the
// merge can settle it.
std::size_t TTemplateCheck::Problems() const {
    return static_cast<std::size_t>(std::count_if(
        Entries.begin(), Entries.end(),
        [](const auto& e) { return e.Kind == TKind::Fault || (!e.Known && !e.Composed); }));
}

// Files beyond the document limit are not checked; an error in reading goes to the caller.
TTemplateCheck CheckTemplate(TRtfExtended& engine, const std::filesystem::path& path) {
    return CheckTemplateText(
        engine, platform::ReadRegularFile(path, platform::ReadLimits().Documents), path);
}

TTemplateCheck CheckTemplateText(TRtfExtended& engine, const std::string& bytes,
                                 const std::filesystem::path& path) {
    const std::filesystem::path saved = engine.TemplateDir;
    engine.TemplateDir = path.parent_path();
    // Puts the engine's folder back on every way out, exceptions included. Declared before the
    // checker, so it is restored after the checker is gone.
    struct TRestore {
        TRtfExtended& e;
        std::filesystem::path dir;
        ~TRestore() { e.TemplateDir = dir; }
    } restore{engine, saved};
    TChecker checker(engine, path, bytes);
    TCheckReader reader(checker);
    reader.Init();
    TRtfTextView source(bytes);
    TRtfTokenizer t(source);
    try {
        reader.ParseFile(t);
    } catch (const ENoRtf& e) {
        TTemplateCheck check;
        TCheckEntry fault;
        fault.Place.Known = true;
        fault.Place.Line = fault.Place.Column = 1;
        fault.Text = e.what();
        fault.Known = false;
        check.Entries.push_back(fault);
        return check;
    }
    return checker.Finish(bytes.size());
}

}  // namespace korvant::report
