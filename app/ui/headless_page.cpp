/*
 * Keeps the values of an input page in plain objects instead of widgets, and lets the field
 * database read, write and listen to them through three links. A value that comes in from a file
 * or a rule passes through the field's setter, which masks it or looks up its key, compares it
 * with the present state and runs the listeners only on a difference. The page owns its fields and
 * finds them by enum value; its constructor registers the links first, so they are there before a
 * field can be bound.
 */
#include "app/ui/headless_page.h"

#include <stdexcept>

#include "app/persist/ctrl_link.h"
#include "app/persist/ini_db.h"
#include "text/numbers.h"

namespace korvant::ui {

namespace {

// The date edits of the pages show and store DD.MM.YYYY with the dots.
constexpr const char* kDateMask = "DD.MM.YYYY";

// "Annuitet|Serie" gives two items. Empty text gives none, not one empty item, so a drop-down
// without items has nothing to select.
std::vector<std::string> SplitItems(std::string_view text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    size_t start = 0;
    while (true) {
        const size_t bar = text.find('|', start);
        items.emplace_back(text.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return items;
}

// "12=År" has the key "12"; an item without "=", such as "Serie", is its own key.
std::string KeyOf(const std::string& item) {
    const size_t eq = item.find('=');
    return eq == std::string::npos ? item : item.substr(0, eq);
}

// Common part of the links: the template lists the field kinds a link takes, and Accepts tests the
// object's kind against each of them.
template <persist::TCtrlKind kKind, TCtlKind... kKinds>
class THeadlessLink : public persist::TCtrlLink {
public:
    persist::TCtrlKind Kind() const override { return kKind; }
    bool Accepts(const QObject* c) const override {
        const auto* f = dynamic_cast<const THeadlessField*>(c);
        return f && ((f->Spec().Kind == kKinds) || ...);
    }
    // The cast is unchecked here and in the Read and Write methods below, so they may be called
    // only with an object that Accepts has approved.
    void Connect(QObject* c, std::function<void()> fire) const override {
        static_cast<THeadlessField*>(c)->OnChange(std::move(fire));
    }
};

class TEditLink : public THeadlessLink<persist::TCtrlKind::Edit, TCtlKind::Number, TCtlKind::Date> {
public:
    std::string Read(const QObject* c) const override {
        return static_cast<const THeadlessField*>(c)->GetStr();
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<THeadlessField*>(c)->SetStr(text);
    }
};

class TCheckLink : public THeadlessLink<persist::TCtrlKind::Check, TCtlKind::Check> {
public:
    std::string Read(const QObject* c) const override {
        return static_cast<const THeadlessField*>(c)->Checked() ? "TRUE" : "FALSE";
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<THeadlessField*>(c)->SetChecked(persist::IniTextToBool(text));
    }
};

class TSelectLink : public THeadlessLink<persist::TCtrlKind::Select, TCtlKind::Select> {
public:
    std::string Read(const QObject* c) const override {
        return static_cast<const THeadlessField*>(c)->Selected();
    }
    void Write(QObject* c, std::string_view text) const override {
        static_cast<THeadlessField*>(c)->SetSelectValue(text);
    }
};

}  // namespace

// The static's initializer runs once per process, so a second page does not register a second set
// of links.
void RegisterHeadlessCtrlLinks() {
    static const bool done = [] {
        persist::RegisterCtrlLink(std::make_unique<TEditLink>());
        persist::RegisterCtrlLink(std::make_unique<TCheckLink>());
        persist::RegisterCtrlLink(std::make_unique<TSelectLink>());
        return true;
    }();
    (void)done;
}

// ---- THeadlessField --------------------------------------------------------------------------

THeadlessField::THeadlessField(const TCtlSpec& spec, QObject* parent)
    : QObject(parent), spec_(spec), checked_(spec.Checked) {
    setObjectName(QString::fromLatin1(spec.Name));
    switch (spec.Kind) {
        // Result fields use their mask like number edits, but their table rows set no length
        // limit.
        case TCtlKind::Number:
        case TCtlKind::Result: filter_.SetMask(spec.Mask); break;
        case TCtlKind::Date:
            filter_.SetMask(kDateMask);
            filter_.SetSaveLiterals(true);
            break;
        case TCtlKind::Select: items_ = SplitItems(spec.Text); break;
        case TCtlKind::Label: Caption = spec.Text; break;
        case TCtlKind::Check: break;
    }
}

// A date is stored with its dots, so the shown text is the value. A number loses its thousands
// dots: 1.234.567 reads as 1234567.
std::string THeadlessField::GetStr() const {
    return filter_.SaveLiterals() ? shown_ : filter_.UnformatText(shown_);
}

void THeadlessField::SetStr(std::string_view raw) {
    std::string s = filter_.FormatText(raw);
    // An edit's limit: the number edits' own, the template's length for dates.
    const int limit = spec_.Kind == TCtlKind::Date ? filter_.TemplateLength() : spec_.MaxLength;
    // The limit counts shown characters after formatting, dots included: 999.999.999 just fits 11.
    // A limit of 0 means none.
    if (limit > 0 && s.size() > static_cast<size_t>(limit)) s.resize(static_cast<size_t>(limit));
    // Compared after formatting and cutting, so a raw text that ends up looking the same raises no
    // event. Rules that write an unchanged value back therefore start no new round.
    if (s == shown_) return;
    shown_ = std::move(s);
    Notify();
}

int THeadlessField::AsInteger() const { return text::StrToIntDef(GetStr(), 0); }
double THeadlessField::AsFloat() const { return text::CommaStrToFloat(GetStr()); }

controls::TPackedDate THeadlessField::AsDate() const {
    return controls::ParseDateText(shown_, kDateMask);
}

void THeadlessField::SetChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    Notify();
}

std::string THeadlessField::Selected() const {
    return index_ < 0 ? std::string() : KeyOf(items_[static_cast<size_t>(index_)]);
}

std::string THeadlessField::SelectedCaption() const {
    if (index_ < 0) return {};
    const std::string& item = items_[static_cast<size_t>(index_)];
    const size_t eq = item.find('=');
    return eq == std::string::npos ? item : item.substr(eq + 1);
}

// The first item with the key wins, and an item that is just "-" cannot be chosen. An unknown key
// clears the selection, which counts as a change if something was selected.
void THeadlessField::SetSelectValue(std::string_view key) {
    int found = -1;
    for (size_t i = 0; i < items_.size() && found < 0; ++i)
        if (items_[i] != "-" && KeyOf(items_[i]) == key) found = static_cast<int>(i);
    if (found == index_) return;
    index_ = found;
    Notify();
}

void THeadlessField::Notify() {
    // A copy: a listener may add listeners (a binding made inside a handler).
    const std::vector<std::function<void()>> listeners = listeners_;
    // A listener added during this loop is first called at the next change.
    for (const auto& l : listeners) l();
}

// ---- THeadlessPage ---------------------------------------------------------------------------

THeadlessPage::THeadlessPage(std::string_view name, std::span<const TPageCtl> controls) {
    RegisterHeadlessCtrlLinks();
    setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    // Sized by the last enumerator, so that every TPageCtl is a valid index; a null entry marks a
    // control the page lacks. An enumerator added after calcNettoNV must take its place here.
    fields_.assign(static_cast<size_t>(TPageCtl::calcNettoNV) + 1, nullptr);
    for (TPageCtl ctl : controls)
        fields_[static_cast<size_t>(ctl)] = new THeadlessField(Spec(ctl), this);
}

THeadlessPage::~THeadlessPage() = default;

bool THeadlessPage::Has(TPageCtl ctl) const { return fields_[static_cast<size_t>(ctl)] != nullptr; }

// Asking for a control of the other page, such as edLaanebelop on the leasing page, throws and
// names both control and page.
THeadlessField& THeadlessPage::Field(TPageCtl ctl) const {
    THeadlessField* f = fields_[static_cast<size_t>(ctl)];
    if (!f)
        throw std::logic_error(std::string(NameOf(ctl)) + " is not a control of " +
                               objectName().toStdString());
    return *f;
}

std::string THeadlessPage::ResultText(TPageCtl ctl) const { return Field(ctl).Shown(); }

// Missing rows up to the given one are added, so row 3 on a one-row grid adds three. Positions
// outside the four columns or below zero are ignored.
void THeadlessPage::SetGridCell(int row, int col, std::string_view text) {
    if (row < 0 || col < 0 || col >= 4) return;
    while (static_cast<int>(grid_.size()) <= row) grid_.emplace_back();
    grid_[static_cast<size_t>(row)][static_cast<size_t>(col)] = std::string(text);
}

}  // namespace korvant::ui
