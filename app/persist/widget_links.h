// The control families of the program's widgets for the field database: the edits
// (TFastEdit and its descendants), TChoiceBox, check boxes (TBoxCheck, QCheckBox), memos
// (QPlainTextEdit), radio groups (a QGroupBox of QRadioButtons) and the select edits
// (TCustomSelectEdit and its descendants).
#pragma once

namespace korvant::persist {

// Registers the families once; later calls do nothing.
void RegisterWidgetCtrlLinks();

}  // namespace korvant::persist
