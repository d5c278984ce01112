// The printouts page's rules without a window: which panel of extra input each printout
// choice (0-6) shows, how the shown panels stack, where the scroll box goes after a
// new layout, and when printing asks for a case handler first.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvant::ui {

// The panels of extra input, in the order they stack from the top.
enum class TPrintPanel {
    pnNoEdit,
    pnObjektLaan,
    pnObjekt1Leasing,
    pnObjekt2Leasing,
    pnSaksbeh,
    pnSelger,
    pnKunde1A,
    pnKunde1B,
    pnKunde1C,
    pnKunde1D,
    pnKunde1E,
    pnEktefelle,
    pnOkonomi,
    pnHusstand,
};
inline constexpr int kPrintPanelCount = 14;

// The object name of a panel ("pnNoEdit").
const char* PrintPanelName(TPrintPanel panel);
std::array<TPrintPanel, kPrintPanelCount> PrintPanels();

enum class TCustomerType { None, Privat, Bedrift };

// What the panels depend on: the printout, the customer type and the marital status (the
// value of "Sivilstand").
struct TPrintPanelState {
    int Choice = 0;
    TCustomerType Customer = TCustomerType::None;
    std::string Sivilstand;
};

bool PrintPanelShown(TPrintPanel panel, const TPrintPanelState& state);

// The tops of the panels stacked from 0 in order: a shown panel sits at the running top,
// which then grows by its height; a hidden one gets no top.
std::vector<std::optional<int>> StackPanels(std::span<const int> heights,
                                            std::span<const bool> shown);

// The scroll position after a new layout, so that the panel being edited stays where it was
// on the screen: its new top in the scroll box minus its old top on the screen. 0 when no
// panel held the focus or that panel is now hidden; never below 0.
int ScrollAfterLayout(std::optional<int> oldScreenTop, std::optional<int> newTop);

// Printing asks for a case handler first when the case-handler panel is shown and the current
// case handler has no name.
bool AsksForCaseHandler(const TPrintPanelState& state, std::string_view caseHandlerName);

}  // namespace korvant::ui
