#pragma once

// An address field that completes from its dialog's history: typing filters the history into a
// drop-down list below the field, the arrow and page keys walk the list and copy the entry,
// a click picks one. The row state the pages keep with an address (flags, tooltip, interface
// values) lives in the pages' row model; the field only reports that the user edited it.

#include "main_program/controls/ac_list_model.h"

#include <QLineEdit>

#include <atomic>
#include <string_view>

namespace ondara {

class CACListWnd;

// acNotify codes.
inline constexpr int kAcNotifyPicked = 0x100;
inline constexpr int kAcNotifyChanged = 0x400;

// Completion modes.
inline constexpr unsigned kAcListCompletion = 0x01;    // each change filters the history
inline constexpr unsigned kAcShowAllOnNavigate = 0x10; // a navigation key in an empty field lists all

class CACEdit final : public QLineEdit {
    Q_OBJECT

public:
    explicit CACEdit(QWidget* parent = nullptr);
    ~CACEdit() override;

    void AttachToControl(AcHistory* history);
    // `active`: the program's auto-complete switch; the field completes only while it is set.
    void Init(unsigned mode, AcHistory* history, const std::atomic<bool>& active);
    bool IsAttached() const { return m_list != nullptr; }
    unsigned ModeFlags() const { return m_modeFlags; }

    // Adds text unless the very same text (letter case counts) is there; never "" or " ".
    void AddHistoryEntry(std::string_view text);
    void ClearHistory();
    // Closes the list; showing it on request is not offered by an edit field.
    void ShowDropDown(bool show);

    // Set before the program writes the field: that change opens no list.
    void SetSuppressCompletion(bool suppress) { m_suppressCompletion = suppress; }
    bool SuppressCompletion() const { return m_suppressCompletion; }

    // Rows of the connection pages alternate their backgrounds by row.
    void SetRowShade(int row);
    void ClearRowShade();

    CACListWnd* List() const { return m_list; }
    bool ListVisible() const;
    // Esc, Enter and the navigation keys; true when the key was used.
    bool ProcessListKey(int key, bool fromList);

signals:
    // The user changed the text (the field had the focus).
    void userEdited();
    // kAcNotifyChanged after a handled change, kAcNotifyPicked after writing a list entry.
    void acNotify(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnTextChanged();
    void OnListPick();
    void ApplyShade(int row);
    bool Active() const { return m_active != nullptr && m_active->load(); }

    CACListWnd* m_list = nullptr;
    const std::atomic<bool>* m_active = nullptr;
    bool m_suppressCompletion = false;
    bool m_completing = false;
    unsigned m_modeFlags = 1;
    std::string m_acText;
};

} // namespace ondara
