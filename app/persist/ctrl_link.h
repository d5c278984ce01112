// How the field database reaches a control: by its class, one link per control family, and
// through the control's one change (or click) handler, which a binding takes over.
//
// A form gives a control its handler with SetChangeHandler; the control's change signal runs
// it. Binding the control to a key keeps that handler and points the control at its section,
// which stores the value first and then runs the kept handler. Texts are Windows-1252.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvant::persist {

// The kinds of bound controls, in the order in which a control's class is tested.
enum class TCtrlKind : std::uint8_t {
    Edit = 0,    // TFastEdit and its descendants
    Choice = 1,  // TChoiceBox
    Check = 2,   // TBoxCheck
    Memo = 3,
    Radio = 4,   // radio group
    Select = 6,  // TCustomSelectEdit and its descendants
};

// A control's change (or click) handler; `sender` is the control.
using TNotifyEvent = std::function<void(QObject* sender)>;

// What the database needs of one control family. Links hold no state of their own.
class TCtrlLink {
public:
    virtual ~TCtrlLink() = default;
    virtual TCtrlKind Kind() const = 0;
    // Whether the control belongs to this family (tested by class).
    virtual bool Accepts(const QObject* control) const = 0;
    // The value text of the control for its kind.
    virtual std::string Read(const QObject* control) const = 0;
    // Sets the control from a value text; a real change raises the control's change signal.
    virtual void Write(QObject* control, std::string_view text) const = 0;
    // Calls `fire` whenever the control raises its change (or click) signal.
    virtual void Connect(QObject* control, std::function<void()> fire) const = 0;
};

// Adds a control family. Families are tried in kind order; within a kind, the later
// registration first, so a family for a derived class can stand before its base. `owner`
// names the registrations that UnregisterCtrlLinks removes again (tests).
void RegisterCtrlLink(std::unique_ptr<TCtrlLink> link, const void* owner = nullptr);
void UnregisterCtrlLinks(const void* owner);

// The family of the control, or nullptr when no family accepts it.
const TCtrlLink* FindCtrlLink(const QObject* control);

// Gives a control its change handler (empty: none). Throws EIniDbError with the unknown-control
// text when no family accepts the control.
void SetChangeHandler(QObject* control, TNotifyEvent handler);
// The control's current change handler (empty when it has none).
TNotifyEvent ChangeHandler(const QObject* control);

// The control's component name, as Windows-1252.
std::string ControlName(const QObject* control);

// The text of the error for a control of no known family (UTF-8).
std::string UnknownControlText(const QObject* control);

}  // namespace korvant::persist
