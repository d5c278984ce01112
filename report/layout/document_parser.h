// Reading an RTF document into the document model: the character and paragraph state with its
// stack, the writers that build paragraphs, tables, frames and sections, and the parsers that
// map the control words onto them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/layout/document.h"
#include "report/layout/table.h"
#include "report/rtf_file_parser.h"
#include "report/rtf_readers.h"

namespace korvant::report {
class TTvFieldComputer;
}

namespace korvant::layout {

// The character state.
class TFontExtState {
public:
    int FontNumber = -1;  // the font table's number; -1 the document's default font
    int CharSet = 0;
    int Size = 240;  // twips
    std::uint16_t Style = 0;
    std::uint32_t Color = 0;
    int Spacing = 0;
    int Offset = 0;
};

class Tcharstatus : public TFontExtState {};
class TStackableStatus : public Tcharstatus {};

// The character and paragraph state; a copy is pushed at every "{" and restored at "}".
class TCurrStatus : public TStackableStatus {
public:
    int FirstIndent = 0;
    int Alignment = 0;
    int SpaceBefore = 0, SpaceAfter = 0;
    int LineSpacing = 0;
    bool LineMultiple = false;
    int Shading = 0;
    std::uint32_t PatternColor = 0;
    std::uint32_t BackColor = kNoColor;
    bool Keep = false, KeepNext = false, PageBreak = false;
    bool Widow = false;
    bool InTable = false;
    std::shared_ptr<TBorderDef> Border;  // shared between copies until one changes it
    std::shared_ptr<TTabs> Tabs;
    int TabKind = TTabs::kLeft;  // the kind the next "\tx" gets
    TFrameWords Frame;
    int UnicodeSkip = 1;  // "\uc"

    // The paragraph's border definition and tab stops, made its own before a change.
    TBorderDef& OwnBorder();
    TTabs& OwnTabs();
    // Back to the paragraph defaults ("\pard"); widow control stays.
    void ResetParagraph();
};

// A picture or drawing object read from its group; none when the kind is not shown.
using TPictureFactory = std::function<std::unique_ptr<TGraphic>(const report::TRtfPictReader&)>;

class TBuildDocument;

// Builds paragraphs, tables and frames into a sequence.
class TParagraphWriter {
public:
    // `doc` receives the warnings (and, for a document writer, sections and headers).
    TParagraphWriter(TBuildDocument& doc, TTextSequence* target);
    virtual ~TParagraphWriter();

    // ---- the state stack
    void PushState();
    void PopState();
    TCurrStatus& State() { return state_; }
    static constexpr std::size_t MaxStack = 100000;

    // ---- content of the current paragraph
    void AddChar(char c);
    void AddCode(std::uint8_t code);
    void AddTab();
    void AddObject(std::unique_ptr<TGraphic> object);
    // A drawing object, placed where the current paragraph begins.
    void AddPositioned(std::unique_ptr<TPageRelative> object);
    // Ends the current paragraph ("\par"); `always` also keeps an empty one.
    void FinishParagraph(bool always = true);
    bool ParagraphHasContent() const { return para_ && para_->HasContent(); }

    // ---- tables
    void StartRowDef();   // "\trowd"
    TTableDef& RowDef();  // the row definition being read
    TCellDef& PendingCell() { return cell_; }
    void CompleteCell(int right);  // "\cellx"
    void NextCell();               // "\cell"
    void EndRow();                 // "\row"
    // Puts a table that is still waiting into the sequence.
    void FlushTable();
    // Everything still open goes into the sequence (end of a group read by this writer).
    virtual void Finish();

    // ---- what the font table and colour table give
    std::function<std::uint16_t(int number, int charSet)> FontEntry;
    int DefaultTab = 1500;

    TBuildDocument& Document() { return doc_; }
    void Warn(const std::string& text);

protected:
    void SetTarget(TTextSequence* target) { target_ = target; }
    TTextSequence* Target() const { return target_; }
    bool TablePending() const { return table_ != nullptr || row_ != nullptr; }

private:
    void StartParagraph();
    void SyncCharState();
    void AddToTarget(std::unique_ptr<TImage> item);

