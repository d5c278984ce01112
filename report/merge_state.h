// The run state of one template merge: levels and flags of the control flow, the scopes of
// included files with their margins, the page breaks, the loop variables, the INI data and the
// character handlers that read fields and commands out of the template's text.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "controls/dates.h"
#include "report/merge_commands.h"
#include "report/merge_engine.h"
#include "report/merge_text.h"
#include "report/rtf_stream.h"
#include "report/rtf_tokenizer.h"
#include "support/ini.h"
#include "support/log.h"

namespace korvant::report {

struct TMergeRun;

struct TForDataItem {
    std::string Name;
    std::int32_t Value = 0;
    std::int32_t Last = 0;
};

// Innermost loop first.
class TForDataList {
public:
    TForDataItem& Push(TForDataItem item) {
        items_.push_front(std::move(item));
        return items_.front();
    }
    void Remove(const TForDataItem* item);
    TForDataItem* Find(std::string_view name);
    void Clear() { items_.clear(); }
    bool Empty() const { return items_.empty(); }

private:
    std::deque<TForDataItem> items_;
};

// Left, top, right, bottom (twips); kNoMargin where no source set the margin, so that it keeps
// the document's.
using TMargins = std::array<std::int32_t, 4>;
inline constexpr std::int32_t kNoMargin = -1;
inline constexpr TMargins kNoMargins{kNoMargin, kNoMargin, kNoMargin, kNoMargin};
enum { kMargL = 0, kMargT = 1, kMargR = 2, kMargB = 3 };

struct TPageBreakProperties {
    std::uint64_t Position = 0;  // of the placeholder in the output
    long Depth = 0;              // body groups open at the break
    TMargins Margins = kNoMargins;
    bool Landscape = false;
    bool NewSectionRestart = false;  // FIRSTPAGE
    bool OddPage = false;            // FIRSTPAGE or ODDPAGE
    bool HasHeaderOrFooter = false;
};

struct TDocumentProperties {
    TMargins Margins = kNoMargins;
    bool Landscape = false;
    bool HasText = false;
    bool HasHeaderOrFooter = false;
    long Depth = 0;
    int PageBreak = -1;  // index of the page break the scope belongs to
    // Document level only: where the digits of \margl, \margt, \margr, \margb were written.
    std::array<std::optional<std::uint64_t>, 4> MarginPositions{};
};

struct TLevel {
    bool Skip = false;
    std::optional<std::vector<std::string>> SavedSections;
};

class TFlowHandler {
public:
    TFlowHandler();

    // Output is active when no level up to the current one skips.
    bool Active() const { return skipping_ == 0; }
    int CurrentLevel() const { return static_cast<int>(Levels.size()) - 1; }
    void OpenLevel(bool skip, const std::vector<std::string>* sections);
    // Removes the current level and gives back the INI section list saved with it.
    std::optional<std::vector<std::string>> CloseLevel();
    void ToggleSkip();

    std::vector<TLevel> Levels;
    bool TextWritten = false;
    bool LineHasText = false;
    bool DropNextBreak = false;
    bool DropSpaces = false;
    bool RawMode = false;
    bool FirstPageUsed = false;
    bool HoistNextGroup = false;
    long HoistDepth = -1;  // depth the hoisted picture group was opened at
    long HoistClosed = 0;  // groups closed in front of it
    bool SectdSeen = false;
    long Depth = 0;                              // body groups open in the output
    std::vector<TDocumentProperties> Documents;  // document level first, innermost last
    std::vector<TPageBreakProperties> PageBreaks;

    TDocumentProperties& Current() { return Documents.back(); }
    bool AtDocumentLevel() const { return Documents.size() == 1; }

private:
    int skipping_ = 0;  // levels with the skip flag
};

// The merge INI file and the sections that plain names are searched in.
struct TIniFileData {
    explicit TIniFileData(const std::filesystem::path& fileName);
    std::vector<std::string> AllSections() const;
    // The value of a key in a section, names folded as the INI layer folds them; null when the
    // file has no such key there.
    const std::string* Value(std::string_view section, std::string_view key) const;
    std::unique_ptr<support::TBrixIni> Ini;
    std::vector<std::string> Sections;

private:
    // Made once when the file is read: folded section (the first of that name) -> folded key
    // (its first line) -> value, so that a lookup costs the same however large the file is.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> index_;
};

// Folded as the merge compares names (Windows-1252 letters in upper case).
inline std::string FoldedName(std::string_view name) { return text::UpperCaseCp1252(name); }

// Name -> value, names compared as the merge compares them; the first of a name wins.
class TNameIndex {
public:
    void Add(std::string_view name, std::string value) {
        index_.emplace(FoldedName(name), std::move(value));
    }
    void Set(std::string_view name, std::string value) {
        index_[FoldedName(name)] = std::move(value);
    }
    const std::string* Find(std::string_view name) const {
        const auto it = index_.find(FoldedName(name));
        return it == index_.end() ? nullptr : &it->second;
    }
    bool Empty() const { return index_.empty(); }

private:
    std::unordered_map<std::string, std::string> index_;
};

// ---- character handlers ----------------------------------------------------------------------

class TCharHandler {
public:
    explicit TCharHandler(TMergeRun& run) : Run(run) {}
    // Frees the chain of children one by one: fields nested a million deep must not recurse.
    virtual ~TCharHandler() {
        std::unique_ptr<TCharHandler> child = std::move(Child);
        while (child) {
            std::unique_ptr<TCharHandler> next = std::move(child->Child);
            child.reset();
            child = std::move(next);
        }
    }
    TCharHandler(const TCharHandler&) = delete;
    TCharHandler& operator=(const TCharHandler&) = delete;

