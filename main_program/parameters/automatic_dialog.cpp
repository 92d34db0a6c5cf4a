/*
 * Puts a window over an AutomaticState: user input goes into the state, and Apply copies the state
 * back to the widgets. Construction has a fixed order: Build creates the widgets, the state's Open
 * loads the stored values, Apply shows them, and only then are the signals connected. The law
 * editor runs nested from OnEditLaws, and its answer goes through the state before the combos are
 * refilled. Whether OK is enabled is decided by the state alone, and RefreshOk reapplies that
 * decision whenever something else changes the button. The context image receives the values only
 * through Commit, called from accept.
 */
#include "main_program/parameters/automatic_dialog.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/help_page.h"
#include "main_program/parameters/unitary_law_combo.h"
#include "main_program/parameters/unitary_law_editor.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr char kHelpKey[] = "HELP-AUTOMATICPARAM";

// Only the active and inactive groups are recoloured, so a disabled label keeps the greyed text of
// its palette.
void SetTextColour(QWidget* widget, ColorRef colour) {
    QPalette pal = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, ColorFromRef(colour));
    }
    widget->setPalette(pal);
}

} // namespace

AutomaticParametersDialog::AutomaticParametersDialog(ContextImage& image, std::uint32_t usedUnit,
                                                     DialogOpeners& openers, HelpPageService& help,
                                                     QWidget* parent)
    : QDialog(parent), m_openers(openers), m_helpPages(help), m_state(image, usedUnit) {
    // The font comes before Build, so that the child widgets and the dialog units are created on a
    // dialog that already has it.
    setFont(QFont(QStringLiteral("Arial"), 9));
    setWindowTitle(QString::fromUtf8(kAutomaticWindowTitle));
    Build();
    m_state.Open();
    Apply();

    // QComboBox emits activated for a user's choice only. Refilling the combo from Apply therefore
    // cannot come back here, and no guard flag is needed.
    connect(m_startCombo, &QComboBox::activated, this, [this](int position) {
        m_state.ChooseStartLaw(LawIndexAt(m_startCombo, position));
        Apply();
    });
    connect(m_volumeCombo, &QComboBox::activated, this, [this](int position) {
        m_state.ChooseVolumeLaw(LawIndexAt(m_volumeCombo, position));
        Apply();
    });
    connect(m_startEdit, &QPushButton::clicked, this, [this] { OnEditLaws(false); });
    connect(m_volumeEdit, &QPushButton::clicked, this, [this] { OnEditLaws(true); });
    // Each edit goes to the state and refreshes OK, but does not call Apply: the field already
    // shows this text, and the laws have not changed.
    connect(m_packetSize, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_state.PacketSizeChanged(text.toStdString());
        RefreshOk();
    });
    connect(m_ok, &QPushButton::clicked, this, &AutomaticParametersDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &AutomaticParametersDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { m_helpPages.ShowHelpPage(kHelpKey); });
    // Installed once the button exists; from here on eventFilter sees each change of its enabled
    // state. The refresh that follows settles whatever happened before.
    m_ok->installEventFilter(this);
    RefreshOk();
}

