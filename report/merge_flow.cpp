// Characters of the template's text: the chains of handlers that find merge fields and commands
// in it, the merge fields themselves, and the levels of the control flow.
#include "report/merge_format.h"
#include "report/merge_state.h"
#include "report/merge_text.h"

namespace korvant::report {

// ---- characters ------------------------------------------------------------------------------

void TMergeRun::PushChain() {
    auto chain = std::make_unique<TChain>();
    chain->Top = std::make_unique<TTextCharHandler>(*this);
    chain->Cur = chain->Top.get();
    Chains.push_back(std::move(chain));
}

void TMergeRun::PopChain() {
    // The bottom chain belongs to the template's own text and must stay, or the next character
    // would have no handler.
    if (Chains.size() <= 1) throw ERtfExtendedCmd("Command Syntax Error");
    // Run while the chain is still the current one: it reports a field or parameter list left open
    // and writes the remaining text before the handlers are destroyed.
    FinishChain(Chain());
    Chains.pop_back();
}

// Sends one character of text to the innermost open handler. Literal text and plain running text
// are dealt with first, as neither may start a field or command; whatever remains goes through
// Feed and Settle.
void TMergeRun::FeedChar(TMergeChar c) {
    TChain& chain = Chain();
    if (Literal > 0 && !Flow.RawMode) {
        if (chain.Cur != chain.Top.get()) {
            // Part of a field name or a parameter, escaped like a merge field's value; a command
            // waiting for the next one discards text.
            if (dynamic_cast<TMergeCharHandler*>(chain.Cur) ||
                dynamic_cast<TParamCharHandler*>(chain.Cur))
                chain.Cur->Buffer += MarkCommandChar(c);
            return;
        }
        // Put into the text handler's buffer directly, past its HandleChar, so that no field or
        // command is opened.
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
    // A handler may notice its end only on a character that is not its own and leave that one in
    // Refeed. It is then fed again to chain.Cur, which Settle may have moved to the parent.
    for (;;) {
        chain.Cur->Feed(c);
        Settle(chain);
        if (!Refeed) break;
        c = *Refeed;
        Refeed.reset();
    }
}

void TMergeRun::TakePlainRun(TRtfTokenizer& t) {
    // Only where FeedChar would write each of those characters as it is: outside fields and
    // commands, in active text, with no space or break to drop and no log to write.
    const TChain& chain = Chain();
    if (chain.Cur != chain.Top.get() || Flow.RawMode || !Flow.Active() || Flow.DropSpaces ||
        Flow.DropNextBreak || Logs[0] || Logs[1])
        return;
    // The run ends before an "@", so a command still reaches FeedChar and its handlers.
    const std::string_view run = t.PlainTextAhead('@');
    if (run.empty()) return;
    t.SkipAhead(run.size());
    Flow.LineHasText = true;
    WritePlainRun(run);
}

// Closes finished handlers from the inside out; it loops because taking over a child's text can
// finish the parent too. For "{navn}" the field handler finishes, the text handler takes its value
// and finishes, and EmitTop writes it. Cur moves up before ChildDone, which destroys the child.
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
    // Cleared also when the text was skipped, or it would come out with the next active text.
    top.Buffer.clear();
    top.NonBreaking = false;
    top.Finished = false;
}

void TMergeRun::FinishChain(TChain& chain) {
    // What is still open at the end of a text: a parameter list without its ")", a field
    // without its "}", or a command still waiting for the next one.
    for (TCharHandler* h = chain.Top->Child.get(); h; h = h->Child.get()) {
        // Goes from the outermost open handler inwards, so the outermost one decides which error
        // is thrown.
        if (dynamic_cast<TParamCharHandler*>(h))
            throw ERtfCmdParam("Missing parantees in statement parameter list");
        if (dynamic_cast<TMergeCharHandler*>(h)) throw ERtfExtendedCmd("Command Syntax Error");
        if (auto* cmd = dynamic_cast<TCmdCharHandler*>(h); cmd && cmd->Kind == TCommandKind::None) {
            // "@" and a start of a command name at the very end: plain text.
            chain.Top->Buffer += ToMergeText("@" + cmd->Name);
        }
    }
    // Destroys all open handlers below the top one, so Cur must go back to the top before anything
    // else is fed.
    chain.Top->Child.reset();
    chain.Cur = chain.Top.get();
    if (!chain.Top->Buffer.empty()) EmitTop(chain);
}

// ---- handlers --------------------------------------------------------------------------------

void TCharHandler::AttachChild(std::unique_ptr<TCharHandler> child) {
    child->Parent = this;
    Child = std::move(child);
    Run.Chain().Cur = Child.get();
    // Called last, when Parent and Cur already point the right way for whatever the child does at
    // its start.
    Child->Started();
}

bool TCharHandler::HandleChar(TMergeChar c) {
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

void TCharHandler::AppendChar(TMergeChar c) {
    if (!Consumed) Buffer += c;
}

void TCharHandler::ChildDone() {
    if (!Child) return;
    Buffer += Child->Buffer;
    NonBreaking = NonBreaking || Child->NonBreaking;
    Child.reset();
}

void TCharHandler::Feed(TMergeChar c) {
    // The result is kept for AppendChar. The "}" that ends a merge field counts as consumed and so
    // is not added behind the value just put into Buffer.
    Consumed = HandleChar(c);
    AppendChar(c);
}

bool TTextCharHandler::HandleChar(TMergeChar c) {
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

void TTextCharHandler::AppendChar(TMergeChar c) {
    TCharHandler::AppendChar(c);
    // Finishes after each character of its own, so that Settle writes it at once and no text waits
    // in the buffer.
    if (!Consumed) Finish();
}

void TTextCharHandler::ChildDone() {
    // Looked at before the base method destroys the child. An empty value changes none of the flow
    // flags, so a pending DropNextBreak still applies to the break after it.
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

bool TMergeCharHandler::HandleChar(TMergeChar c) {
    if (TCharHandler::HandleChar(c)) return true;
    if (c != '}' || Run.Flow.RawMode) return false;
    // "{ sum [ 0,00 ] }" gives the name "sum" and the format "0,00". Without "]" the rest of the
    // text is the format, and without "[" the format is empty. A field nested in the name has
    // already put its value into Buffer.
    const std::string text = UnescapeCommandChars(Buffer);
    const size_t open = text.find('[');
    const std::string name = TrimBlanks(std::string_view(text).substr(0, open));
    std::string format;
    if (open != std::string::npos) {
        const size_t close = text.find(']', open + 1);
        format = TrimBlanks(std::string_view(text).substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
    const std::string value = Run.Lookup(name);
    const TFormattedValue formatted = FormatMergeValue(value, format, Run.Today);
    Buffer = EscapeCommandChars(formatted.Text);
    NonBreaking = formatted.NonBreaking;
    Finish();
    return true;
}

// ---- state -----------------------------------------------------------------------------------

void TForDataList::Remove(const TForDataItem* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it)
        if (&*it == item) {
            // Found by address and not by name, as nested loops may use the same name. The erase
            // makes the iterator invalid, hence the return.
            items_.erase(it);
            return;
        }
}

TForDataItem* TForDataList::Find(std::string_view name) {
    for (auto& item : items_)
        if (SameName(item.Name, name)) return &item;
    return nullptr;
}

TFlowHandler::TFlowHandler() { Levels.push_back(TLevel{}); }

void TFlowHandler::OpenLevel(bool skip, const std::vector<std::string>* sections) {
    TLevel level;
    level.Skip = skip;
    if (sections) level.SavedSections = *sections;
    Levels.push_back(std::move(level));
    // skipping_ is the number of levels with Skip set, so the two must change together here, in
    // CloseLevel and in ToggleSkip.
    if (skip) ++skipping_;
}

std::optional<std::vector<std::string>> TFlowHandler::CloseLevel() {
    // The first level comes from the constructor and is never closed; one close too many is an
    // error.
    if (Levels.size() <= 1) throw ERtfLevel();
    TLevel level = std::move(Levels.back());
    Levels.pop_back();
    if (level.Skip) --skipping_;
    return std::move(level.SavedSections);
}

void TFlowHandler::ToggleSkip() {
    TLevel& level = Levels.back();
    level.Skip = !level.Skip;
    // With two skipped levels open, toggling the inner one takes the count from 2 to 1, and the
    // outer one still skips.
    skipping_ += level.Skip ? 1 : -1;
}

TIniFileData::TIniFileData(const std::filesystem::path& fileName)
    : Ini(std::make_unique<support::TBrixIni>(fileName, false)) {
    Sections = AllSections();
    for (const support::TIniSection& section : Ini->File().Sections) {
        const auto [it, added] = index_.try_emplace(section.FoldedName);
        if (!added) continue;  // a later section of the same name is never found
        for (const auto& [key, raw] : section.KeyValues())
            it->second.emplace(key, support::DecodeLineBreaks(raw));
    }
}

std::vector<std::string> TIniFileData::AllSections() const {
    std::vector<std::string> names;
    // Sections without a name are left out, so LookupField does not search them for a key given
    // alone.
    for (const auto& s : Ini->File().Sections)
        if (!s.Name.empty()) names.push_back(s.Name);
    return names;
}

// Null means that the section or key is unknown. A key with an empty value gives a pointer to an
// empty text, which LookupField takes as the answer.
const std::string* TIniFileData::Value(std::string_view section, std::string_view key) const {
    const auto s = index_.find(support::NormalizeName(section));
    if (s == index_.end()) return nullptr;
    const auto k = s->second.find(support::NormalizeName(key));
    return k == s->second.end() ? nullptr : &k->second;
}

}  // namespace korvant::report
