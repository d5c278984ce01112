// The "@" commands: reading their names and parameters, carrying them out, and the inclusion
// of linked and inserted files.
#include <cmath>

#include "platform/cp1252.h"
#include "platform/safe_file.h"
#include "report/expression.h"
#include "report/include_parser.h"
#include "report/merge_condition.h"
#include "report/merge_format.h"
#include "report/merge_state.h"
#include "report/merge_text.h"
#include "text/cp1252_case.h"
#include "text/numbers.h"

namespace korvant::report {

// ---- commands --------------------------------------------------------------------------------

void TMergeRun::AfterCommand() {
    // Both flags tidy up behind a command: spaces after it are to be dropped, and the next break
    // too, unless the line already has text that needs its break.
    Flow.DropSpaces = true;
    if (!Flow.LineHasText) Flow.DropNextBreak = true;
}

std::string TMergeRun::Lookup(std::string_view name) { return Engine.LookupField(name); }

double TMergeRun::Evaluate(std::string_view text) {
    return EvaluateExpression(text, [this](std::string_view name) { return Lookup(name); });
}

// Reads "name=first TO last" and opens a level for the loop. For "i=1 TO 5" the name is "i" and
// the rest "1 TO 5", where TO is found at offset 2 in any letter case; the parts "1" and "5" on
// either side may be whole expressions.
TForDataItem& TMergeRun::For(TMergeTextView param) {
    // Split at the template's own "=": a value's "=" is part of the text.
    const size_t eq = param.find(u'=');
    if (eq == TMergeTextView::npos) throw ERtfForCmd("Syntax error in FOR-statement");
    const std::string name = TrimBlanks(UnescapeCommandChars(param.substr(0, eq)));
    const std::string rest = UnescapeCommandChars(param.substr(eq + 1));
    const size_t to = text::UpperCaseCp1252(rest).find("TO");
    if (name.empty() || to == std::string::npos) throw ERtfForCmd("Syntax error in FOR-statement");
    const std::string from = TrimBlanks(std::string_view(rest).substr(0, to));
    const std::string last = TrimBlanks(std::string_view(rest).substr(to + 2));
    if (from.empty() || last.empty()) throw ERtfForCmd("Syntax error in FOR-statement");
    double a = 0, b = 0;
    // Whatever goes wrong in the evaluation is reported as the same FOR error.
    try {
        a = Evaluate(from);
        b = Evaluate(last);
    } catch (const std::exception&) {
        throw ERtfForCmd("Syntax error in FOR-statement");
    }
    // 2e9 lies below the 32-bit limit of 2147483647, so the rounded values fit. NaN needs the
    // isfinite test, because a size comparison with NaN is false and would let it through.
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 2e9 || std::fabs(b) > 2e9)
        throw ERtfForCmd("Syntax error in FOR-statement");
    TForDataItem item{name, static_cast<std::int32_t>(std::lround(a)),
                      static_cast<std::int32_t>(std::lround(b))};
    // Subtracted in 64 bits, since -2000000000 TO 2000000000 would overflow 32. A loop has Last -
    // Value + 1 values, so >= still allows exactly MaxForRuns of them. A last value below the
    // first gives a negative difference, passes, and means no runs.
    if (static_cast<std::int64_t>(item.Last) - item.Value >= TRtfExtended::MaxForRuns)
        throw ERtfForCmd("Syntax error in FOR-statement");
    TForDataItem& pushed = Loops.Push(std::move(item));
    // Combine closes this level when a LINK or INSERT follows; after a BEGIN it stays open until
    // the END.
    Flow.OpenLevel(false, IniData ? &IniData->Sections : nullptr);
    return pushed;
}

// The value runs from the first "=" to a second one, if there is one: "a=1+2=x" evaluates 1+2 and
// ignores "=x". Text without "=" sets nothing.
void TMergeRun::Set(TMergeTextView text) {
    const size_t eq = text.find(u'=');
    if (eq == TMergeTextView::npos) return;
    const std::string name = TrimBlanks(UnescapeCommandChars(text.substr(0, eq)));
    const size_t eq2 = text.find(u'=', eq + 1);
    const TMergeText marked =
        TrimBlanks(text.substr(eq + 1, eq2 == TMergeTextView::npos ? eq2 : eq2 - eq - 1));
    // Judged on the marked text: a value's own "=" or "(" makes it text.
    bool arithmetic = !marked.empty(), nonDigit = false;
    for (TMergeChar c : marked) {
        // One marked character, or one outside digits and these signs, is enough to make the value
        // plain text.
        if (IsMarked(c) ||
            (std::string_view(" &()*+,-./:=|").find(ByteOf(c)) == std::string_view::npos &&
             !(c >= u'0' && c <= u'9')))
            arithmetic = false;
        if (!(c >= u'0' && c <= u'9')) nonDigit = true;
    }
    std::string value = UnescapeCommandChars(marked);
    // Digits alone are stored as they stand, so "007" keeps its zeros, while "2*3" has a sign
    // among its digits and is calculated.
    if (arithmetic && nonDigit) {
        try {
            value = text::FloatToTrimmedStr(Evaluate(value), 0, 6);
        } catch (const EExpression&) {
            // Not arithmetic after all (a date, say): kept as written.
        }
    }
    Variables.Set(name, std::move(value));
}

