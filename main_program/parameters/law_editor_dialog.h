#pragma once

// The law editor window: the law list with New Law, Rename, Copy, Delete and Save, the law type,
// the "Law Parameters" and "Mathematical Theory" tabs, OK, Cancel and Help. A thin window over
// LawEditorState; the list's rows are reordered by dragging.

#include "main_program/controls/law_name_rules.h"
#include "main_program/parameters/law_editor_state.h"

#include <QDialog>
#include <atomic>

class QComboBox;
class QGroupBox;
class QPushButton;

namespace ondara {

class CEnTabWidget;
class CxSkinButton;
class gxListCtrl;
class HelpPageService;
class LawParametersPage;
class LawTheoryPage;

class LawEditorDialog final : public QDialog, public LawNameListOwner {
    Q_OBJECT

public:
    // target: the configuration image's table of the mode, which Save writes; `help` shows the
    // guide.
    LawEditorDialog(int mode, LawDefinition* target, int selection, bool fromUnitary, std::uint32_t usedUnit,
                    const std::atomic<bool>& guiReady, HelpPageService& help, QWidget* parent = nullptr);
    ~LawEditorDialog() override;

    const LawEditorState& State() const { return m_state; }

    // LawNameListOwner: the list writes renamed names into the private copy.
    LawDefinition* PrivateLawTable() override { return m_state.Laws(); }
    void UpdateButtons() override { Sync(); }

    // For tests and the gallery.
    gxListCtrl* List() const { return m_list; }
    QPushButton* NewButton() const { return m_new; }
    QPushButton* RenameButton() const { return m_rename; }
    QPushButton* CopyButton() const { return m_copy; }
    QPushButton* DeleteButton() const { return m_delete; }
    CxSkinButton* SaveButton() const { return m_save; }
    QComboBox* TypeList() const { return m_type; }
    CEnTabWidget* Tabs() const { return m_tabs; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* HelpButton() const { return m_help; }
    LawParametersPage* ParametersPage() const { return m_parametersPage; }
    LawTheoryPage* TheoryPage() const { return m_theoryPage; }
    QWidget* DragImage() const { return m_dragImage; }
    int DropRow() const { return m_dropRow; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Sync();
    void OnClose();
    void OnRename();

    // Dragging a row onto another.
    bool ListMouseEvent(QEvent* event);
    void BeginDrag(int row);
    void DragTo(const QPoint& viewportPos);
    void EndDrag();
    void SetDropRow(int row);

    const std::atomic<bool>& m_guiReady;
    HelpPageService& m_helpPages;
    LawEditorState m_state;
    bool m_syncing = false;

    QGroupBox* m_listFrame = nullptr;
    gxListCtrl* m_list = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_rename = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
    CxSkinButton* m_save = nullptr;
    QComboBox* m_type = nullptr;
    CEnTabWidget* m_tabs = nullptr;
    LawParametersPage* m_parametersPage = nullptr;
    LawTheoryPage* m_theoryPage = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_help = nullptr;

    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_pressedMoved = false; // the list saw a press but not the moves after it
    bool m_forwardingRelease = false;
    bool m_dragging = false;
    int m_dragSource = -1;
    int m_dropRow = -1;
    QWidget* m_dragImage = nullptr;
};

} // namespace ondara
