/*
 * Joins a text field to a drop-down history list. Typed changes reach OnTextChanged, which filters
 * the list; keys and clicks meet in ProcessListKey, which writes the chosen entry with setText and
 * so enters OnTextChanged again. m_completing marks that second entry. Completion needs both a
 * list, made by AttachToControl or Init, and the switch that Init supplies.
 */
#include "main_program/controls/ac_edit.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/edit_rules.h"
#include "main_program/controls/ac_list_wnd.h"

#include <QApplication>
#include <QKeyEvent>

namespace ondara {

namespace {

std::optional<ListKey> NavigationKey(int key) {
    switch (key) {
    case Qt::Key_Up:
        return ListKey::Up;
    case Qt::Key_Down:
        return ListKey::Down;
    case Qt::Key_PageUp:
        return ListKey::PageUp;
    case Qt::Key_PageDown:
        return ListKey::PageDown;
    case Qt::Key_Home:
        return ListKey::Home;
    case Qt::Key_End:
        return ListKey::End;
    default:
        return std::nullopt;
    }
}

bool IsEnterOrEscape(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

CACEdit::CACEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &CACEdit::OnTextChanged);
}

CACEdit::~CACEdit() = default;

void CACEdit::AttachToControl(AcHistory* history) {
    // A later call keeps the list and its connection and only hands over the new history.
    // Connecting again would run OnListPick twice for each pick.
    if (m_list == nullptr) {
        m_list = new CACListWnd(this);
        connect(m_list, &CACListWnd::entryPicked, this, &CACEdit::OnListPick);
    }
    m_suppressCompletion = false;
    m_list->Setup(history);
}

void CACEdit::Init(unsigned mode, AcHistory* history, const std::atomic<bool>& active) {
    // Only the address is kept, so the switch must outlive the field's use of it.
    m_active = &active;
    // With a list already attached, the history passed here is not used; AttachToControl is the
    // way to change it.
    if (m_list == nullptr) {
        AttachToControl(history);
    }
    // 0x10 alone becomes 0x11, because ProcessListKey copies entries only when the completion bit
    // is set.
    m_modeFlags = mode == kAcShowAllOnNavigate ? (kAcShowAllOnNavigate | kAcListCompletion) : mode;
}

void CACEdit::AddHistoryEntry(std::string_view text) {
    if (m_list != nullptr && m_list->IndexOfEntry(-1, text) == -1) {
        m_list->AppendEntry(text);
    }
}

void CACEdit::ClearHistory() {
    if (m_list != nullptr) {
        m_list->ClearEntries();
    }
}

void CACEdit::ShowDropDown(bool show) {
    if (!show && m_list != nullptr) {
        m_list->hide();
    }
}

void CACEdit::SetRowShade(int row) {
    ApplyShade(row);
}

void CACEdit::ClearRowShade() {
    ApplyShade(-1);
}

void CACEdit::ApplyShade(int row) {
    // Starts from the application's palette rather than the field's own, so an earlier shade is
    // dropped and row -1 restores the plain look.
    QPalette pal = QApplication::palette(this);
    if (row >= 0) {
        const QColor base =
            ColorFromRef(RowShadeOfRow(row) == RowShade::Light ? kLightRowColor : kDarkRowColor);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            pal.setColor(group, QPalette::Base, base);
        }
        // The disabled group keeps its text colour, so a disabled field still looks disabled on a
        // shaded row.
        pal.setColor(QPalette::Active, QPalette::Text, ColorFromRef(kBlackText));
        pal.setColor(QPalette::Inactive, QPalette::Text, ColorFromRef(kBlackText));
    }
    setPalette(pal);
}

bool CACEdit::ListVisible() const {
    return m_list != nullptr && m_list->isVisible();
}

void CACEdit::OnTextChanged() {
    // Stands before the suppression test: focus alone decides, so a suppressed change in a focused
    // field is reported too.
    if (hasFocus()) {
        emit userEdited();
    }
    if (m_suppressCompletion || !Active() || !isEnabled()) {
        // Suppression lasts for one change; the caller sets it again before the next write.
        m_suppressCompletion = false;
        return;
    }
    if (m_list == nullptr) {
        return;
    }
    m_acText = text().toStdString();
    // While an entry is being written the filter rests, or the list being walked would be narrowed
    // to that entry. The notification below is still sent, so a pick gives kAcNotifyChanged and
    // then kAcNotifyPicked.
    if ((m_modeFlags & kAcListCompletion) != 0 && !m_completing) {
        m_list->FilterHistory(-1, m_acText, false);
    }
    emit acNotify(kAcNotifyChanged);
}

bool CACEdit::ProcessListKey(int key, bool fromList) {
    if (IsEnterOrEscape(key)) {
        if (m_list != nullptr) {
            m_list->hide();
        }
        return true;
    }
    const auto navigation = NavigationKey(key);
    if (!navigation || !Active() || m_list == nullptr) {
        return false;
    }
    // In an empty field the key only opens the list; copying an entry takes a further key.
    if (!m_list->isVisible() && (m_modeFlags & kAcShowAllOnNavigate) != 0 && text().isEmpty()) {
        m_list->ShowWholeHistory();
        return true;
    }
    if (m_list->isVisible() && (m_modeFlags & kAcListCompletion) != 0) {
        m_completing = true;
        // A click has already set the selection, so it is read as it stands; a key moves it first.
        const std::string entry = fromList ? m_list->SelectedText() : m_list->MoveSelection(*navigation);
        m_list->SetSelection(-1);
        const QString newText = QString::fromStdString(entry);
        setText(newText);
        setCursorPosition(static_cast<int>(newText.size()));
        // Has to follow setText, which resets the modified mark.
        setModified(true);
        emit acNotify(kAcNotifyPicked);
        m_completing = false;
        return true;
    }
    return false;
}

void CACEdit::OnListPick() {
    if (Active()) {
        // Key_Down only serves to pass the navigation test; with fromList set the direction is not
        // used.
        ProcessListKey(Qt::Key_Down, true);
    }
}

void CACEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (IsEnterOrEscape(key)) {
        // With the list open these keys only close it; the dialog does not see them.
        if (ListVisible()) {
            ProcessListKey(key, false);
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A navigation key that the list does not use falls through to QLineEdit, so Home and End
    // still move the cursor.
    if (NavigationKey(key) && ProcessListKey(key, false)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace ondara
