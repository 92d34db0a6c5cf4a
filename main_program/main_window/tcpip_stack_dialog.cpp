/*
 * Shows the window for the receive window size and SACK and passes what the user does to
 * TcpipStackState, which decides what is valid and what is stored. Build makes the widgets, Open
 * loads the values, and only then can the widgets be filled. A click on the window-size box asks
 * the state for a new view of the field and OK; accept hands over the entries and closes or stays
 * open as the outcome says.
 */
#include "main_program/main_window/tcpip_stack_dialog.h"

#include "common/gui_thread_call.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/main_window/dialog_look.h"
#include "main_program/resources/strings.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

namespace {
constexpr ColorRef kWarningFrameColour = 0x3F3FB6;
} // namespace

TcpipStackDialog::TcpipStackDialog(StackParameterStore& store, int osClass, QWidget* parent)
    : QDialog(parent), m_state(store, osClass) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromUtf8(kTcpipStackTitle));
    // Must come before ApplyWindowSizeCheck and the connections below, which use the widgets
    // through pointers that are null until then.
    Build();
    m_state.Open();
    // A size of 0 stands for "none set", so the box starts checked only when the store held a
    // size.
    ApplyWindowSizeCheck(m_state.WindowSize() != 0);
    m_sack->setChecked(m_state.Sack());
    m_sack->setEnabled(true);

    // Qt emits clicked for user actions but not for setChecked, so the setChecked in
    // ApplyWindowSizeCheck does not lead back into this handler.
    connect(m_windowCheck, &QCheckBox::clicked, this, [this](bool checked) {
        // The minimum changes before the text does, so the field is already judged by the new
        // limit when its text is replaced.
        m_windowSize->options().minValue = TcpipStackState::FieldMinimum(checked);
        ApplyWindowSizeCheck(checked);
        if (checked) {
            m_windowSize->setFocus();
        }
    });
    connect(m_ok, &QPushButton::clicked, this, &TcpipStackDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &TcpipStackDialog::reject);
    PostBehind(m_cancel, [this] { m_cancel->setFocus(); });
}

void TcpipStackDialog::Build() {
    const DialogUnits du(this);

    CSxGroupBox* windowGroup = MakeGroupBox(QStringLiteral("TCP Receive Window Size Parameter"), this);
    m_windowCheck = new QCheckBox(QString::fromUtf8(LoadString(kStringWindowSizeCheck)), windowGroup);
    m_windowCheck->setObjectName(QStringLiteral("windowSizeCheck"));
    SetTextColour(m_windowCheck, kOptionTextColour);
    m_windowSize = new CMyEdit(windowGroup);
    m_windowSize->setObjectName(QStringLiteral("windowSize"));
    EditOptions& o = m_windowSize->options();
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = static_cast<float>(kWindowSizeMin);
    // Kept as an integer: a float has 24 significant bits and would round 1,073,741,823 up to
    // 1,073,741,824.
    o.maxInteger = static_cast<int>(kWindowSizeMax);
    o.signalErrors = 1;
    m_windowSize->ApplyOptions();
    // Ten characters are just enough for the largest size, 1073741823.
    m_windowSize->setMaxLength(kWindowSizeChars);
    m_windowSize->setFixedWidth(du.X(52));
    m_windowSize->setAlignment(Qt::AlignRight);
    auto* windowRow = new QHBoxLayout;
    windowRow->addWidget(m_windowCheck, 1);
    windowRow->addWidget(m_windowSize);
    auto* windowLayout = new QVBoxLayout(windowGroup);
    windowLayout->addLayout(windowRow);
    windowLayout->addWidget(
        MakeLabel(QStringLiteral("A window above 65,535 bytes needs the window scaling of "
                                 "RFC 1323, which is then turned on; without a size the "
                                 "system's default applies."),
                  windowGroup, kNavyText, true));

    CSxGroupBox* sackGroup =
        MakeGroupBox(QStringLiteral("TCP Selective Acknowledgements (SACK, as specified in RFC 2018)"), this);
    m_sack = new QCheckBox(QStringLiteral("Enable TCP Selective Acknowledgements (SACK)"), sackGroup);
    m_sack->setObjectName(QStringLiteral("sack"));
    SetTextColour(m_sack, kOptionTextColour);
    auto* sackLayout = new QVBoxLayout(sackGroup);
    sackLayout->addWidget(m_sack);

    CSxGroupBox* warning = MakeGroupBox(QStringLiteral("WARNING"), this, kWarningFrameColour);
    auto* warningLayout = new QVBoxLayout(warning);
    QLabel* warningText = MakeLabel(QString::fromUtf8(kStackWarningText), warning, kWarningTextColour, true);
    warningText->setObjectName(QStringLiteral("warningText"));
    warningLayout->addWidget(warningText);

    // This call also fills in m_ok and m_cancel.
    QHBoxLayout* buttons = MakeOkCancelRow(*this, m_ok, m_cancel);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(5));
    main->addWidget(windowGroup);
    main->addWidget(sackGroup);
    main->addWidget(warning);
    main->addStretch();
    main->addLayout(buttons);
    // expandedTo takes the larger value per direction: at least 260 dialog units wide, and with a
    // height of 0 the layout's own hint decides.
    resize(du.Size(260, 0).expandedTo(sizeHint()));
}

// Puts the state's view into the widgets. The field's text is replaced each time, so a number
// typed but not confirmed is lost when the box is switched.
void TcpipStackDialog::ApplyWindowSizeCheck(bool checked) {
    const WindowSizeCheckView view = m_state.SetWindowSizeCheck(checked);
    m_windowCheck->setChecked(view.checked);
    m_windowSize->EnableWindow(view.fieldEnabled);
    m_windowSize->setText(QString::fromStdString(view.fieldText));
    m_ok->setEnabled(view.okEnabled);
}

// Replaces the dialog's plain accept, so the base version, which closes the window, runs only
// after the state has agreed. With a range error the dialog stays open and the field is selected
// for retyping.
void TcpipStackDialog::accept() {
    const StackOkOutcome outcome =
        m_state.Ok(m_windowSize->text().toStdString(), m_windowCheck->isChecked(), m_sack->isChecked());
    if (outcome.selectField) {
        m_windowSize->selectAll();
        m_windowSize->setFocus();
        return;
    }
    if (outcome.close) {
        QDialog::accept();
    }
}

// The store is declared before the dialog because the dialog's state keeps a reference to it and
// must be destroyed first. True means that OK closed the dialog, not that each value was stored.
bool RunTcpipStackDialog(QWidget* parent, int osClass) {
    SysctlDropInStore store;
    TcpipStackDialog dialog(store, osClass, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara
