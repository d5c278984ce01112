/*
 * Turns RTF tokens into the sections, paragraphs, tables and frames of a TBuildDocument. The
 * parser's callbacks look up each control word and either change the writer's current state or
 * have the writer add something. The writer collects one paragraph at a time; at its end it copies
 * the paragraph state onto it and files it in a cell, a frame or the target sequence. Opening a
 * group saves the state, closing it restores it. Headers and drawing texts get a parser and writer
 * of their own. Finish must come last, since it delivers what is still pending.
 */
#include "report/layout/document_parser.h"

#include <algorithm>
#include <string_view>

#include "platform/cp1252.h"
#include "report/field_computer.h"
#include "report/layout/drawing_reader.h"
#include "report/layout/font_entries.h"
#include "support/log.h"

namespace korvant::layout {

using report::TRtfTokenizer;
using report::TRtfTokenKind;

namespace {

// The control words the body reader knows.
enum TWord : int {
    // WordOf answers this for a word outside the table, and OnControl then returns false.
    wNone,
    // characters
    wPlain,
    wB,
    wI,
    wCaps,
    wScaps,
    wOutl,
    wShad,
    wStrike,
    wStriked,
    wStrikedl,
    wV,
    wUp,
    wDn,
    wSub,
    wSuper,
    wNoSupersub,
    wF,
    wFs,
    wExpnd,
    wExpndtw,
    wKerning,
    wCf,
    wCb,
    wUl,
    wUlnone,
    wChcfpat,
    wChcbpat,
    wChshdng,
    // paragraphs
    wPard,
    wPar,
    wLine,
    wPage,
    wFi,
    wLi,
    wRi,
    wQl,
    wQr,
    wQj,
    wQc,
    wSb,
    wSa,
    wSl,
    wSlmult,
    wKeep,
    wKeepn,
    wPagebb,
    wWidctlpar,
    wNowidctlpar,
    wIntbl,
    wStyle,
    wTx,
    wTql,
    wTqr,
    wTqc,
    wTab,
    wShading,
    wCfpat,
    wCbpat,
    wPattern,
    wNbSpace,
    wOptHyphen,
    wNbHyphen,
    wChpgn,
    wNumpages,
    wSectnum,
    wU,
    wUc,
    wShppict,
    // borders
    wBrdrt,
    wBrdrb,
    wBrdrl,
    wBrdrr,
    wBox,
    wBrdrNoEffect,
    wBrdrth,
    wBrdrsh,
    wBrdrdb,
    wBrdrdot,
    wBrdrdash,
    wBrdrhair,
    wBrdrw,
    wBrdrcf,
    wBrsp,
    // frames
    wAbsw,
    wAbsh,
    wPosx,
    wPosnegx,
    wPosxl,
    wPosxc,
    wPosxr,
    wPosy,
    wPosnegy,
    wPosyt,
    wPosyc,
    wPosyb,
    wPhcol,
    wPhmrg,
    wPhpg,
    wPvpara,
    wPvmrg,
    wPvpg,
    wOverlay,
    wFrameIgnored,
    // tables
    wTrowd,
    wTrrh,
    wTrleft,
    wTrql,
    wTrqr,
    wTrqc,
    wTrgaph,
    wTrpaddl,
    wTrpaddr,
    wTblind,
    wTblindtype,
    wTrkeep,
    wTrhdr,
    wCellx,
    wCell,
    wRow,
    wClshdng,
    wClcfpat,
    wClcbpat,
    wClPattern,
    wClvmgf,
    wClvmrg,
    wClvertalt,
    wClvertalc,
    wClvertalb,
    wCltxlrtb,
    wCltxbtlr,
    wCltxtbrl,
    wClbrdrt,
    wClbrdrb,
    wClbrdrl,
    wClbrdrr,
    wTrbrdrt,
    wTrbrdrb,
    wTrbrdrl,
    wTrbrdrr,
    wTrbrdrh,
    wTrbrdrv,
    wClpadLeft,
    wClpadRight,
    // document and section
    wSect,
    wSectd,
    wPaperw,
    wPaperh,
    wMargl,
    wMargr,
    wMargt,
    wMargb,
    wLandscape,
    wFacingp,
    wGutter,
    wHyphhotz,
    wHyphauto,
    wLogicalPageSize,
    wDeftab,
    wMarglsxn,
    wMargrsxn,
    wMargtsxn,
    wMargbsxn,
    wPgwsxn,
    wPghsxn,
    wHeadery,
    wFootery,
    wSbknone,
    wSbkcol,
    wSbkpage,
    wSbkeven,
    wSbkodd,
    wCols,
    wColsx,
    wLndscpsxn,
    wBinfsxn,
    wBinsxn,
    wPgnstarts,
    wPgnrestart,
    wPgncont,
};

// Header and footer destinations: their kind.
const std::unordered_map<std::string_view, int>& HeaderWords() {
    static const std::unordered_map<std::string_view, int> words = {
        {"header", kHeader}, {"headerl", kHeaderL}, {"headerr", kHeaderR}, {"headerf", kHeaderF},
        {"footer", kFooter}, {"footerl", kFooterL}, {"footerr", kFooterR}, {"footerf", kFooterF},
    };
    return words;
}

const std::unordered_map<std::string_view, int>& Words() {
    static const std::unordered_map<std::string_view, int> words = {
        {"plain", wPlain},
        {"b", wB},
        {"i", wI},
        {"caps", wCaps},
        {"scaps", wScaps},
        {"outl", wOutl},
        {"shad", wShad},
        {"strike", wStrike},
        {"striked", wStriked},
        {"strikedl", wStrikedl},
        {"v", wV},
        {"up", wUp},
        {"dn", wDn},
        {"sub", wSub},
        {"super", wSuper},
        {"nosupersub", wNoSupersub},
        {"f", wF},
        {"fs", wFs},
        {"expnd", wExpnd},
        {"expndtw", wExpndtw},
        {"kerning", wKerning},
        {"cf", wCf},
        {"cb", wCb},
        {"ul", wUl},
        {"uld", wUl},
        {"uldash", wUl},
        {"uldashd", wUl},
        {"uldashdd", wUl},
        {"uldb", wUl},
        {"ulth", wUl},
        {"ulw", wUl},
        {"ulwave", wUl},
        {"ulnone", wUlnone},
        {"chcfpat", wChcfpat},
        {"chcbpat", wChcbpat},
        {"chshdng", wChshdng},

        {"pard", wPard},
        {"par", wPar},
        {"line", wLine},
        {"page", wPage},
        {"fi", wFi},
        {"li", wLi},
        {"ri", wRi},
        {"ql", wQl},
        {"qr", wQr},
        {"qj", wQj},
        {"qc", wQc},
        {"sb", wSb},
        {"sa", wSa},
        {"sl", wSl},
        {"slmult", wSlmult},
        {"keep", wKeep},
        {"keepn", wKeepn},
        {"pagebb", wPagebb},
        {"widctlpar", wWidctlpar},
        {"nowidctlpar", wNowidctlpar},
        {"intbl", wIntbl},
        {"s", wStyle},
        {"cs", wStyle},
        {"ds", wStyle},
        {"tx", wTx},
        {"tql", wTql},
        {"tqr", wTqr},
        {"tqc", wTqc},
        {"tab", wTab},
        {"shading", wShading},
        {"cfpat", wCfpat},
        {"cbpat", wCbpat},
        {"bghoriz", wPattern},
        {"bgvert", wPattern},
        {"bgfdiag", wPattern},
        {"bgbdiag", wPattern},
        {"bgcross", wPattern},
        {"bgdcross", wPattern},
        {"bgdkhoriz", wPattern},
        {"bgdkvert", wPattern},
        {"bgdkfdiag", wPattern},
        {"bgdkbdiag", wPattern},
        {"bgdkcross", wPattern},
        {"bgdkdcross", wPattern},
        {"~", wNbSpace},
        {"-", wOptHyphen},
        {"_", wNbHyphen},
        {"chpgn", wChpgn},
        {"numpages", wNumpages},
        {"sectnum", wSectnum},
        {"u", wU},
        {"uc", wUc},
        {"shppict", wShppict},

        {"brdrt", wBrdrt},
        {"brdrb", wBrdrb},
        {"brdrl", wBrdrl},
        {"brdrr", wBrdrr},
        {"box", wBox},
        {"brdrs", wBrdrNoEffect},
        {"brdrtw", wBrdrNoEffect},
        {"brdrbar", wBrdrNoEffect},
        {"brdrth", wBrdrth},
        {"brdrsh", wBrdrsh},
        {"brdrdb", wBrdrdb},
        {"brdrdot", wBrdrdot},
        {"brdrdash", wBrdrdash},
        {"brdrhair", wBrdrhair},
        {"brdrw", wBrdrw},
        {"brdrcf", wBrdrcf},
        {"brsp", wBrsp},

        {"absw", wAbsw},
        {"absh", wAbsh},
        {"posx", wPosx},
        {"posnegx", wPosnegx},
        {"posxl", wPosxl},
        {"posxi", wPosxl},
        {"posxc", wPosxc},
        {"posxr", wPosxr},
        {"posxo", wPosxr},
        {"posy", wPosy},
        {"posnegy", wPosnegy},
        {"posyt", wPosyt},
        {"posyil", wPosyt},
        {"posyc", wPosyc},
        {"posyb", wPosyb},
        {"phcol", wPhcol},
        {"phmrg", wPhmrg},
        {"phpg", wPhpg},
        {"pvpara", wPvpara},
        {"pvmrg", wPvmrg},
        {"pvpg", wPvpg},
        {"overlay", wOverlay},
        {"abslock", wFrameIgnored},
        {"dfrtext", wFrameIgnored},
        {"dfrmtxtx", wFrameIgnored},
        {"dfrmtxty", wFrameIgnored},

        {"trowd", wTrowd},
        {"trrh", wTrrh},
        {"trleft", wTrleft},
        {"trql", wTrql},
        {"trqr", wTrqr},
        {"trqc", wTrqc},
        {"trgaph", wTrgaph},
        {"trpaddl", wTrpaddl},
        {"trpaddr", wTrpaddr},
        {"tblind", wTblind},
        {"tblindtype", wTblindtype},
        {"trkeep", wTrkeep},
        {"trhdr", wTrhdr},
        {"cellx", wCellx},
        {"cell", wCell},
        {"row", wRow},
        {"clshdng", wClshdng},
        {"clcfpat", wClcfpat},
        {"clcbpat", wClcbpat},
        {"clbghoriz", wClPattern},
        {"clbgvert", wClPattern},
        {"clbgfdiag", wClPattern},
        {"clbgbdiag", wClPattern},
        {"clbgcross", wClPattern},
        {"clbgdcross", wClPattern},
        {"clbgdkhor", wClPattern},
        {"clbgdkvert", wClPattern},
        {"clbgdkfdiag", wClPattern},
        {"clbgdkbdiag", wClPattern},
        {"clbgdkcross", wClPattern},
        {"clbgdkdcross", wClPattern},
        {"clvmgf", wClvmgf},
        {"clvmrg", wClvmrg},
        {"clvertalt", wClvertalt},
        {"clvertalc", wClvertalc},
        {"clvertalb", wClvertalb},
        {"cltxlrtb", wCltxlrtb},
        {"cltxbtlr", wCltxbtlr},
        {"cltxtbrl", wCltxtbrl},
        {"clbrdrt", wClbrdrt},
        {"clbrdrb", wClbrdrb},
        {"clbrdrl", wClbrdrl},
        {"clbrdrr", wClbrdrr},
        {"trbrdrt", wTrbrdrt},
        {"trbrdrb", wTrbrdrb},
        {"trbrdrl", wTrbrdrl},
        {"trbrdrr", wTrbrdrr},
        {"trbrdrh", wTrbrdrh},
        {"trbrdrv", wTrbrdrv},
        // Word writes a cell's left padding as "\clpadt" and its top padding as "\clpadl".
        {"clpadt", wClpadLeft},
        {"clpadr", wClpadRight},

        {"sect", wSect},
        {"sectd", wSectd},
        {"paperw", wPaperw},
        {"paperh", wPaperh},
        {"margl", wMargl},
        {"margr", wMargr},
        {"margt", wMargt},
        {"margb", wMargb},
        {"landscape", wLandscape},
        {"facingp", wFacingp},
        {"gutter", wGutter},
        {"hyphhotz", wHyphhotz},
        {"hyphauto", wHyphauto},
        {"uselogicalpagesize", wLogicalPageSize},
        {"deftab", wDeftab},
        {"marglsxn", wMarglsxn},
        {"margrsxn", wMargrsxn},
        {"margtsxn", wMargtsxn},
        {"margbsxn", wMargbsxn},
        {"pgwsxn", wPgwsxn},
        {"pghsxn", wPghsxn},
        {"headery", wHeadery},
        {"footery", wFootery},
        {"sbknone", wSbknone},
        {"sbkcol", wSbkcol},
        {"sbkpage", wSbkpage},
        {"sbkeven", wSbkeven},
        {"sbkodd", wSbkodd},
        {"cols", wCols},
        {"colsx", wColsx},
        {"lndscpsxn", wLndscpsxn},
        {"binfsxn", wBinfsxn},
        {"binsxn", wBinsxn},
        {"pgnstarts", wPgnstarts},
        {"pgnrestart", wPgnrestart},
        {"pgncont", wPgncont},
    };
    return words;
}

int WordOf(const TRtfTokenizer& t) {
    if (t.Kind() != TRtfTokenKind::Control) return wNone;
    const std::string_view name = t.Token().Name();
    if (t.Token().NameLen != name.size()) return wNone;  // a cut name is no known word
    const auto& w = Words();
    const auto it = w.find(name);
    return it == w.end() ? wNone : it->second;
}

// What the border words change: a paragraph side, a row side or a cell side.
constexpr int kParaBorder = 0, kRowBorder = 10, kCellBorder = 20;

// RTF gives font sizes in half points and the state holds twentieths of a point: \fs24 becomes
// 240, which is 12 points. The limit of 3276 keeps the product, 32760, within 16 signed bits, and
// \fs0 becomes 10.
int ClampSize(std::int64_t halfPoints) {
    return static_cast<int>(std::clamp<std::int64_t>(halfPoints, 1, 3276) * 10);
}

}  // namespace

// ---- TCurrStatus -------------------------------------------------------------------------------

TBorderDef& TCurrStatus::OwnBorder() {
    // Finished paragraphs and saved states hold the same pointer, so a border in use elsewhere is
    // copied before it is changed. Without the copy, \li in a new paragraph would move the one
    // before it. A state that is the sole holder changes its object in place.
    if (!Border)
        Border = std::make_shared<TBorderDef>();
    else if (Border.use_count() > 1)
        Border = std::make_shared<TBorderDef>(*Border);
    return *Border;
}

TTabs& TCurrStatus::OwnTabs() {
    // Copied before a change for the same reason as the border: \tx inside a group must not add
    // its stop to the state outside.
    if (!Tabs)
        Tabs = std::make_shared<TTabs>(720);
    else if (Tabs.use_count() > 1)
        Tabs = std::make_shared<TTabs>(*Tabs);
    return *Tabs;
}

// \pard comes here. The character state and Widow are left alone. Left and right indent are part
// of the border definition, so dropping Border also clears \li and \ri; paragraphs already
// finished keep their own reference to it.
void TCurrStatus::ResetParagraph() {
    FirstIndent = 0;
    Alignment = 0;
    SpaceBefore = SpaceAfter = 0;
    LineSpacing = 0;
    LineMultiple = false;
    Shading = 0;
    PatternColor = 0;
    BackColor = kNoColor;
    Keep = KeepNext = PageBreak = false;
    InTable = false;
    Border.reset();
    Tabs.reset();
    TabKind = TTabs::kLeft;
    Frame = {};
}

// ---- TParagraphWriter --------------------------------------------------------------------------

TParagraphWriter::TParagraphWriter(TBuildDocument& doc, TTextSequence* target)
    : doc_(doc), target_(target) {
    // Stands until a parser puts its own font lookup here; a writer used without a parser sets its
    // text in Arial.
    FontEntry = [](int, int) { return TFontEntries::Index(0, "Arial"); };
}

TParagraphWriter::~TParagraphWriter() = default;

void TParagraphWriter::Warn(const std::string& text) {
    if (doc_.Warnings.size() < 100) doc_.Warnings.push_back(text);
    support::LogLine(text);
}

void TParagraphWriter::PushState() {
    // Groups nested deeper than MaxStack are only counted, which bounds the memory for saved
    // states, and PopState takes the count down first. With two groups over the limit, the first
    // two pops lower overflow_ to 0 and the third restores a saved state.
    if (stack_.size() >= MaxStack) {
        ++overflow_;
        return;
    }
    stack_.push_back(state_);
}

void TParagraphWriter::PopState() {
    if (overflow_ > 0) {
        --overflow_;
        return;
    }
    if (stack_.empty()) return;
    state_ = std::move(stack_.back());
    stack_.pop_back();
}

// SyncCharState calls back here when para_ is null, so para_ has to be set before the call below.
// Clearing emittedValid_ makes the new paragraph begin with its full format.
void TParagraphWriter::StartParagraph() {
    para_ = std::make_unique<TAttributedText>();
    emittedValid_ = false;
    SyncCharState();
}

// Writes format codes just before content, and only where the state differs from what the
// paragraph last received. After \b\i\b0 and one letter, an upright start gives a single style
// code with italic, since bold was gone again before anything was written. Words that change the
// state therefore need not touch the paragraph.
void TParagraphWriter::SyncCharState() {
    if (!para_) {
        StartParagraph();
        return;
    }
    TCharState want;
    want.Font = FontEntry(state_.FontNumber, state_.CharSet);
    want.Size = static_cast<std::uint16_t>(std::clamp(state_.Size, 1, 65535));
    want.Style = state_.Style;
    want.Color = state_.Color & 0xFFFFFF;
    want.Spacing = Clamp16(state_.Spacing);
    want.Offset = Clamp16(state_.Offset);
    if (emittedValid_ && want == emitted_) return;
    // A new paragraph carries the whole state, so that it can be drawn by itself.
    const bool all = !emittedValid_;
    if (all || want.Font != emitted_.Font) para_->AppendFormat(kFmtFont, want.Font);
    if (all || want.Style != emitted_.Style) para_->AppendFormat(kFmtAllStyle, want.Style);
    if (all || want.Color != emitted_.Color) para_->AppendColor(want.Color);
    if (all || want.Offset != emitted_.Offset) para_->AppendFormat(kFmtOffset, want.Offset);
    if (all || want.Size != emitted_.Size) para_->AppendFormat(kFmtSize, want.Size);
    if (all || want.Spacing != emitted_.Spacing) para_->AppendFormat(kFmtSpacing, want.Spacing);
    emitted_ = want;
    emittedValid_ = true;
}

void TParagraphWriter::AddChar(char c) {
    SyncCharState();
    para_->AppendChar(c);
}

void TParagraphWriter::AddCode(std::uint8_t code) {
    SyncCharState();
    para_->AppendCode(code);
}

void TParagraphWriter::AddTab() {
    SyncCharState();
    para_->AppendTab();
}

void TParagraphWriter::AddObject(std::unique_ptr<TGraphic> object) {
    SyncCharState();
    if (!para_->AppendObject(std::move(object)))
        Warn("Avsnittet har for mange objekter: objektet er utelatt");
}

void TParagraphWriter::AddPositioned(std::unique_ptr<TPageRelative> object) {
    // Inside a table the object goes in front of the table, whose rows come later.
    if (!state_.InTable) FlushTable();
    AddToTarget(std::move(object));
}

void TParagraphWriter::AddToTarget(std::unique_ptr<TImage> item) {
    if (target_) target_->AddItem(std::move(item));
}

void TParagraphWriter::FlushTable() {
    if (table_ && table_->Count() > 0) AddToTarget(std::move(table_));
    table_.reset();
}

// `always` keeps a paragraph without content, such as a blank line; with false it is discarded.
// Its properties are taken from the state at the paragraph mark, so a word like \qc acts on the
// whole paragraph, even when it follows the text. The state is not reset here: the next paragraph
// inherits it until \pard.
void TParagraphWriter::FinishParagraph(bool always) {
    if (!para_) StartParagraph();
    // The character state at the paragraph mark sets the height of an empty last line.
    SyncCharState();
    if (!always && !para_->HasContent()) {
        para_.reset();
        return;
    }
    std::unique_ptr<TAttributedText> p = std::move(para_);
    const TCurrStatus& s = state_;
    p->FirstIndent = ClampTwips(s.FirstIndent);
    p->Alignment = s.Alignment;
    p->SpaceBefore = std::max(0, ClampTwips(s.SpaceBefore));
    p->SpaceAfter = std::max(0, ClampTwips(s.SpaceAfter));
    p->LineSpacing = ClampTwips(s.LineSpacing);
    p->LineMultiple = s.LineMultiple;
    p->ShadingColor = ShadeColor(s.Shading, s.PatternColor, s.BackColor);
    // Tabs and borders are shared with the state, not copied; OwnTabs and OwnBorder make the copy
    // when a later word changes them.
    p->Tabs = s.Tabs;
    p->Border = s.Border;
    p->Keep = s.Keep;
    p->KeepNext = s.KeepNext;
    p->PageBreak = s.PageBreak;
    p->Widow = s.Widow;
    p->DocumentTabWidth = DefaultTab > 0 ? DefaultTab : 1500;
    StartParagraph();

    if (s.InTable) {
        if (!table_) table_ = std::make_unique<TTableParagraph>();
        if (!row_) row_ = std::make_unique<TTableRow>();
        // No cell means the row is past its limit: the paragraph is dropped, and cellsDropped_
        // holds the warning to one per row.
        if (TCellContent* cell = row_->Cell(row_->CurrentCell)) {
            cell->AddItem(std::move(p));
        } else if (!cellsDropped_) {
            cellsDropped_ = true;
            Warn("Tabellrad med mer enn 40 celler: cellene utover er utelatt");
        }
        return;
    }
    // The first paragraph outside the table closes it; the table has to enter the target before
    // that paragraph to keep the reading order.
    FlushTable();
    if (s.Frame.Any) {
        // Paragraphs with equal frame words share one frame: two with \posx1000\absw3000 go into
        // the same box, and one with \posx2000 opens another. frame_ only points at an object the
        // target owns, so it is cleared at an ordinary paragraph and in Finish.
        if (!frame_ || !(frame_->Words == s.Frame)) {
            auto f = std::make_unique<TTextFrame>(s.Frame);
            frame_ = f.get();
            AddToTarget(std::move(f));
        }
        frame_->Content.AddItem(std::move(p));
        return;
    }
    frame_ = nullptr;
    AddToTarget(std::move(p));
}

void TParagraphWriter::StartRowDef() {
    // A new object instead of a cleared one: rows already ended share the old definition and would
    // change with it.
    rowDef_ = std::make_shared<TTableDef>();
    cell_ = {};
    runningRight_ = 0;
    defsDropped_ = false;
    if (!table_) table_ = std::make_unique<TTableParagraph>();
}

TTableDef& TParagraphWriter::RowDef() {
    if (!rowDef_) rowDef_ = std::make_shared<TTableDef>();
    return *rowDef_;
}

// \cellx gives the right edge of a cell, and the width is the distance from the previous edge.
// With the row starting at 0, \cellx2000 and \cellx5000 give 2000 and 3000. An edge to the left of
// the last one, say \cellx1500 after \cellx2000, gives width 0 and leaves runningRight_ at 2000.
void TParagraphWriter::CompleteCell(int right) {
    TTableDef& d = RowDef();
    // The row's left edge is read at the first \cellx, so the words that place the row must
    // precede it.
    if (d.CellCount() == 0) runningRight_ = d.RowLeft();
    if (d.CellCount() >= kMaxCells) {
        if (!defsDropped_) {
            defsDropped_ = true;
            Warn("Raddefinisjon med mer enn 40 celler: cellene utover er utelatt");
        }
    } else {
        TCellDef c = cell_;
        c.Width = std::max(0, ClampTwips(static_cast<std::int64_t>(right) - runningRight_));
        d.Cells.push_back(c);
    }
    runningRight_ = std::max(runningRight_, ClampTwips(right));
    // Vertical alignment and text direction stay for the following cells.
    const int valign = cell_.VAlign, dir = cell_.TextDir;
    // The pending cell starts afresh, so borders, shading and merging of one cell do not reach the
    // next.
    cell_ = {};
    cell_.VAlign = valign;
    cell_.TextDir = dir;
}

void TParagraphWriter::NextCell() {
    if (!table_) table_ = std::make_unique<TTableParagraph>();
    if (!row_) row_ = std::make_unique<TTableRow>();
    // \cell ends a cell even where \intbl was never given, so the paragraph is filed as table text
    // and the flag is put back afterwards.
    const bool saved = state_.InTable;
    state_.InTable = true;
    FinishParagraph();
    state_.InTable = saved;
    if (row_->CurrentCell < kMaxCells) ++row_->CurrentCell;
}

void TParagraphWriter::EndRow() {
    if (!table_) table_ = std::make_unique<TTableParagraph>();
    if (!row_) row_ = std::make_unique<TTableRow>();
    // Text after the last "\cell" still belongs to the row.
    if (ParagraphHasContent()) {
        const bool saved = state_.InTable;
        state_.InTable = true;
        FinishParagraph();
        state_.InTable = saved;
    }
    // Rows that follow without a new \trowd use the same definition object; a row that had none
    // gets an empty one.
    row_->Def = rowDef_ ? rowDef_ : std::make_shared<TTableDef>();
    table_->AddRow(std::move(row_));
    row_.reset();
    cellsDropped_ = false;
    // table_ stays open for the next row. Text after \row counts as outside the table until \intbl
    // or \cell says otherwise, and an ordinary paragraph then closes the table.
    state_.InTable = false;
}

void TParagraphWriter::Finish() {
    // The order matters: the last paragraph may belong to the open row, the row goes into the
    // table, and the table into the target.
    if (ParagraphHasContent()) FinishParagraph();
    if (row_ && table_) {
        // A row that never got its "\row" is still shown.
        row_->Def = rowDef_ ? rowDef_ : std::make_shared<TTableDef>();
        table_->AddRow(std::move(row_));
    }
    row_.reset();
    FlushTable();
    frame_ = nullptr;
}

// ---- TDocumentWriter ---------------------------------------------------------------------------

TDocumentWriter::TDocumentWriter(TBuildDocument& doc)
    : TParagraphWriter(doc, &doc.Current().Content) {}

void TDocumentWriter::NewSection() {
    // Everything pending goes to the old section first, while the target is still its content.
    // SetTarget must follow the push, because the writer would otherwise go on filling the old
    // section.
    if (ParagraphHasContent()) FinishParagraph();
    TParagraphWriter::Finish();
    TBuildDocument& d = Document();
    d.Sections.push_back(d.Current().Follower());
    SetTarget(&d.Current().Content);
}

// \sectd copies the document's paper and margins as they are at this moment; a section made by
// Follower has them unset until then. Columns and break kind return to one column and a new page.
// Headers, their distances and the page numbering are left alone.
void TDocumentWriter::ResetSection() {
    TBuildDocument& d = Document();
    TBuildSection& s = d.Current();
    s.Columns = 1;
    s.ColumnSpacing = 720;
    s.Break = kBreakPage;
    s.FirstBin = s.OtherBin = 0;
    s.MarginLeft = d.MarginLeft;
    s.MarginTop = d.MarginTop;
    s.MarginRight = d.MarginRight;
    s.MarginBottom = d.MarginBottom;
    s.PageWidth = d.PaperWidth;
    s.PageHeight = d.PaperHeight;
    s.Landscape = d.Landscape;
}

void TDocumentWriter::Finish() { TParagraphWriter::Finish(); }

// A section may have text that has not reached its sequence yet: a paragraph in progress or a
// table still open counts as well. DocumentWord asks this to decide whether page settings still
// apply.
bool TDocumentWriter::SectionStarted() const {
    return !Target()->Empty() || ParagraphHasContent() || TablePending();
}

// ---- TRtfParagraphParser -----------------------------------------------------------------------

TRtfParagraphParser::TRtfParagraphParser(TParagraphWriter& writer) : writer_(writer) {
    // The lookup needs this parser's font table. It captures the parser, so the writer must have
    // finished before the parser goes.
    writer_.FontEntry = [this](int number, int charSet) { return FontEntryOf(number, charSet); };
}

// Finds the font entry for a font number and character set, and remembers it so that the name need
// not be looked up again. The key holds the character set in its low 16 bits and the number above
// them: font 3 with character set 2 is 3 * 65536 + 2 = 196610. A negative number means the default
// font.
std::uint16_t TRtfParagraphParser::FontEntryOf(int number, int charSet) {
    if (number < 0) number = DefFont;
    const std::int64_t key = (static_cast<std::int64_t>(number) << 16) | (charSet & 0xFFFF);
    if (auto it = fontEntries_.find(key); it != fontEntries_.end()) return it->second;
    const report::TRtfFontInfo& f = Fonts.FontOf(number);
    const std::uint16_t e = TFontEntries::Index(charSet, f.Name.empty() ? "Arial" : f.Name);
    fontEntries_.emplace(key, e);
    return e;
}

// Entry 0 and numbers outside the table mean automatic, and the caller says what that is. In a
// table of four entries, \cf3 takes the last one, while \cf0 and \cf4 give black for text;
// backgrounds pass kNoColor instead.
std::uint32_t TRtfParagraphParser::ColorOrAuto(int index, std::uint32_t automatic) const {
    if (index <= 0 || index >= ColorTable.Count()) return automatic;
    return ColorTable.ColorOf(index);
}

// Texts within headers and drawings have no pages of their own, so paper, margin and section words
// do nothing there; TRtfDocumentParser overrides this.
bool TRtfParagraphParser::DocumentWord(int, TRtfTokenizer&) { return false; }
bool TRtfParagraphParser::HeaderGroup(int, TRtfTokenizer& t) {
    report::SkipGroup(t);
    return true;
}

// Reads a nested text, such as a header or a text box, with a second writer and parser on the same
// tokenizer. They need copies of the tables, since the font and colour groups were read by this
// parser. The outer paragraph in progress is untouched. drawingDepth_ grows by one for each level,
// which lets Drawing and Shape stop endless nesting.
void TRtfParagraphParser::ReadSubSequence(TRtfTokenizer& t, TTextSequence& target) {
    TParagraphWriter w(writer_.Document(), &target);
    w.DefaultTab = writer_.DefaultTab;
    TRtfParagraphParser p(w);
    p.Fonts = Fonts;
    p.ColorTable.Colors = ColorTable.Colors;
    p.DefFont = DefFont;
    p.PictureFactory = PictureFactory;
    p.MetaOnly = MetaOnly;
    p.drawingDepth_ = drawingDepth_ + 1;
    // The group starts from the current character state; its paragraph state is fresh.
    TCurrStatus& s = w.State();
    const TCurrStatus& from = writer_.State();
    static_cast<TStackableStatus&>(s) = static_cast<const TStackableStatus&>(from);
    s.Widow = from.Widow;
    p.Parse(t);
    // A last paragraph or row without its end mark would be lost without this.
    w.Finish();
}

bool TRtfParagraphParser::OnDestination(TRtfTokenizer& t, bool starred) {
    // Comes before all returns: OnGroupEnd pops once for each group, including those consumed
    // here.
    writer_.PushState();
    if (HandleHeaderDestination(t, starred)) {
        // The group may have been the font table, which makes remembered entries stale.
        fontEntries_.clear();
        return true;
    }
    if (t.Kind() != TRtfTokenKind::Control) return false;
    const std::string_view name = t.Token().Name();
    if (auto it = HeaderWords().find(name); it != HeaderWords().end() && !starred)
        return HeaderGroup(it->second, t);
    const bool pict = t.IsControl("pict"), drawing = t.IsControl("do");
    const bool shape = t.IsControl("shp") || t.IsControl("shpgrp");
    // With MetaOnly the reading ends with an exception at the first graphic, before it is decoded.
    if ((pict || drawing || shape) && MetaOnly) throw report::ERTFBreak("Meta Only");
    if (pict) {
        Picture(t);
        return true;
    }
    if (drawing) {
        Drawing(t);
        return true;
    }
    if (shape) {
        Shape(t);
        return true;
    }
    // Footnotes are not printed; a shape's parts outside a shape group and the picture kept for
    // readers without shapes give way to the shape and the picture.
    if (t.IsControl("footnote") || t.IsControl("shprslt") || t.IsControl("nonshppict") ||
        t.IsControl("shpinst")) {
        report::SkipGroup(t);
        return true;
    }
    return false;
}

void TRtfParagraphParser::OnGroupEnd(TRtfTokenizer&) { writer_.PopState(); }

void TRtfParagraphParser::Picture(TRtfTokenizer& t) {
    report::TRtfPictReader reader;
    // The group is parsed even when there is no factory, so that its data does not end up as text.
    // A factory that returns null leaves the picture out.
    reader.Parse(t);
    if (!PictureFactory) return;
    if (auto g = PictureFactory(reader)) {
        if (!writer_.State().InTable) writer_.FlushTable();
        writer_.AddObject(std::move(g));
    }
}

namespace {
const std::string kDrawingTooLarge =
    "Tegneobjekt med mer enn " + std::to_string(TRTFDrawingObjectReader::MaxGraphics) +
    " deler eller en linje med mer enn " + std::to_string(TPolyLine::MaxPoints) +
    " punkter: resten er utelatt";
}  // namespace

void TRtfParagraphParser::Drawing(TRtfTokenizer& t) {
    // A drawing's text can hold another drawing, and each level goes through ReadSubSequence with
    // a higher drawingDepth_. At the limit the group is skipped, so that deep nesting of drawings
    // cannot exhaust the stack.
    if (drawingDepth_ >= MaxDrawingDepth) {
        report::SkipGroup(t);
        return;
    }
    TRTFDrawingObjectReader reader(
        [this](TRtfTokenizer& text, TTextSequence& target) { ReadSubSequence(text, target); });
    reader.Parse(t);
    if (reader.Dropped()) writer_.Warn(kDrawingTooLarge);
    if (auto object = reader.TakeObject()) writer_.AddPositioned(std::move(object));
}

// A shape ends in one of three ways: its object is placed, or without one its result text is read
// as body, or nothing is added. The result is RTF held in a stream of its own, so a second
// tokenizer feeds it to this same parser, and its text joins the paragraph in progress. That
// tokenizer gets the double-byte setup and current font, as its bytes are to be read like those
// around it.
void TRtfParagraphParser::Shape(TRtfTokenizer& t) {
    if (drawingDepth_ >= MaxDrawingDepth) {
        report::SkipGroup(t);
        return;
    }
    TRTFShapeObject shape(
        [this](TRtfTokenizer& text, TTextSequence& target) { ReadSubSequence(text, target); },
        DoubleByteSetup(), t.CurrentFont());
    shape.Parse(t);
    if (auto object = shape.TakeObject()) {
        if (shape.Dropped) writer_.Warn(kDrawingTooLarge);
        writer_.AddPositioned(std::move(object));
        return;
    }
    if (!shape.HasResult) return;
    // A result without a drawing object is read as the body's own text, in the shape's group.
    ++drawingDepth_;
    // The result can hold shapes again, so it counts as a level; the count must also go down when
    // the parsing throws.
    try {
        shape.Result.Rewind();
        TRtfTokenizer result(shape.Result);
        result.SetDoubleByte(DoubleByteSetup(), t.CurrentFont());
        Parse(result);
    } catch (...) {
        --drawingDepth_;
        throw;
    }
    --drawingDepth_;
}

void TRtfParagraphParser::OnText(TRtfTokenizer& t) {
    if (skip_ > 0) {
        --skip_;
        return;
    }
    writer_.AddChar(t.Token().Char());
}

// Border words come in two kinds. One picks a side and stores it in border_, as a group (0, 10 or
// 20) plus a side; the other changes the side picked last. After \trbrdrb, border_ is 10 +
// kBottom, so \brdrw15 goes to the row definition, and the remainder by 10 gives back kBottom.
// Side codes must therefore stay below 10.
void TRtfParagraphParser::BorderWord(int word, TRtfTokenizer& t) {
    TCurrStatus& s = writer_.State();
    int target = -1;
    switch (word) {
        case wBrdrt: target = kParaBorder + kTop; break;
        case wBrdrb: target = kParaBorder + kBottom; break;
        case wBrdrl: target = kParaBorder + kLeft; break;
        case wBrdrr: target = kParaBorder + kRight; break;
        case wBox: target = kParaBorder + kAllSides; break;
        case wClbrdrt: target = kCellBorder + kTop; break;
        case wClbrdrb: target = kCellBorder + kBottom; break;
        case wClbrdrl: target = kCellBorder + kLeft; break;
        case wClbrdrr: target = kCellBorder + kRight; break;
        case wTrbrdrt: target = kRowBorder + kTop; break;
        case wTrbrdrb: target = kRowBorder + kBottom; break;
        case wTrbrdrl: target = kRowBorder + kLeft; break;
        case wTrbrdrr: target = kRowBorder + kRight; break;
        case wTrbrdrh: target = kRowBorder + kTopBottom; break;
        case wTrbrdrv: target = kRowBorder + kLeftRight; break;
        default: break;
    }
    if (target >= 0) {
        border_ = target;
        return;
    }
    // No side has been picked since \pard, so the style word has nothing to change.
    if (border_ < 0) return;
    TBorderDef* def = nullptr;
    if (border_ >= kCellBorder)
        def = &writer_.PendingCell();
    else if (border_ >= kRowBorder)
        def = &writer_.RowDef();
    else
        def = &s.OwnBorder();
    const int side = border_ % 10;
    const int p = t.Param(0);
    def->ForSides(side, [&](TBorderElement& e) {
        switch (word) {
            case wBrdrw: e.Width = std::clamp(p, 0, 255); break;
            // Doubles the width set so far, so the order counts: \brdrw20\brdrth gives 40,
            // \brdrth\brdrw20 gives 20.
            case wBrdrth: e.Width = std::min(e.Width * 2, 255); break;
            case wBrdrcf: e.Color = ColorOrAuto(p, 0); break;
            case wBrsp: e.Spacing = std::clamp(p, 0, 1440); break;
            case wBrdrhair: e.Style = 1; break;
            case wBrdrsh: e.Style = 2; break;
            case wBrdrdb: e.Style = 3; break;
            case wBrdrdash: e.Style = 4; break;
            case wBrdrdot: e.Style = 5; break;
            default: break;
        }
    });
}

// Header words go first, then the word table decides: an unknown word returns false, a known one
// true, also when it has no effect. State words set the writer's state for what follows; text,
// paragraph and cell words act at once.
bool TRtfParagraphParser::OnControl(TRtfTokenizer& t) {
    if (HandleHeaderWord(t)) return true;
    const int word = WordOf(t);
    if (word == wNone) return false;
    TCurrStatus& s = writer_.State();
    const int p = t.Param(0);
    const bool on = t.ParamBool();
    auto toggle = [&](TStyleFlag f) {
        s.Style = on ? static_cast<std::uint16_t>(s.Style | (1u << f))
                     : static_cast<std::uint16_t>(s.Style & ~(1u << f));
    };
    // Any frame word makes the paragraph a framed one, so each case takes the frame through here;
    // \pard clears the mark again.
    auto frame = [&]() -> TFrameWords& {
        s.Frame.Any = true;
        return s.Frame;
    };
    switch (word) {
        case wPlain:
            s.Style = 0;
            s.Spacing = 0;
            s.Color = 0;
            s.Size = 240;
            s.FontNumber = DefFont;
            s.CharSet = 0;
            break;
        case wB: toggle(kBold); break;
        case wI: toggle(kItalic); break;
        case wCaps: toggle(kCaps); break;
        case wScaps: toggle(kSmallCaps); break;
        case wOutl: toggle(kOutline); break;
        case wShad: toggle(kShadow); break;
        case wStrike:
        case wStriked:
        case wStrikedl: toggle(kStrike); break;
        case wV: toggle(kHidden); break;
        case wUl: toggle(kUnderline); break;
        case wUlnone: s.Style = static_cast<std::uint16_t>(s.Style & ~(1u << kUnderline)); break;
        case wUp: s.Offset = ClampTwips(-10LL * t.Param(6)); break;
        case wDn: s.Offset = ClampTwips(10LL * t.Param(6)); break;
        case wSub:
            s.Style =
                static_cast<std::uint16_t>((s.Style | (1u << kSubscript)) & ~(1u << kSuperscript));
            break;
        case wSuper:
            s.Style =
                static_cast<std::uint16_t>((s.Style | (1u << kSuperscript)) & ~(1u << kSubscript));
            break;
        case wNoSupersub:
            s.Style =
                static_cast<std::uint16_t>(s.Style & ~((1u << kSubscript) | (1u << kSuperscript)));
            break;
        case wF:
            s.FontNumber = std::max(0, p);
            s.CharSet = Fonts.FontOf(s.FontNumber).CharSet;
            break;
        case wFs: s.Size = ClampSize(t.Param(24)); break;
        // \expnd counts quarter points and \expndtw twentieths: \expnd4 and \expndtw20 both give
        // 20, one point.
        case wExpnd: s.Spacing = Clamp16(5LL * p); break;
        case wExpndtw: s.Spacing = Clamp16(p); break;
        case wCf: s.Color = ColorOrAuto(p, 0); break;
        case wKerning:
        case wCb:
        case wChcfpat:
        case wChcbpat:
        case wChshdng:
        case wStyle:
        case wPattern:
        case wShppict:
        case wBrdrNoEffect:
        case wFrameIgnored:
        case wTblindtype:
        case wClPattern: break;

        case wPard:
            s.ResetParagraph();
            // Border style words after \pard must not reach a side picked for an earlier
            // paragraph.
            border_ = -1;
            break;
        case wPar: writer_.FinishParagraph(); break;
        case wLine: writer_.AddCode(kCodeLineBreak); break;
        case wPage: writer_.AddCode(kCodePageBreak); break;
        case wFi: s.FirstIndent = ClampTwips(p); break;
        case wLi: s.OwnBorder().LeftIndent = Clamp16(p); break;
        case wRi: s.OwnBorder().RightIndent = Clamp16(p); break;
        case wQl: s.Alignment = 0; break;
        case wQr: s.Alignment = 1; break;
        case wQj: s.Alignment = 2; break;
        case wQc: s.Alignment = 3; break;
        case wSb: s.SpaceBefore = ClampTwips(p); break;
        case wSa: s.SpaceAfter = ClampTwips(p); break;
        // \sl1000 is RTF's way of asking for automatic line spacing, held as 0.
        case wSl: s.LineSpacing = p == 1000 ? 0 : ClampTwips(p); break;
        case wSlmult: s.LineMultiple = on; break;
        case wKeep: s.Keep = on; break;
        case wKeepn: s.KeepNext = on; break;
        case wPagebb: s.PageBreak = on; break;
        case wWidctlpar: s.Widow = true; break;
        case wNowidctlpar: s.Widow = false; break;
        case wIntbl: s.InTable = true; break;
        case wTx:
            if (!s.OwnTabs().Add(p, static_cast<std::uint8_t>(s.TabKind)))
                writer_.Warn("Avsnitt med mer enn 33 tabulatorstopp: stoppene utover er utelatt");
            // The kind holds for one stop: \tqr\tx5000\tx7000 gives a right stop at 5000 and a
            // left one at 7000.
            s.TabKind = TTabs::kLeft;
            break;
        case wTql: s.TabKind = TTabs::kLeft; break;
        case wTqr: s.TabKind = TTabs::kRight; break;
        case wTqc: s.TabKind = TTabs::kCentre; break;
        case wTab: writer_.AddTab(); break;
        // In hundredths of a percent, so 2500 is a quarter.
        case wShading: s.Shading = std::clamp(p, 0, 10000); break;
        case wCfpat: s.PatternColor = ColorOrAuto(p, 0); break;
        case wCbpat: s.BackColor = ColorOrAuto(p, kNoColor); break;
        case wNbSpace: writer_.AddCode(kCodeNbSpace); break;
        case wNbHyphen: writer_.AddCode(kCodeNbHyphen); break;
        case wOptHyphen: writer_.AddCode(kCodeOptHyphen); break;
        // Page numbers are not known while reading, so an object holds the place in the text.
        case wChpgn: writer_.AddObject(std::make_unique<TPageNumber>()); break;
        case wNumpages: writer_.AddObject(std::make_unique<TNumPages>()); break;
        case wSectnum: writer_.AddObject(std::make_unique<TSectionNumber>()); break;
        case wU: {
            const char32_t c = static_cast<char32_t>(p < 0 ? p + 65536 : p);
            const int byte = platform::unicodeToCp1252(c);
            // A character of the code page is text; any other is drawn by itself.
            if (byte >= 32)
                writer_.AddChar(static_cast<char>(byte));
            else if (c >= 32)
                writer_.AddObject(std::make_unique<TUniCodeSymbolGraphic>(c));
            skip_ = s.UnicodeSkip;
            break;
        }
        case wUc: s.UnicodeSkip = std::clamp(p, 0, 16); break;

        case wBrdrt:
        case wBrdrb:
        case wBrdrl:
        case wBrdrr:
        case wBox:
        case wBrdrth:
        case wBrdrsh:
        case wBrdrdb:
        case wBrdrdot:
        case wBrdrdash:
        case wBrdrhair:
        case wBrdrw:
        case wBrdrcf:
        case wBrsp:
        case wClbrdrt:
        case wClbrdrb:
        case wClbrdrl:
        case wClbrdrr:
        case wTrbrdrt:
        case wTrbrdrb:
        case wTrbrdrl:
        case wTrbrdrr:
        case wTrbrdrh:
        case wTrbrdrv: BorderWord(word, t); break;

        case wAbsw: frame().Width = std::max(0, ClampTwips(p)); break;
        // The sign is kept: RTF uses a negative height for an exact one and a positive one for a
        // minimum.
        case wAbsh: frame().Height = ClampTwips(p); break;
        case wPosx:
            frame().X = ClampTwips(p);
            s.Frame.HPos = TRelPos::Offset;
            break;
        case wPosnegx:
            frame().X = ClampTwips(-static_cast<std::int64_t>(p));
            s.Frame.HPos = TRelPos::Offset;
            break;
        // \posxi arrives here too, and \posxo together with \posxr: inside and outside count as
        // left and right whatever the page.
        case wPosxl: frame().HPos = TRelPos::Start; break;
        case wPosxc: frame().HPos = TRelPos::Centre; break;
        case wPosxr: frame().HPos = TRelPos::End; break;
        case wPosy:
            frame().Y = ClampTwips(p);
            s.Frame.VPos = TRelPos::Offset;
            break;
        case wPosnegy:
            frame().Y = ClampTwips(-static_cast<std::int64_t>(p));
            s.Frame.VPos = TRelPos::Offset;
            break;
        case wPosyt: frame().VPos = TRelPos::Start; break;
        case wPosyc: frame().VPos = TRelPos::Centre; break;
        case wPosyb: frame().VPos = TRelPos::End; break;
        case wPhcol: frame().HRef = TRelRef::ColumnOrPara; break;
        case wPhmrg: frame().HRef = TRelRef::Margin; break;
        case wPhpg: frame().HRef = TRelRef::Page; break;
        case wPvpara: frame().VRef = TRelRef::ColumnOrPara; break;
        case wPvmrg: frame().VRef = TRelRef::Margin; break;
        case wPvpg: frame().VRef = TRelRef::Page; break;
        case wOverlay: frame().Overlay = on; break;

        case wTrowd: writer_.StartRowDef(); break;
        case wTrrh: writer_.RowDef().Height = ClampTwips(p); break;
        case wTrleft: writer_.RowDef().Left = ClampTwips(p); break;
        case wTrql: writer_.RowDef().Align = 0; break;
        case wTrqr: writer_.RowDef().Align = 1; break;
        // The codes follow paragraph alignment, where 2 is justified; hence 3 for centred.
        case wTrqc: writer_.RowDef().Align = 3; break;
        case wTrgaph: writer_.RowDef().GapH = std::max(0, ClampTwips(p)); break;
        case wTrpaddl: writer_.RowDef().PadLeft = std::max(0, ClampTwips(p)); break;
        case wTrpaddr: writer_.RowDef().PadRight = std::max(0, ClampTwips(p)); break;
        case wTblind: writer_.RowDef().Indent = ClampTwips(p); break;
        case wTrkeep: writer_.RowDef().Keep = on; break;
        case wTrhdr: writer_.RowDef().Header = on; break;
        // Closes the cell described so far, so cell words must come before their \cellx.
        case wCellx: writer_.CompleteCell(ClampTwips(p)); break;
        case wCell: writer_.NextCell(); break;
        case wRow: writer_.EndRow(); break;
        case wClshdng: writer_.PendingCell().Shading = std::clamp(p, 0, 10000); break;
        case wClcfpat: writer_.PendingCell().PatternColor = ColorOrAuto(p, 0); break;
        case wClcbpat: writer_.PendingCell().BackColor = ColorOrAuto(p, kNoColor); break;
        // 1 starts a vertical merge and 2 continues it from the row above.
        case wClvmgf: writer_.PendingCell().VMerge = 1; break;
        case wClvmrg: writer_.PendingCell().VMerge = 2; break;
        case wClvertalt: writer_.PendingCell().VAlign = 0; break;
        case wClvertalc: writer_.PendingCell().VAlign = 1; break;
        case wClvertalb: writer_.PendingCell().VAlign = 2; break;
        case wCltxlrtb: writer_.PendingCell().TextDir = 0; break;
        case wCltxbtlr: writer_.PendingCell().TextDir = 1; break;
        case wCltxtbrl: writer_.PendingCell().TextDir = 2; break;
        case wClpadLeft: writer_.PendingCell().PadLeft = std::max(0, ClampTwips(p)); break;
        case wClpadRight: writer_.PendingCell().PadRight = std::max(0, ClampTwips(p)); break;

        default:
            if (!DocumentWord(word, t)) return true;
            break;
    }
    return true;
}

// ---- TRtfDocumentParser ------------------------------------------------------------------------

TDocumentHolder::TDocumentHolder()
    : doc_(std::make_unique<TBuildDocument>()),
      docWriter_(std::make_unique<TDocumentWriter>(*doc_)) {}

// The writer must exist before the parser base receives it, so TDocumentHolder, which makes
// document and writer, has to stand ahead of TRtfParagraphParser in the list of base classes. A
// section by itself starts with 12240 by 15840, so the document's own sizes are copied over it.
TRtfDocumentParser::TRtfDocumentParser() : TRtfParagraphParser(*docWriter_) {
    // A new document: A4 with the usual margins until the document says otherwise.
    TBuildSection& s = doc_->Current();
    s.MarginLeft = doc_->MarginLeft;
    s.MarginTop = doc_->MarginTop;
    s.MarginRight = doc_->MarginRight;
    s.MarginBottom = doc_->MarginBottom;
    s.PageWidth = doc_->PaperWidth;
    s.PageHeight = doc_->PaperHeight;
}

bool TRtfDocumentParser::HeaderGroup(int kind, TRtfTokenizer& t) {
    auto seq = std::make_shared<TTextSequence>();
    ReadSubSequence(t, *seq);
    // A second header of the same kind replaces the pointer, not the text, so earlier sections
    // that share the old one keep it. HeaderFooterTexts holds each text, replaced ones too.
    doc_->Current().Headers[static_cast<std::size_t>(kind)] = seq;
    doc_->HeaderFooterTexts.push_back(seq);
    return true;
}

bool TRtfDocumentParser::DocumentWord(int word, TRtfTokenizer& t) {
    TBuildDocument& d = *doc_;
    TBuildSection& s = d.Current();
    const int p = ClampTwips(t.Param(0));
    // Tells a missing number from a zero: \paperw alone gives RTF's default 12240, \paperw0 gives
    // 0.
    const bool has = t.Token().HasParam;
    // The document's paper and margins reach the current section only before its text: a
    // document included in the middle (a report table with a header of its own) must not turn
    // the pages already begun.
    TBuildSection scratch;
    // Values written to `scratch` are thrown away, but the document still takes them. So
    // \margl1000 after text leaves the current section as it is, and the next \sectd copies 1000.
    TBuildSection& page = Writer().SectionStarted() ? scratch : s;
    switch (word) {
        case wSect: Writer().NewSection(); break;
        case wSectd: Writer().ResetSection(); break;
        case wPaperw:
            d.PaperWidth = has ? p : 12240;
            page.PageWidth = d.PaperWidth;
            break;
        case wPaperh:
            d.PaperHeight = has ? p : 15840;
            page.PageHeight = d.PaperHeight;
            break;
        case wMargl: page.MarginLeft = d.MarginLeft = has ? p : 1800; break;
        case wMargr: page.MarginRight = d.MarginRight = has ? p : 1800; break;
        case wMargt: page.MarginTop = d.MarginTop = has ? p : 1440; break;
        case wMargb: page.MarginBottom = d.MarginBottom = has ? p : 1440; break;
        case wLandscape: d.Landscape = s.Landscape = t.ParamBool(); break;
        case wFacingp: d.FacingPages = t.ParamBool(); break;
        case wGutter: d.Gutter = p; break;
        case wHyphhotz: d.HyphenationZone = has ? p : 720; break;
        case wHyphauto: d.AutoHyphenation = t.ParamBool(); break;
        case wLogicalPageSize: d.LogicalPageSize = t.ParamBool(); break;
        case wDeftab:
            d.DefaultTab = p > 0 ? p : 1500;
            // Finished paragraphs take the tab width from the writer, so it needs the new value
            // too; paragraphs finished earlier keep theirs.
            writer_.DefaultTab = d.DefaultTab;
            break;
        case wMarglsxn: s.MarginLeft = has ? p : 1800; break;
        case wMargrsxn: s.MarginRight = has ? p : 1800; break;
        case wMargtsxn: s.MarginTop = has ? p : 1440; break;
        case wMargbsxn: s.MarginBottom = has ? p : 1440; break;
        case wPgwsxn: s.PageWidth = has ? p : 12240; break;
        case wPghsxn: s.PageHeight = has ? p : 15840; break;
        case wHeadery: s.HeaderY = has ? p : 720; break;
        case wFootery: s.FooterY = has ? p : 720; break;
        case wSbknone: s.Break = kBreakNone; break;
        case wSbkcol: s.Break = kBreakColumn; break;
        case wSbkpage: s.Break = kBreakPage; break;
        case wSbkeven: s.Break = kBreakEven; break;
        case wSbkodd: s.Break = kBreakOdd; break;
        case wCols: s.Columns = std::clamp(has ? p : 1, 1, 32); break;
        case wColsx: s.ColumnSpacing = std::max(0, has ? p : 720); break;
        case wLndscpsxn: s.Landscape = t.ParamBool(); break;
        case wBinfsxn: s.FirstBin = p; break;
        case wBinsxn: s.OtherBin = p; break;
        case wPgnstarts: s.PageNumberStart = has ? p : 1; break;
        case wPgnrestart: s.PageNumberRestart = true; break;
        case wPgncont: s.PageNumberRestart = false; break;
        default: return false;
    }
    return true;
}

namespace {

void CopyInfo(const report::TInfoGroupParser& from, TDocumentInfo& to) {
    to.Title = from.Title;
    to.Subject = from.Subject;
    to.Author = from.Author;
    to.Operator = from.Operator;
    to.Keywords = from.Keywords;
    to.Comment = from.Comment;
    to.DocComment = from.DocComment;
}

}  // namespace

// To be called once, after parsing. Finish delivers the last paragraph and table while the
// document is still here; afterwards doc_ is null and the parser cannot be used again.
std::unique_ptr<TBuildDocument> TRtfDocumentParser::TakeDocument() {
    Writer().Finish();
    CopyInfo(Info, doc_->Info);
    return std::move(doc_);
}

// Parses the source directly, or first lets the field computer turn it into a computed copy and
// parses that instead.
std::unique_ptr<TBuildDocument> ReadRtfDocument(report::TStream& source,
                                                const TReadOptions& options) {
    TRtfDocumentParser parser;
    parser.PictureFactory = options.PictureFactory;
    parser.MetaOnly = options.MetaOnly;
    if (options.FieldComputer) {
        report::TRtfStringStream computed(options.FieldComputer->ReadStream(source));
        parser.ParseFile(computed);
        auto doc = parser.TakeDocument();
        // The field computer's copy leaves the information group out; its reading kept it.
        if (const report::TRtfFileParser* last = options.FieldComputer->LastDocument())
            CopyInfo(last->Info, doc->Info);
        return doc;
    }
    parser.ParseFile(source);
    return parser.TakeDocument();
}

}  // namespace korvant::layout
