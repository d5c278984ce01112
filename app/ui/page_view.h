// What the rules of the leasing and loan pages see of a page: the values of its controls, the
// few states they change (enabled, visible, a label's text), the result fields and the grid.
// The Qt frames implement it over their widgets, the headless page over plain fields.
//
// Writing a value behaves as the control does when the program sets it: when the value
// changes, the control's change (or click) handler runs before the write returns, exactly as
// if the user had typed it. Texts are Windows-1252.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/page_controls.h"
#include "controls/dates.h"

namespace korvant::ui {

class TPageView {
public:
    virtual ~TPageView() = default;

    // The raw value of a number or date edit (what a calculation file stores).
    virtual std::string Raw(TPageCtl ctl) const = 0;
    // A number edit read as a whole number (0 when empty or not a 32-bit number) or decimal.
    virtual int Integer(TPageCtl ctl) const = 0;
    virtual double Float(TPageCtl ctl) const = 0;
    // A date edit's date (0 for none).
    virtual controls::TPackedDate Date(TPageCtl ctl) const = 0;
    virtual bool Checked(TPageCtl ctl) const = 0;
    // The selected item's key ("12" of "12=År"; the item itself without "="); empty for none.
    virtual std::string Selected(TPageCtl ctl) const = 0;

    // Sets a number edit's raw value; the empty text empties the field.
    virtual void SetRaw(TPageCtl ctl, std::string_view raw) = 0;
    virtual void SetChecked(TPageCtl ctl, bool on) = 0;
    virtual void SetEnabled(TPageCtl ctl, bool on) = 0;
    virtual void SetVisible(TPageCtl ctl, bool on) = 0;
    virtual void SetCaption(TPageCtl ctl, std::string_view text) = 0;

    // A result field: the raw number text shown through its mask, or empty.
    virtual void SetResult(TPageCtl ctl, std::string_view raw) = 0;

    // The yearly-summary grid (grForlop): data rows below the title row, four columns. An
    // empty grid has one empty data row.
    virtual int GridRowCount() const = 0;
    virtual void AppendGridRow() = 0;
    virtual void SetGridCell(int row, int col, std::string_view text) = 0;
    virtual void ClearGrid() = 0;
};

// One control as the rules see it, with the value access of TPageView.
class TPageField {
public:
    virtual ~TPageField() = default;

    virtual std::string GetStr() const = 0;
    virtual void SetStr(std::string_view raw) = 0;
    virtual int AsInteger() const = 0;
    virtual double AsFloat() const = 0;
    virtual controls::TPackedDate AsDate() const = 0;
    virtual bool Checked() const = 0;
    virtual void SetChecked(bool on) = 0;
    virtual std::string Selected() const = 0;
    virtual void SetEnabled(bool on) = 0;
    virtual void SetVisible(bool on) = 0;
    virtual void SetCaption(std::string_view text) = 0;
    virtual void SetResult(std::string_view raw) = 0;
};

// A page view made of one field per control: the window's frames and the headless pages differ
// only in their fields and their grid.
class TFieldPageView : public TPageView {
public:
    std::string Raw(TPageCtl ctl) const final { return FieldOf(ctl).GetStr(); }
    int Integer(TPageCtl ctl) const final { return FieldOf(ctl).AsInteger(); }
    double Float(TPageCtl ctl) const final { return FieldOf(ctl).AsFloat(); }
    controls::TPackedDate Date(TPageCtl ctl) const final { return FieldOf(ctl).AsDate(); }
    bool Checked(TPageCtl ctl) const final { return FieldOf(ctl).Checked(); }
    std::string Selected(TPageCtl ctl) const final { return FieldOf(ctl).Selected(); }
    void SetRaw(TPageCtl ctl, std::string_view raw) final { FieldOf(ctl).SetStr(raw); }
    void SetChecked(TPageCtl ctl, bool on) final { FieldOf(ctl).SetChecked(on); }
    void SetEnabled(TPageCtl ctl, bool on) final { FieldOf(ctl).SetEnabled(on); }
    void SetVisible(TPageCtl ctl, bool on) final { FieldOf(ctl).SetVisible(on); }
    void SetCaption(TPageCtl ctl, std::string_view text) final { FieldOf(ctl).SetCaption(text); }
    void SetResult(TPageCtl ctl, std::string_view raw) final { FieldOf(ctl).SetResult(raw); }

protected:
    // The control's field; std::logic_error for a control that is not on the page.
    virtual TPageField& FieldOf(TPageCtl ctl) const = 0;
};

}  // namespace korvant::ui