// Opens an RTF group and a matching entry in Flow.Documents that starts with the surrounding
// margins and orientation. The entry also notes the last page break so far, as an index, or -1
// when there is none. Each call needs its CloseScope.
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
    // Copied, because pop_back destroys the entry and Current() must mean the outer one below.
    const TDocumentProperties scope = Flow.Documents.back();
    Flow.Documents.pop_back();
    if (scope.HasText) Flow.Current().HasText = true;
    // The page break that was last when the scope opened gets the margins and orientation the
    // scope ended with. Its header or footer flag is only ever added to, not cleared.
    if (scope.PageBreak >= 0) {
        TPageBreakProperties& pb = Flow.PageBreaks[static_cast<size_t>(scope.PageBreak)];
        pb.Margins = scope.Margins;
        pb.Landscape = scope.Landscape;
        pb.HasHeaderOrFooter = pb.HasHeaderOrFooter || scope.HasHeaderOrFooter;
    }
}

// Reads the stream once into a body and merges that body once, or once per loop value. Each run is
// wrapped in its own scope, chain and level, undone in reverse order, so that nothing opened
// inside reaches the text after it.
void TMergeRun::Include(TStream& stream, std::string_view name, TForDataItem* loop) {
    if (IncludeDepth >= TRtfExtended::MaxIncludeDepth)
        throw ERtfLink("LINK/INSERT nested too deeply in file " + std::string(name));
    ++IncludeDepth;
    // Lowers the depth on each way out, exceptions included; otherwise a failed inclusion would
    // keep counting towards the limit.
    struct TDepthGuard {
        int& d;
        ~TDepthGuard() { --d; }
    } guard{IncludeDepth};

    // The level before the body is the yardstick for both balance checks below.
    const int level = Flow.CurrentLevel();
    std::string body;
    try {
        TRtfIncludeParser parser(*Engine.DocumentTables(), TIncludeOptions{true, true});
        body = parser.Include(stream);
    } catch (const EExtRtfException&) {
        throw;
    } catch (const std::exception&) {
        throw ERtfLink("Could not read rtf merge stream");
    }
    auto runOnce = [&] {
        // The counter is a member that is not reset here, so nested loops add up: 100 runs of a
        // file that itself includes another 100 times count as 10100.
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
        // At least the level opened for this run must still be there. If not, the body had more
        // ENDs than it opened levels, and closing here would take a level of the caller.
        if (Flow.CurrentLevel() <= level) throw ERtfLevel();
        // Puts back the section list as it was before the run, so INISECTIONS inside the included
        // text does not affect the text around it.
        if (auto saved = Flow.CloseLevel(); saved && IniData) IniData->Sections = std::move(*saved);
        CloseScope();
    };
    if (loop) {
        // The item itself carries the current value while the body runs. The 64-bit counter can
        // step past any 32-bit Last without overflow, and 3 TO 1 never enters the loop.
        for (std::int64_t v = loop->Value; v <= loop->Last; ++v) {
            loop->Value = static_cast<std::int32_t>(v);
            runOnce();
        }
    } else {
        runOnce();
    }
    // Catches the opposite case: the body left levels open that it never ended.
    if (Flow.CurrentLevel() != level) throw ERtfLevel();
}