    TBuildDocument& doc_;
    TTextSequence* target_;
    TCurrStatus state_;
    std::vector<TCurrStatus> stack_;
    std::size_t overflow_ = 0;  // groups deeper than the stack keeps
    std::unique_ptr<TAttributedText> para_;
    // The character state the paragraph's codes have reached.
    TCharState emitted_;
    bool emittedValid_ = false;
    // Tables.
    std::unique_ptr<TTableParagraph> table_;
    std::unique_ptr<TTableRow> row_;
    std::shared_ptr<TTableDef> rowDef_;
    TCellDef cell_;
    int runningRight_ = 0;
    bool cellsDropped_ = false;
    bool defsDropped_ = false;
    // The open frame (owned by the sequence).
    TTextFrame* frame_ = nullptr;
};

// Builds sections, headers and footers and the page settings into a document.
class TDocumentWriter : public TParagraphWriter {
public:
    explicit TDocumentWriter(TBuildDocument& doc);
    void NewSection();    // "\sect"
    void ResetSection();  // "\sectd"
    void Finish() override;
    // Whether the current section holds anything yet (its page can still change).
    bool SectionStarted() const;
};

// Maps the control words of a body (or of a header, footer or frame group) onto a writer.
class TRtfParagraphParser : public report::TRtfFileParser {
public:
    explicit TRtfParagraphParser(TParagraphWriter& writer);

    bool OnDestination(report::TRtfTokenizer& t, bool starred) override;
    bool OnControl(report::TRtfTokenizer& t) override;
    void OnGroupEnd(report::TRtfTokenizer& t) override;
    void OnText(report::TRtfTokenizer& t) override;

    TPictureFactory PictureFactory;
    // The first picture, drawing object or shape stops the reading (ERTFBreak "Meta Only").
    bool MetaOnly = false;
    // Text boxes and shape results read inside each other at most this deep; deeper ones are
    // skipped.
    static constexpr int MaxDrawingDepth = 8;

protected:
    // A word of the document or section settings (only the document parser knows them).
    virtual bool DocumentWord(int word, report::TRtfTokenizer& t);
    // A header or footer group (only the document parser reads them).
    virtual bool HeaderGroup(int kind, report::TRtfTokenizer& t);
    TParagraphWriter& writer_;
    // Reads a header, footer or text box group into `target` with this parser's tables.
    void ReadSubSequence(report::TRtfTokenizer& t, TTextSequence& target);

private:
    std::uint16_t FontEntryOf(int number, int charSet);
    std::uint32_t ColorOrAuto(int index, std::uint32_t automatic) const;
    void BorderWord(int word, report::TRtfTokenizer& t);
    void Picture(report::TRtfTokenizer& t);
    void Drawing(report::TRtfTokenizer& t);
    void Shape(report::TRtfTokenizer& t);

    int border_ = -1;  // the selected border: -1 none, else a TBorderTarget
    int skip_ = 0;     // characters still to skip after "\u"
    int drawingDepth_ = 0;
    std::unordered_map<std::int64_t, std::uint16_t> fontEntries_;
};

// The document and its writer exist before the parser that writes into them.
struct TDocumentHolder {
    TDocumentHolder();
    std::unique_ptr<TBuildDocument> doc_;
    std::unique_ptr<TDocumentWriter> docWriter_;
};

// A whole document: the header tables, the document and section words, and the body.
class TRtfDocumentParser : private TDocumentHolder, public TRtfParagraphParser {
public:
    TRtfDocumentParser();
    // The document read (after ParseFile).
    std::unique_ptr<TBuildDocument> TakeDocument();
    TBuildDocument& Document() { return *doc_; }

protected:
    bool DocumentWord(int word, report::TRtfTokenizer& t) override;
    bool HeaderGroup(int kind, report::TRtfTokenizer& t) override;

private:
    TDocumentWriter& Writer() { return *docWriter_; }
};

struct TReadOptions {
    // Fields left in the document are computed once more through it (none: their stored
    // results are read).
    report::TTvFieldComputer* FieldComputer = nullptr;
    TPictureFactory PictureFactory;
    // Reading stops at the first picture, drawing object or shape: the document's header,
    // settings and text before them (a first look at a document).
    bool MetaOnly = false;
};

// Reads an RTF document. Raises report::ENoRtf for what is not RTF; the field computer's
// errors (a cancelled fill-in) pass through.
std::unique_ptr<TBuildDocument> ReadRtfDocument(report::TStream& source,
                                                const TReadOptions& options = {});

}  // namespace korvant::layout
