// A leasing or loan page without a screen: one plain field per control of the form, with the
// form's object name, mask, length limit, items and first state, so that the field database
// binds it and the page rules run on it exactly as on the window (korvant-cli, tests).
#pragma once

#include <QObject>

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/page_view.h"
#include "controls/filters.h"

namespace korvant::ui {

// One control: an edit (number or date), a check box, a drop-down, a label or a result field.
// Every change of its value (by the program or a file) notifies its listeners at once, as the
// controls raise their change and click events.
class THeadlessField : public QObject, public TPageField {
public:
    THeadlessField(const TCtlSpec& spec, QObject* parent);

    const TCtlSpec& Spec() const { return spec_; }

    // Edits: the raw value through the field's mask, as the edit's filter keeps it (a text
    // longer than the limit is cut); the shown text.
    std::string GetStr() const override;
    void SetStr(std::string_view raw) override;
    const std::string& Shown() const { return shown_; }
    int AsInteger() const override;
    double AsFloat() const override;
    controls::TPackedDate AsDate() const override;

    bool Checked() const override { return checked_; }
    void SetChecked(bool on) override;

    // Drop-downs: the selected item's key, empty when none; selecting by key ("12" of "12=År").
    std::string Selected() const override;
    void SetSelectValue(std::string_view key);
    std::string SelectedCaption() const;

    bool Enabled = true;
    bool Visible = true;
    std::string Caption;
    void SetEnabled(bool on) override { Enabled = on; }
    void SetVisible(bool on) override { Visible = on; }
    void SetCaption(std::string_view text) override { Caption = std::string(text); }
    // A display field: shown through its mask, without a length limit.
    void SetResult(std::string_view raw) override { SetStr(raw); }

    // Listeners of the change (or click) event.
    void OnChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

private:
    void Notify();

    const TCtlSpec& spec_;
    controls::TTextFilter filter_;
    std::string shown_;
    bool checked_;
    std::vector<std::string> items_;
    int index_ = -1;
    std::vector<std::function<void()>> listeners_;
};

// Makes the field database know the headless fields (edits, check boxes, drop-downs).
void RegisterHeadlessCtrlLinks();

class THeadlessPage : public QObject, public TFieldPageView {
public:
    using TGridRow = std::array<std::string, 4>;

    // A page named like the frame ("FrameLeasing") with a field for each of the controls.
    THeadlessPage(std::string_view name, std::span<const TPageCtl> controls);
    ~THeadlessPage() override;

    THeadlessField& Field(TPageCtl ctl) const;
    bool Has(TPageCtl ctl) const;
    // A result field's shown text ("1.234.567"); empty when cleared.
    std::string ResultText(TPageCtl ctl) const;
    const std::vector<TGridRow>& Grid() const { return grid_; }

    int GridRowCount() const override { return static_cast<int>(grid_.size()); }
    void AppendGridRow() override { grid_.emplace_back(); }
    void SetGridCell(int row, int col, std::string_view text) override;
    void ClearGrid() override { grid_.assign(1, TGridRow{}); }

protected:
    TPageField& FieldOf(TPageCtl ctl) const override { return Field(ctl); }

private:
    std::vector<THeadlessField*> fields_;  // by TPageCtl, owned as children
    std::vector<TGridRow> grid_{1};
};

}  // namespace korvant::ui
