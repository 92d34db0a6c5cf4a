#pragma once

// The "Law Parameters" tab of the law editor: the two parameters of the current law, the check
// message or the calculated range, Restore Defaults, and the information section with its
// calculators. It shows what the editor's state says and reports what the user types.

#include "main_program/parameters/law_editor_state.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ondara {

class CInput;
class CXHTMLStatic;

class LawParametersPage final : public QWidget {
    Q_OBJECT

public:
    explicit LawParametersPage(QWidget* parent = nullptr);

    void Show(const LawEditorState& state);

    // For tests and the gallery.
    CInput* ParameterField(int field) const { return field == 0 ? m_field1 : m_field2; }
    CInput* InformationInput(InformationField field) const;
    QPushButton* RestoreButton() const { return m_restore; }
    CXHTMLStatic* MessageStatic() const { return m_message; }
    CXHTMLStatic* RangeStatic() const { return m_range; }
    CXHTMLStatic* SummaryStatic() const { return m_summary; }
    QGroupBox* InformationFrame() const { return m_information; }

signals:
    void parameterEdited(int field, const QString& text);
    void restoreDefaultsClicked();
    void informationEdited(ondara::InformationField field, const QString& text);

private:
    void ShowInformation(const LawEditorState& state);

    QLabel* m_label1 = nullptr;
    CInput* m_field1 = nullptr;
    QLabel* m_hint1 = nullptr;
    QLabel* m_label2 = nullptr;
    CInput* m_field2 = nullptr;
    QLabel* m_hint2 = nullptr;
    QStackedWidget* m_rangeLine = nullptr;
    CXHTMLStatic* m_range = nullptr;
    CXHTMLStatic* m_message = nullptr;
    QPushButton* m_restore = nullptr;

    QGroupBox* m_information = nullptr;
    CXHTMLStatic* m_summary = nullptr;
    int m_summaryFullHeight = 0;
    QWidget* m_rowD = nullptr;
    QWidget* m_rowA = nullptr;
    QWidget* m_titleB = nullptr;
    QWidget* m_rowB = nullptr;
    QWidget* m_rowC = nullptr;
    CInput* m_shareAbove = nullptr;       // D: q
    CInput* m_probabilityValue = nullptr; // A: c
    CInput* m_fromStartValue = nullptr;   // B: n
    CInput* m_fromStartPercent = nullptr; // B: p
    CInput* m_upwardsValue = nullptr;     // C: n
    CInput* m_upwardsPercent = nullptr;   // C: p
    CXHTMLStatic* m_answerD = nullptr;
    CXHTMLStatic* m_answerA = nullptr;
    CXHTMLStatic* m_leadB = nullptr;
    CXHTMLStatic* m_middleB = nullptr;
    CXHTMLStatic* m_answerB = nullptr;
    CXHTMLStatic* m_middleC = nullptr;
    CXHTMLStatic* m_answerC = nullptr;
};

} // namespace ondara
