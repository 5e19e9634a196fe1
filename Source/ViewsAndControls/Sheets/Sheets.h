// Ending sheets the one way every sheet ends: OK first commits the field being edited and ends the sheet
// with 1 only when that succeeded (a field that does not validate keeps the sheet open, says why and
// keeps the focus); Cancel forgets edits that do not validate and ends it with 0. Main thread only.
#pragma once

class QDialog;
class QDialogButtonBox;

namespace Sheets {

// False when the sheet stays open because a field does not validate.
bool endSheetWithOKButton(QDialog *sheet);
void endSheetWithCancelButton(QDialog *sheet);
// The box's accept and reject roles end the sheet as above.
void connectButtons(QDialogButtonBox *buttons, QDialog *sheet);

} // namespace Sheets
