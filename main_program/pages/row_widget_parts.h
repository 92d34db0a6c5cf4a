#pragma once

// What the rows of both connection-parameter pages draw alike: only changed texts and choices are
// set (a set text is an edit notification, a set choice a repaint), and the row's address field.

#include <cstddef>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace ondara {

class CACEdit;
class CMyEdit;

void SetTextIfChanged(QLineEdit* edit, const std::string& text);
void SelectIfChanged(QComboBox* box, int index);
void EnableEdit(CMyEdit* edit, bool enable);
void SetToolTipIfChanged(QWidget* w, const std::string& text);

// A row label: white on navy while its row is picked, else navy on the page's face. `shown` is the
// look drawn so far (-1: none yet).
void ShowLabelPick(QLabel* label, bool picked, int& shown);

// The address field of row n: its text colour black, or red while the row is marked. `shown` is
// the look drawn so far (-1: none yet).
void ShowAddressLook(CACEdit* address, int n, bool red, int& shown);
// The state's address text (the program's own: it opens no completion list), enabling and look.
void RenderAddress(CACEdit* address, int n, const std::string& text, bool enabled, bool red, int& shown);

// The state's port text set as the program's own, then checked as when the user leaves the field.
void CheckPortField(CMyEdit* port, const std::string& text, bool& rendering);

// Draws row n, or every row for n < 0, as the page's controls say; the picked copy source shows
// picked.
template <typename RowWidgetsArray, typename PageControls>
void RenderRows(const RowWidgetsArray& rows, const PageControls& controls, int n) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (n < 0 || i == static_cast<std::size_t>(n)) {
            rows[i]->Render(controls.rows[i], controls.pickedSource == static_cast<int>(i));
        }
    }
}

// What the user types in a row field goes to `typed`; the page's own renders (`rendering`) do not.
void ConnectTyping(QObject* page, QLineEdit* edit, const bool& rendering,
                   std::function<void(const std::string& text)> typed);

} // namespace ondara