void TMergeRun::Link(TMergeTextView name, TForDataItem* loop) {
    const std::string file = TrimBlanks(UnescapeCommandChars(name));
    Log(3, "Start LINK: " + file);
    std::unique_ptr<TStream> stream;
    try {
        stream = Engine.OpenSource(file);
    } catch (const platform::EFileError& e) {
        throw ERtfLink(platform::utf8ToCp1252(e.what()));  // the file's messages are UTF-8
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

// Lets the event fill a stream for the name and merges what it wrote. An event that writes nothing
// inserts nothing.
void TMergeRun::Insert(TMergeTextView name, TForDataItem* loop) {
    if (!Engine.OnMergeRtfStream) throw ERtfLink("OnMergeRtfStream event not assigned");
    const std::string key = TrimBlanks(UnescapeCommandChars(name));
    TMemoryStream stream;
    Engine.OnMergeRtfStream(key, stream);
    if (stream.Size() == 0) return;
    // The first 256 bytes are ample for the signature, which must stand at the very start, in any
    // letter case. Content without it is written as text and not parsed for commands as RTF.
    const std::string head = text::UpperCaseCp1252(stream.Bytes().substr(0, 256));
    if (head.rfind("{\\RTF1", 0) == 0) {
        // The event may have left the position behind the data it wrote.
        stream.Rewind();
        Include(stream, key, loop);
    } else {
        WritePiece(ToMergeText(stream.Bytes()), false);
    }
}

// Reorders the list of sections in force. A section already listed moves to the front, a new one
// goes to the end, and "*" replaces the list with all sections. From X, B the text "A;B" first
// gives X, B, A and then B, X, A.
void TMergeRun::IniSections(TMergeTextView list) {
    if (!IniData) throw ERtfField("Merge Inifile not loaded");
    const std::string text = UnescapeCommandChars(list);
    // One separator is chosen for the whole text: a semicolon wins over a backslash, and line ends
    // count only when neither occurs.
    char sep = '\n';
    if (text.find(';') != std::string::npos)
        sep = ';';
    else if (text.find('\\') != std::string::npos)
        sep = '\\';
    std::vector<std::string> names;
    std::string current;
    for (char c : text) {
        // A line end of two characters yields an empty name between them, which the loop below
        // skips.
        if (c == sep || (sep == '\n' && c == '\r')) {
            names.push_back(TrimBlanks(current));
            current.clear();
        } else {
            current += c;
        }
    }
    names.push_back(TrimBlanks(current));
    auto& sections = IniData->Sections;
    for (const std::string& n : names) {
        if (n.empty()) continue;
        if (n == "*") {
            sections = IniData->AllSections();
            continue;
        }
        auto it = sections.begin();
        for (; it != sections.end(); ++it)
            if (SameName(*it, n)) break;
        if (it == sections.end()) {
            sections.push_back(n);
        } else {
            // Copied first, since erase invalidates the iterator and the string it refers to.
            std::string found = *it;
            sections.erase(it);
            sections.insert(sections.begin(), found);
        }
    }
}

// Collects the text between the outer parentheses. True means the character is used up; false
// leaves it to be kept as parameter text. In "((a=1))" only the outer pair is used up, so "(a=1)"
// remains.
bool TParamCharHandler::HandleChar(TMergeChar c) {
    if (TCharHandler::HandleChar(c)) return true;
    if (c == '@') throw ERtfField("Error in paramlist: " + UnescapeCommandChars(Buffer));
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

// Reads a command in stages: its name letter by letter, then parameters through a child handler,
// and for FOR, IF and SKIP a following command. Comments bypass the later stages.
bool TCmdCharHandler::HandleChar(TMergeChar c) {
    TFlowHandler& f = Run.Flow;
    if (Kind == TCommandKind::Comment) {
        if (c == '\\') {
            // The comment's skipped level is closed at the backslash, and normal reading resumes.
            f.RawMode = false;
            if (auto saved = f.CloseLevel(); saved && Run.IniData) Run.IniData->Sections = *saved;
            Run.AfterCommand();
            Finish();
        }
        return true;
    }
    if (Kind == TCommandKind::None) {
        // A marked character (of a value, a double-byte character) is never part of a name.
        Name += IsMarked(c) ? '\0' : ByteOf(c);
        bool prefix = false;
        for (const TCommand& cmd : kCommands) {
            const std::string_view n = cmd.Name;
            // The first full match is taken at once. This works because no name in the table is
            // the beginning of another; a longer name added behind such a beginning could never be
            // reached.
            if (n == Name) {
                Kind = cmd.Kind;
                break;
            }
            if (n.substr(0, Name.size()) == Name) prefix = true;
        }
        if (Kind == TCommandKind::None && !prefix) {
            // Not a command: "@" and the letters before this one are plain text; this character is
            // read again by the handler that continues.
            Buffer = ToMergeText("@" + Name.substr(0, Name.size() - 1));
            Name.pop_back();
            Run.Refeed = c;
            Finish();
            return true;
        }
        if (Kind == TCommandKind::None) return true;
        if (Kind == TCommandKind::Comment) {
            f.OpenLevel(true, Run.IniData ? &Run.IniData->Sections : nullptr);
            f.RawMode = true;
            return true;
        }
        if (CommandOf(Kind).HasParams) {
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

// Called for two kinds of children: first the parameter list, which lets the command execute, then
// the command that had to follow.
void TCmdCharHandler::ChildDone() {
    if (auto* param = dynamic_cast<TParamCharHandler*>(Child.get()); param && !ParamDone) {
        // Taken before reset destroys the child that owns the buffer.
        Param = TrimBlanks(param->Buffer);
        ParamDone = true;
        Child.reset();
        Execute();
        return;
    }
    auto* next = dynamic_cast<TCmdCharHandler*>(Child.get());
    if (!next || !WaitingForNext) throw ERtfExtendedCmd("Command Syntax Error");
    if (next->Kind ==
        TCommandKind::None) {  // an "@" that was no command: text, which is discarded here
        Child.reset();
        return;
    }
    // The following command has already executed by now, so what remains is to check the pair and
    // settle the level.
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
    // Commands that open, switch or close levels run in skipped parts too, or the ENDs there would
    // no longer match. Those with effects on the output or the data ask for active first.
    const bool active = f.Active();
    const auto* sections = Run.IniData ? &Run.IniData->Sections : nullptr;
    // A LINK or INSERT that follows a FOR runs once per loop value.
    auto* owner = dynamic_cast<TCmdCharHandler*>(Parent);
    TForDataItem* loop = owner && owner->Kind == TCommandKind::For ? owner->Loop : nullptr;
    switch (Kind) {
        case TCommandKind::For: Loop = &Run.For(Param); break;
        case TCommandKind::If: {
            Run.Log(3, "-> (" + UnescapeCommandChars(Param) + ")");
            const bool result = EvaluateIfCondition(Param);
            // A false condition still opens a level, marked as skipped, for ELSE to switch and END
            // to close.
            f.OpenLevel(!result, sections);
            break;
        }
        case TCommandKind::Else: f.ToggleSkip(); break;
        case TCommandKind::Begin: break;
        case TCommandKind::End: {
            if (f.CurrentLevel() == 0)
                throw ERtfExtendedCmd("To many @END-commands or missing @BEGIN-command");
            if (auto saved = f.CloseLevel(); saved && Run.IniData)
                Run.IniData->Sections = std::move(*saved);
            break;
        }
        case TCommandKind::Skip: f.OpenLevel(true, sections); break;
        case TCommandKind::Link:
            if (active) Run.Link(Param, loop);
            break;
        case TCommandKind::Set:
            if (active) Run.Set(Param);
            break;
        case TCommandKind::Insert:
            if (active) Run.Insert(Param, loop);
            break;
        case TCommandKind::FirstPage:
            if (active) {
                if (!f.PageBreaks.empty()) {
                    f.PageBreaks.back().NewSectionRestart = true;
                    f.PageBreaks.back().OddPage = true;
                }
                f.FirstPageUsed = true;
            }
            break;
        case TCommandKind::OddPage:
            if (active && !f.PageBreaks.empty()) f.PageBreaks.back().OddPage = true;
            break;
        case TCommandKind::IniSections:
            if (active) Run.IniSections(Param);
            break;
        case TCommandKind::Abort:
            if (active) throw ERtfAbort(UnescapeCommandChars(Param));
            break;
        case TCommandKind::Ignore: {
            const std::string v = TrimBlanks(UnescapeCommandChars(Param));
            bool ignore = false;
            for (std::string_view yes : {"Ja", "Yes", "True", "1", "J", "Y"})
                ignore = ignore || SameName(v, yes);
            // A value outside this list, an empty one included, turns strict fields on again.
            Run.Engine.StrictFields = !ignore;
            break;
        }
        default: throw ERtfExtendedCmd("Unknown command");
    }
    Run.AfterCommand();
    if (CommandOf(Kind).NeedsNext)
        WaitingForNext = true;
    else
        Finish();
}

// Settles the level that FOR, IF or SKIP opened. A LINK or INSERT is the level's whole content, so
// it closes at once: in "@IF(a=1)@LINK(x)" the level only decides whether the link runs.
void TCmdCharHandler::Combine(TCmdCharHandler& next) {
    TFlowHandler& f = Run.Flow;
    switch (next.Kind) {
        case TCommandKind::Begin: return;  // the level stays open until its END
        case TCommandKind::Link:
        case TCommandKind::Insert:
            if (Kind == TCommandKind::Skip)
                throw ERtfLink("Illigal combination of LINK command and other command");
            if (auto saved = f.CloseLevel(); saved && Run.IniData)
                Run.IniData->Sections = std::move(*saved);
            return;
        case TCommandKind::IniSections:
            if (Kind != TCommandKind::If)
                throw ERtfField("Illigal combination of INISECTION command and other command");
            // The chosen sections stay in force after the level closes.
            f.CloseLevel();
            return;
        default: throw ERtfExtendedCmd("Illigal combination of commands");
    }
}

}  // namespace korvant::report
