// The control families of the program's widgets for the field database: the edits
// (TFastEdit and its descendants), check boxes and memos (QPlainTextEdit).
#pragma once

namespace korvant::persist {

// Registers the families once; later calls do nothing.
void RegisterWidgetCtrlLinks();

}  // namespace korvant::persist
