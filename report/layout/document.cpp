/*
 * Makes new sections: the first of a document, and one that continues its predecessor's layout.
 */
#include "report/layout/document.h"

namespace korvant::layout {

std::unique_ptr<TBuildSection> TBuildSection::Follower() const {
    auto s = std::make_unique<TBuildSection>();
    // The pointer is copied, so both sections share one text.
    s->Headers[kHeader] = Headers[kHeader];
    s->Headers[kFooter] = Headers[kFooter];
    s->HeaderY = HeaderY;
    s->FooterY = FooterY;
    s->Break = Break;
    s->Columns = Columns;
    s->ColumnSpacing = ColumnSpacing;
    s->Landscape = Landscape;
    s->MarginLeft = s->MarginTop = s->MarginRight = s->MarginBottom = kUnset;
    s->PageWidth = s->PageHeight = 0;
    return s;
}

// Current() takes back(), so the list must hold a section from the start.
TBuildDocument::TBuildDocument() { Sections.push_back(std::make_unique<TBuildSection>()); }

}  // namespace korvant::layout
