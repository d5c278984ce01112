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
class THeadlessField : public QObject {
public:
    THeadlessField(const TCtlSpec& spec, QObject* parent);

    const TCtlSpec& Spec() const { return spec_; }

    // Edits: the raw value through the field's mask, as the edit's filter keeps it (a text
    // longer than the limit is cut); the shown text.
    std::string GetStr() const;
    void SetStr(std::string_view raw);
    const std::string& Shown() const { return shown_; }
    int AsInteger() const;
    double AsFloat() const;
    controls::TPackedDate AsDate() const;

    bool Checked() const { return checked_; }
    void SetChecked(bool on);

    // Drop-downs: the selected item's key, empty when none; selecting by key ("12" of "12=År").
    std::string Selected() const;
    void SetSelectValue(std::string_view key);
    std::string SelectedCaption() const;

    bool Enabled = true;
    bool Visible = true;
    std::string Caption;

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

class THeadlessPage : public QObject, public TPageView {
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

    std::string Raw(TPageCtl ctl) const override;
    int Integer(TPageCtl ctl) const override;
    double Float(TPageCtl ctl) const override;
    controls::TPackedDate Date(TPageCtl ctl) const override;
    bool Checked(TPageCtl ctl) const override;
    std::string Selected(TPageCtl ctl) const override;
    void SetRaw(TPageCtl ctl, std::string_view raw) override;
    void SetChecked(TPageCtl ctl, bool on) override;
    void SetEnabled(TPageCtl ctl, bool on) override;
    void SetVisible(TPageCtl ctl, bool on) override;
    void SetCaption(TPageCtl ctl, std::string_view text) override;
    void SetResult(TPageCtl ctl, std::string_view raw) override;
    int GridRowCount() const override { return static_cast<int>(grid_.size()); }
    void AppendGridRow() override { grid_.emplace_back(); }
    void SetGridCell(int row, int col, std::string_view text) override;
    void ClearGrid() override { grid_.assign(1, TGridRow{}); }

private:
    std::vector<THeadlessField*> fields_;  // by TPageCtl, owned as children
    std::vector<TGridRow> grid_{1};
};

}  // namespace korvant::ui