    virtual void AttachChild(std::unique_ptr<TCharHandler> child);
    // True when the character was consumed. The base starts a field at "{" and a command at
    // "@" (not in raw mode).
    virtual bool HandleChar(TMergeChar c);
    virtual void AppendChar(TMergeChar c);
    virtual void Started() {}
    // Takes the finished child's text and non-breaking-space flag, and frees the child.
    virtual void ChildDone();
    virtual void Finish() { Finished = true; }

    // HandleChar, then AppendChar.
    void Feed(TMergeChar c);

    TMergeRun& Run;
    bool Finished = false;
    TMergeText Buffer;
    bool Consumed = false;
    std::unique_ptr<TCharHandler> Child;
    TCharHandler* Parent = nullptr;
    bool NonBreaking = false;
};

class TTextCharHandler : public TCharHandler {
public:
    using TCharHandler::TCharHandler;
    bool HandleChar(TMergeChar c) override;
    void AppendChar(TMergeChar c) override;
    void ChildDone() override;
};

class TMergeCharHandler : public TCharHandler {
public:
    using TCharHandler::TCharHandler;
    bool HandleChar(TMergeChar c) override;
};

class TParamCharHandler : public TCharHandler {
public:
    using TCharHandler::TCharHandler;
    bool HandleChar(TMergeChar c) override;
    int Depth = 0;
};

class TCmdCharHandler : public TCharHandler {
public:
    using TCharHandler::TCharHandler;
    bool HandleChar(TMergeChar c) override;
    void AppendChar(TMergeChar) override {}
    void ChildDone() override;

    TCommandKind Kind = TCommandKind::None;
    std::string Name;
    TMergeText Param;  // trimmed; a value's command characters marked
    bool ParamDone = false;
    bool WaitingForNext = false;   // FOR, IF, SKIP after executing
    TForDataItem* Loop = nullptr;  // the loop item of a FOR

private:
    void Execute();
    void Combine(TCmdCharHandler& next);
};

// ---- the run --------------------------------------------------------------------------------

// Everything one Convert works with; made at its start and freed at its end. Its members are
// defined where a newcomer looks for them: merge_engine.cpp (reading the template's tokens),
// merge_flow.cpp (characters, fields, levels), merge_commands.cpp (the "@" commands and
// inclusion) and merge_output.cpp (writing, margins and section breaks).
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
    TNameIndex Variables;  // SET
    // The engine's name/value pairs and name=value lines, indexed once per merge.
    TNameIndex Values, ValueList;
    std::vector<std::unique_ptr<TChain>> Chains;
    TMemoryStream Output;
    std::size_t SinceLineBreak = 0;
    std::unique_ptr<TIniFileData> IniData;
    std::unique_ptr<TGroup> Group;
    std::unique_ptr<TMergeFieldComputer> FieldComputer;
    std::array<std::unique_ptr<support::TLogFile>, 4>
        Logs;  // A tokens, B output, C words, D progress
    TMargins FirstTextMargins = kNoMargins;
    std::optional<TMergeChar> Refeed;
    int Destinations = 0;  // open destination groups (shapes, headers, starred groups ...)
    TRtfTokenizer* Reading =
        nullptr;  // the innermost tokenizer: of the template, a field, an include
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
    void WritePiece(TMergeTextView piece, bool nonBreaking);
    void WritePlainChar(TMergeChar c);
    void WritePlainRun(std::string_view text);

    // Characters.
    TChain& Chain() { return *Chains.back(); }
    void PushChain();
    void PopChain();
    void FeedChar(TMergeChar c);
    // After a plain character at the top: the plain text that follows it in the source, at once.
    void TakePlainRun(TRtfTokenizer& t);
    void Settle(TChain& chain);
    void EmitTop(TChain& chain);
    void FinishChain(TChain& chain);

    // Tokens.
    // The open groups of a reader: whether their "{" was written, and whether they are a
    // destination (see Destinations).
    static constexpr std::uint8_t kGroupNotWritten = 0, kGroupWritten = 1, kGroupDestination = 2;
    bool Destination(TRtfTokenizer& t, bool starred, std::vector<std::uint8_t>& groups);
    void GroupEnd(std::vector<std::uint8_t>& groups);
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
    void Link(TMergeTextView name, TForDataItem* loop);
    void Insert(TMergeTextView name, TForDataItem* loop);
    void IniSections(TMergeTextView list);
    void Set(TMergeTextView param);
    TForDataItem& For(TMergeTextView param);
    std::string Lookup(std::string_view name);
    double Evaluate(std::string_view text);

    // After the merge.
    void Patch();
};

}  // namespace korvant::report
