// The document: its page settings, its sections with their content, headers and footers, and the
// document information.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "report/layout/sequence.h"

namespace korvant::layout {

// Header and footer kinds.
enum THeaderKind : int {
    kHeader = 0,   // "\header"
    kHeaderL = 1,  // "\headerl"
    kHeaderR = 2,  // "\headerr"
    kHeaderF = 3,  // "\headerf"
    kFooter = 4,   // "\footer"
    kFooterL = 5,
    kFooterR = 6,
    kFooterF = 7,
    kHeaderKinds = 8
};

// Section break kinds; the first section of a document is laid out as kBreakFirst.
enum TBreakKind : int {
    kBreakNone = 0,
    kBreakColumn = 1,
    kBreakPage = 2,
    kBreakEven = 3,
    kBreakOdd = 4,
    kBreakFirst = 5
};

class TTextSection {
public:
    virtual ~TTextSection() = default;
    TTextSequence Content;
};

// A margin or page size that the section does not set itself: the document's is used.
constexpr int kUnset = -1;

class TBuildSection : public TTextSection {
public:
    int MarginLeft = 1800, MarginTop = 1440, MarginRight = 1800, MarginBottom = 1440;
    int PageWidth = 12240, PageHeight = 15840;  // 0: the document's paper size
    int HeaderY = 720, FooterY = 720;
    // RTF's default; the first section is laid out as kBreakFirst whatever it holds, so this
    // is what a section after it without a break word of its own takes over.
    int Break = kBreakPage;
    int Columns = 1;
    int ColumnSpacing = 720;
    bool Landscape = false;
    int FirstBin = 0, OtherBin = 0;
    int PageNumberStart = 1;
    bool PageNumberRestart = false;
    std::array<std::shared_ptr<TTextSequence>, kHeaderKinds> Headers{};

    // Starts a section after this one: headers, distances, break kind, columns and
    // orientation are taken over; margins and page size are left to the document.
    std::unique_ptr<TBuildSection> Follower() const;
};

struct TDocumentInfo {
    std::string Title, Subject, Author, Operator, Keywords, Comment, DocComment;
};

class TDocument {
public:
    virtual ~TDocument() = default;
    TDocumentInfo Info;
};

class TBuildDocument : public TDocument {
public:
    TBuildDocument();

    int MarginLeft = 1800, MarginTop = 1440, MarginRight = 1800, MarginBottom = 1440;
    int PaperWidth = 11906, PaperHeight = 16838;
    bool Landscape = false;
    bool FacingPages = false;
    int Gutter = 0;
    int HyphenationZone = 720;
    bool AutoHyphenation = false;
    bool LogicalPageSize = false;
    int DefaultTab = 1500;

    std::vector<std::unique_ptr<TBuildSection>> Sections;
    TBuildSection& Current() { return *Sections.back(); }
    // Every header and footer text of the document, in reading order.
    std::vector<std::shared_ptr<TTextSequence>> HeaderFooterTexts;
    // What the reader left out of a malformed document (also written to the program log).
    std::vector<std::string> Warnings;
};

}  // namespace korvant::layout
