/*
 * Keeps a process-wide sorted list of control families and gives a control one replaceable change
 * handler. SetChangeHandler looks up the family only for a control without a helper child,
 * connects the signal to that child, and on later calls just swaps the function stored there. The
 * list has no lock, and a family must be registered before one of its controls gets a first
 * handler.
 */
#include "app/persist/ctrl_link.h"

#include "app/persist/ini_db.h"
#include "platform/cp1252.h"

#include <algorithm>
#include <vector>

namespace korvant::persist {

namespace {

struct TEntry {
    std::unique_ptr<TCtrlLink> Link;
    const void* Owner;
    long Seq;
};

std::vector<TEntry>& Links() {
    static std::vector<TEntry> links;
    return links;
}

long gSeq = 0;

// The handler a form gave the control, living as a child of the control so that it goes
// with it.
class TCtrlEvent : public QObject {
public:
    explicit TCtrlEvent(QObject* control) : QObject(control) {
        setObjectName(QStringLiteral("korvant_ctrl_event"));
    }
    TNotifyEvent Handler;
    void Fire() {
        // A copy: the handler may replace itself (a binding made or removed inside it).
        TNotifyEvent h = Handler;
        if (h) h(parent());
    }
};

// TCtrlEvent has no Q_OBJECT macro, so findChild could not tell it from other children; the
// dynamic_cast can.
TCtrlEvent* EventOf(const QObject* control) {
    for (QObject* child : control->children())
        if (auto* e = dynamic_cast<TCtrlEvent*>(child)) return e;
    return nullptr;
}

}  // namespace

void RegisterCtrlLink(std::unique_ptr<TCtrlLink> link, const void* owner) {
    Links().push_back({std::move(link), owner, ++gSeq});
    // Kind ascending, then Seq descending: Edit (1), Check (2), Edit (3) are tried as 3, 1, 2.
    // Sorting moves the unique_ptrs, not the links, so pointers from FindCtrlLink survive it.
    std::stable_sort(Links().begin(), Links().end(), [](const TEntry& a, const TEntry& b) {
        if (a.Link->Kind() != b.Link->Kind()) return a.Link->Kind() < b.Link->Kind();
        return a.Seq > b.Seq;
    });
}

void UnregisterCtrlLinks(const void* owner) {
    auto& v = Links();
    v.erase(
        std::remove_if(v.begin(), v.end(), [owner](const TEntry& e) { return e.Owner == owner; }),
        v.end());
}

const TCtrlLink* FindCtrlLink(const QObject* control) {
    if (!control) return nullptr;
    for (const auto& e : Links())
        if (e.Link->Accepts(control)) return e.Link.get();
    return nullptr;
}

std::string ControlName(const QObject* control) {
    if (!control) return {};
    return platform::utf8ToCp1252(control->objectName().toStdString());
}

std::string UnknownControlText(const QObject* control) {
    const std::string name = control ? control->objectName().toStdString() : std::string();
    return "Ukjent felttype tilknyttet et TIniFileDb-objekt (" + name + ")";
}

void SetChangeHandler(QObject* control, TNotifyEvent handler) {
    TCtrlEvent* e = EventOf(control);
    if (!e) {
        const TCtrlLink* link = FindCtrlLink(control);
        if (!link) throw EIniDbError(UnknownControlText(control));
        e = new TCtrlEvent(control);  // owned by the control
        // Connected just once per helper. An empty handler set later leaves the connection in
        // place, and Fire then does nothing.
        link->Connect(control, [e] { e->Fire(); });
    }
    e->Handler = std::move(handler);
}

TNotifyEvent ChangeHandler(const QObject* control) {
    if (!control) return {};
    const TCtrlEvent* e = EventOf(control);
    return e ? e->Handler : TNotifyEvent();
}

}  // namespace korvant::persist
