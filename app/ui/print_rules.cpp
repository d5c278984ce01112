/*
 * Decides which panels the printouts page shows for a print choice and customer, and where they
 * stand. PrintPanelShown gives the visibility, StackPanels turns heights and visibility into tops,
 * and ScrollAfterLayout turns a top into a scroll position. No state is kept between calls.
 */
#include "app/ui/print_rules.h"

#include "text/cp1252_case.h"

#include <algorithm>
#include <cstddef>

namespace korvant::ui {

namespace {

using P = TPrintPanel;

// Indexed by the enum's value, so the order here must follow TPrintPanel.
constexpr const char* kPanelNames[kPrintPanelCount] = {
    "pnNoEdit",  "pnObjektLaan", "pnObjekt1Leasing", "pnObjekt2Leasing", "pnSaksbeh",
    "pnSelger",  "pnKunde1A",    "pnKunde1B",        "pnKunde1C",        "pnKunde1D",
    "pnKunde1E", "pnEktefelle",  "pnOkonomi",        "pnHusstand",
};

bool Between(int choice, int first, int last) { return choice >= first && choice <= last; }

}  // namespace

const char* PrintPanelName(TPrintPanel panel) { return kPanelNames[static_cast<int>(panel)]; }

std::array<TPrintPanel, kPrintPanelCount> PrintPanels() {
    std::array<TPrintPanel, kPrintPanelCount> all{};
    for (int i = 0; i < kPrintPanelCount; ++i) all[static_cast<std::size_t>(i)] = TPrintPanel(i);
    return all;
}

// Choice 5 for a Privat customer shows both leasing object panels, pnSelger, pnKunde1A, pnKunde1C
// and pnKunde1D; a choice outside 0 to 6 shows none.
bool PrintPanelShown(TPrintPanel panel, const TPrintPanelState& state) {
    const int c = state.Choice;
    const bool privat = state.Customer == TCustomerType::Privat;
    // The application form for a loan asks for the applicant's economy.
    const bool loanApplicant = c == 6 && privat;
    switch (panel) {
        case P::pnNoEdit: return Between(c, 0, 2);
        case P::pnObjektLaan: return c == 4 || c == 6;
        case P::pnObjekt1Leasing: return c == 3 || c == 5;
        case P::pnObjekt2Leasing: return c == 5;
        case P::pnSaksbeh: return c == 3 || c == 4 || c == 6;
        case P::pnSelger:
        case P::pnKunde1A:
        case P::pnKunde1D: return Between(c, 3, 6);
        case P::pnKunde1B: return Between(c, 3, 6) && state.Customer == TCustomerType::Bedrift;
        case P::pnKunde1C: return Between(c, 3, 6) && privat;
        case P::pnKunde1E:
        case P::pnOkonomi:
        case P::pnHusstand: return loanApplicant;
        case P::pnEktefelle:
            return loanApplicant && (text::SameTextCp1252(state.Sivilstand, "Gift") ||
                                     text::SameTextCp1252(state.Sivilstand, "Samboer"));
    }
    return false;
}

std::vector<std::optional<int>> StackPanels(std::span<const int> heights,
                                            std::span<const bool> shown) {
    std::vector<std::optional<int>> tops(heights.size());
    int top = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        // A hidden panel keeps an empty top and takes no height: heights 40, 30, 20 with the
        // middle one hidden give tops 0, none, 40.
        if (i >= shown.size() || !shown[i]) continue;
        tops[i] = top;
        top += heights[i];
    }
    return tops;
}

int ScrollAfterLayout(std::optional<int> oldScreenTop, std::optional<int> newTop) {
    if (!oldScreenTop || !newTop) return 0;
    // Keeps a panel at its place on screen: old screen top 120 and new top 300 scroll to 180,
    // while new top 50 gives 0, not -70.
    return std::max(0, *newTop - *oldScreenTop);
}

// Only the empty text asks; a name of blanks counts as given.
bool AsksForCaseHandler(const TPrintPanelState& state, std::string_view caseHandlerName) {
    return PrintPanelShown(P::pnSaksbeh, state) && caseHandlerName.empty();
}

}  // namespace korvant::ui