// Creates the widgets and stores their pointers. It must run before Apply, which uses them without
// null checks.
void AutomaticParametersDialog::Build() {
    const DialogUnits du(this);

    auto* intro = new QLabel(QStringLiteral("These parameters apply to all enabled connections"), this);
    intro->setAlignment(Qt::AlignHCenter);

    auto* outer = new CSxGroupBox(QStringLiteral("Mathematical Laws Parameters"), this);
    outer->SetCaptionColors(kAutomaticOuterGroupColour, 0);
    // The pointers are taken by reference, so one lambda fills the members of both groups. The
    // name is the stem of the object names: "start" gives startCombo, startEdit and
    // startDescription.
    auto lawGroup = [&](const char* caption, QComboBox*& combo, QLabel*& description, QPushButton*& edit,
                        const char* name) {
        auto* group = new CSxGroupBox(QString::fromUtf8(caption), outer);
        group->SetCaptionColors(kAutomaticGroupColour, 0);
        combo = new QComboBox(group);
        combo->setObjectName(QStringLiteral("%1Combo").arg(QLatin1String(name)));
        edit = new QPushButton(QStringLiteral("Edit ..."), group);
        edit->setObjectName(QStringLiteral("%1Edit").arg(QLatin1String(name)));
        edit->setAutoDefault(false);
        description = new QLabel(group);
        description->setObjectName(QStringLiteral("%1Description").arg(QLatin1String(name)));
        description->setMinimumHeight(du.Y(18));
        description->setWordWrap(true);
        SetTextColour(description, kAutomaticGroupColour);
        auto* grid = new QGridLayout(group);
        grid->addWidget(combo, 0, 0);
        grid->addWidget(edit, 0, 1);
        grid->addWidget(description, 1, 0, 1, 2);
        grid->setColumnStretch(0, 1);
        return group;
    };
    auto* laws = new QHBoxLayout(outer);
    laws->addWidget(
        lawGroup("Starting time of the Connections", m_startCombo, m_startDescription, m_startEdit, "start"));
    laws->addWidget(lawGroup("Data Volume to send per Connection", m_volumeCombo, m_volumeDescription,
                             m_volumeEdit, "volume"));

    m_packetSize = new CMyEdit(this);
    m_packetSize->setObjectName(QStringLiteral("packetSize"));
    EditOptions& o = m_packetSize->options();
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = kAutomaticPacketSizeMin;
    o.maxValue = kAutomaticPacketSizeMax;
    o.signalErrors = 1;
    m_packetSize->ApplyOptions();
    m_packetSize->setMaxLength(kAutomaticPacketSizeChars);
    m_packetSize->setFixedWidth(du.X(34));
    auto* sizeNote =
        new QLabel(QStringLiteral("Max size with TCP: 65535 bytes Max size with UDP: 65507 bytes"), this);
    SetTextColour(sizeNote, kAutomaticGroupColour);
    auto* size = new QHBoxLayout;
    size->addWidget(m_packetSize);
    size->addWidget(sizeNote, 1);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_ok, m_cancel, m_help}) {
        button->setMinimumWidth(du.X(50));
        buttons->addWidget(button);
    }

    auto* main = new QVBoxLayout(this);
    main->addWidget(intro);
    main->addWidget(outer);
    main->addLayout(size);
    main->addStretch();
    main->addLayout(buttons);
    // 339 by 172 dialog units is the smallest opening size; a larger size hint, for example from a
    // wide font, wins in each direction separately.
    resize(du.Size(339, 172).expandedTo(sizeHint()));
}

void AutomaticParametersDialog::Apply() {
    ShowLawChoices(m_startCombo, m_state.StartChoices(), m_state.StartSelection(), m_shownStart);
    ShowLawChoices(m_volumeCombo, m_state.VolumeChoices(), m_state.VolumeSelection(), m_shownVolume);
    m_startDescription->setText(QString::fromStdString(m_state.StartDescription()));
    m_volumeDescription->setText(QString::fromStdString(m_state.VolumeDescription()));
    const QString size = QString::fromStdString(m_state.PacketSizeText());
    // Setting an equal text would still move the cursor to the end of the field, so it is written
    // only when it differs.
    if (m_packetSize->text() != size) {
        m_packetSize->setText(size);
    }
    RefreshOk();
}

// Changing the enabled state sends EnabledChange at once, which brings eventFilter back here
// before setEnabled has returned. The flag ends that inner call.
void AutomaticParametersDialog::RefreshOk() {
    if (m_settingOk) {
        return;
    }
    m_settingOk = true;
    m_ok->setEnabled(m_state.OkEnabled());
    m_settingOk = false;
}

bool AutomaticParametersDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ok && event->type() == QEvent::EnabledChange) {
        // The packet-size field switches OK on its own; the law choices still have their say.
        RefreshOk();
    }
    // The event is passed on, not consumed, so the button still handles its own change.
    return QDialog::eventFilter(watched, event);
}

// Apply runs after a cancelled editor too, because the table may have been saved before the
// cancel; the state then refills its choices and checks the selection again.
void AutomaticParametersDialog::OnEditLaws(bool volume) {
    if (volume) {
        const LawEditorAnswer answer =
            OpenLawEditor(m_openers, this, kLawKindVolume, m_state.VolumeSelection(), false);
        m_state.VolumeLawEditorClosed(answer.accepted, answer.selection);
    } else {
        const LawEditorAnswer answer =
            OpenLawEditor(m_openers, this, kLawKindStartTime, m_state.StartSelection(), false);
        m_state.StartLawEditorClosed(answer.accepted, answer.selection);
    }
    Apply();
}

// A refused Commit leaves the dialog open with nothing written. Cancel goes to reject, which never
// calls Commit.
void AutomaticParametersDialog::accept() {
    if (m_state.Commit()) {
        QDialog::accept();
    }
}

// Blocks in the dialog's own event loop. True implies that Commit succeeded, since accept reaches
// the base class only then.
bool RunAutomaticParametersDialog(ContextImage& image, std::uint32_t usedUnit, DialogOpeners& openers,
                                  HelpPageService& help, QWidget* parent) {
    AutomaticParametersDialog dialog(image, usedUnit, openers, help, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara
