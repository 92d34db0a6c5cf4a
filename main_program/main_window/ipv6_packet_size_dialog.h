#pragma once

// The question of one row in a copy onto several rows: lower its 1,460-byte packet size to 1,440
// bytes for IPv6? Four answers, the two "All" ones kept for the rest of the copy. Only a button
// ends it: Escape and the window's close button do nothing.

#include "common/prompt.h"

#include <QDialog>

class QPushButton;

namespace ondara {

class IPv6PacketSizeDialog final : public QDialog {
    Q_OBJECT

public:
    // `text`: the explanation, then after its last line break the question.
    IPv6PacketSizeDialog(const QString& title, const QString& text, QWidget* parent = nullptr);

    PromptAnswer Answer() const { return m_answer; }
    QPushButton* Button(PromptAnswer answer) const;

private:
    PromptAnswer m_answer = PromptAnswer::No;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QPushButton* m_yesAll = nullptr;
    QPushButton* m_noAll = nullptr;
};

} // namespace ondara
