/*
 * Asks a question with four buttons and keeps the answer of the one pressed. Each button stores
 * its own answer and then accepts the dialog, so the result code is Accepted for No as well; the
 * caller has to read Answer() to tell the choices apart.
 */
#include "main_program/main_window/ipv6_packet_size_dialog.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/message_box_prompt.h"
#include "common/widgets/window_fit.h"
#include "main_program/main_window/dialog_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

IPv6PacketSizeDialog::IPv6PacketSizeDialog(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(title);
    UseDialogFont(*this);
    const DialogUnits du(this);
    // Only the last line break separates the two labels: three lines give an explanation of two
    // lines and a question of one. Text without a break is all explanation, and the question label
    // stays empty.
    const int split = text.lastIndexOf(u'\n');
    auto* explanation = MakeLabel(split < 0 ? text : text.left(split), this, kNavyText, true);
    auto* question = MakeLabel(split < 0 ? QString() : text.mid(split + 1), this, kNavyText, true);
    explanation->setMinimumWidth(du.X(250));

    m_yes = new QPushButton(QStringLiteral("Yes"), this);
    m_no = new QPushButton(QStringLiteral("No"), this);
    m_yesAll = new QPushButton(QStringLiteral("Yes All"), this);
    m_noAll = new QPushButton(QStringLiteral("No All"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<QPushButton*, PromptAnswer> answers[] = {{m_yes, PromptAnswer::Yes},
                                                             {m_no, PromptAnswer::No},
                                                             {m_yesAll, PromptAnswer::YesAll},
                                                             {m_noAll, PromptAnswer::NoAll}};
    for (const auto& [button, answer] : answers) {
        // With auto-default off, the focus does not move the default: Enter presses Yes, made the
        // default below, even while another button has the focus.
        button->setAutoDefault(false);
        button->setMinimumWidth(du.X(50));
        buttons->addWidget(button);
        // The answer is copied into the lambda, as the loop variable is gone when the click comes.
        // It is stored before accept(), so it is in place once exec() returns.
        connect(button, &QPushButton::clicked, this, [this, a = answer] {
            m_answer = a;
            accept();
        });
    }
    buttons->addStretch(1);
    m_yes->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.X(7), du.Y(7), du.X(7), du.Y(7));
    layout->setSpacing(du.Y(6));
    layout->addWidget(explanation);
    layout->addWidget(question);
    layout->addLayout(buttons);
    setSizeGripEnabled(false);
    AnswerOnlyByButtons(*this);
    // Centred on the screen, whatever window asked.
    SetWindowPlacement(*this, WindowPlacement::Centred);
}

QPushButton* IPv6PacketSizeDialog::Button(PromptAnswer answer) const {
    switch (answer) {
    case PromptAnswer::Yes:
        return m_yes;
    case PromptAnswer::No:
        return m_no;
    case PromptAnswer::YesAll:
        return m_yesAll;
    case PromptAnswer::NoAll:
        return m_noAll;
    // An answer without a button here gives null, which the caller must be ready for.
    default:
        return nullptr;
    }
}

} // namespace ondara
