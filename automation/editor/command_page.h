#pragma once

// The shape every command page shares: a child widget of the Insert/Modify Command dialog that
// shows one command's parameters, loads them from the line being modified and, on OK, checks them
// and writes its arm into the record being built. The rules live in the GUI-free page structs;
// a page only shows them and forwards what the user does.

#include "automation/engine/command_page_rules.h"
#include "automation/engine/date_time.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace ondara {

class CMyEdit;
class DialogUnits;

// An open-file dialog as a page asks for it.
struct PageFileRequest {
    std::string title;
    std::string defaultSuffix; // without its dot
    std::string filter;        // "Log files (*.Log)"
    std::string initialName;   // the edit's current text
    std::string initialFolder; // empty: none
};

// The chosen path, nothing on Cancel.
using PageFileChooser = std::function<std::optional<std::string>(QWidget* parent, const PageFileRequest&)>;

// What the pages need of the tool. Empty functions read as "no" and "now".
struct CommandPageEnvironment {
    std::function<bool()> silent;   // no message box at all while set
    std::function<bool()> usedUnit; // the binary-units setting the tool holds now
    // Reads the tool settings again (SET AND START CONNECTION(S) does on opening); returns the
    // binary-units setting just read.
    std::function<bool()> reloadSettings;
    std::string productFolder;      // start folder of the LAUNCH browser
    std::string productFilesFolder; // start folder of the context and export browsers
    UtcClock utcNow;
    PageFileChooser chooseFile; // a file dialog when empty
    // Where LAUNCH looks for a program named without a folder; the tool's PATH when unset.
    std::optional<std::string> searchPath;

    bool Silent() const { return silent && silent(); }
    bool UsedUnit() const { return usedUnit && usedUnit(); }
    DateTime UtcNow() const { return utcNow ? utcNow() : SystemUtcNow(); }
    std::string SearchPath() const;
};

class CommandPage : public QWidget {
    Q_OBJECT

public:
    CommandPage(const CommandPageEnvironment& environment, QWidget* parent);

    // Fills the controls from the line being modified (called only in modify mode).
    virtual void LoadCommand(const CommandRecord& /*record*/) {}
    // Checks the values, showing a message for each failure met, and when they pass writes the
    // page's arm into `record`. False keeps the dialog open with every value as it was.
    virtual bool StoreCommand(CommandRecord& /*record*/) { return true; }

    // The page's size in dialog units; the page grows where its controls need more.
    static constexpr int kWidthUnits = 216;
    static constexpr int kHeightUnits = 193;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    // Enter stays in the page: it neither closes the dialog nor hides the page.
    void keyPressEvent(QKeyEvent* event) override;

    const CommandPageEnvironment& Environment() const { return m_environment; }
    void SetMinimumUnits(int widthUnits, int heightUnits);
    // Shows the messages in order (unless silent) and tells whether there were none.
    bool Passed(const std::vector<int>& messages) const;
    std::optional<std::string> ChooseFile(const PageFileRequest& request);

    // A validating edit of the page: digits only within the field's range, or hexadecimal digits.
    // Its invalid state is counted for this page, wherever the edit sits in the page's groups.
    CMyEdit* NumericEdit(QWidget* parent, const NumericField& field);
    CMyEdit* HexEdit(QWidget* parent, int maxLength);

    // Enables a validating edit through its range check when its state changes.
    static void EnableEdit(CMyEdit* edit, bool enable);
    static std::string EditText(const QLineEdit* edit);
    // A loaded value longer than the field's limit is shown whole, not cut.
    static void SetEditText(QLineEdit* edit, const std::string& text, int maxLength);
    // A text field of the record holds `maxBytes` bytes of UTF-8: the edit takes no more, so the
    // line stores exactly what it shows (a name cut short would name another file).
    static void LimitToField(QLineEdit* edit, int maxBytes);
    // A chosen file in such an edit: as much of it as the field holds, as the edit would take it.
    static void ShowChosen(QLineEdit* edit, const std::string& text, int maxBytes);

private:
    const CommandPageEnvironment& m_environment;
    QSize m_unitsSize;
};

} // namespace ondara
