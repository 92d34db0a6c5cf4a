/*
 * Shows the general parameters for editing and hands the entered texts to CommitGeneralParameters,
 * which decides whether the window may close. Build creates the widgets, LoadFields fills the edit
 * fields from the context image, and accept collects the texts again. Fields, specs, names and
 * texts are all indexed by GeneralField, so they have to stay in the same order.
 */
#include "main_program/main_window/general_parameters_dialog.h"

#include "common/gui_thread_call.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/cnx_rows.h"
#include "main_program/core/settings.h"
#include "main_program/core/units.h"
#include "main_program/main_window/dialog_look.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

// The order is that of GeneralField, because Build picks a name by the field's index.
const char* const kFieldNames[kGeneralFieldCount] = {"refreshPeriod", "samplingPeriod", "tcpEchoWait",
                                                     "udpEchoWait",   "receiveBuffer",  "sendBuffer"};

} // namespace

GeneralParametersDialog::GeneralParametersDialog(ContextState& state, platform::SettingsStore& profile,
                                                 QWidget* parent)
    : QDialog(parent), m_image(state.LiveContextImage), m_usedUnit(state.usedUnit), m_rows(state.rows),
      m_profile(profile) {
    // Build has to come before the rest: until it has run, the field, radio and button pointers
    // are null, and LoadFields and the connections below use them.
    UseDialogFont(*this);
    setWindowTitle(QString::fromUtf8(kGeneralParametersTitle));
    Build();
    LoadFields();
    // The radios are set here and not in LoadFields, so a later call of LoadFields leaves the
    // chosen unit system alone.
    const bool binary = BinaryUnits(m_usedUnit.load());
    m_decimal->setChecked(!binary);
    m_binary->setChecked(binary);
    connect(m_ok, &QPushButton::clicked, this, &GeneralParametersDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &GeneralParametersDialog::reject);
    // The dialog opens with the focus on Cancel.
    PostBehind(m_cancel, [this] { m_cancel->setFocus(); });
}

void GeneralParametersDialog::Build() {
    const DialogUnits du(this);
    const auto& specs = GeneralFieldSpecs();

    // Creates one edit field with its label from a spec and registers it in m_fields under the
    // spec's index, which is where LoadFields, accept and Field look for it.
    auto fieldRow = [&](QGridLayout* grid, int row, const GeneralFieldSpec& spec) {
        auto* field = new CMyEdit(this);
        const auto index = static_cast<std::size_t>(spec.field);
        field->setObjectName(QLatin1String(kFieldNames[index]));
        EditOptions& o = field->options();
        o.keyFilter = o.charFilter = o.integerMode = 1;
        // The options hold floats; the largest limit, 65535, is still exact in a float.
        o.minValue = static_cast<float>(spec.minimum);
        o.maxValue = static_cast<float>(spec.maximum);
        o.signalErrors = 1;
        // The options are filled in first and then applied together.
        field->ApplyOptions();
        field->setMaxLength(spec.maxChars);
        field->setFixedWidth(du.X(34));
        field->setAlignment(Qt::AlignRight);
        m_fields[index] = field;
        grid->addWidget(MakeLabel(QString::fromUtf8(spec.label), this, kOptionTextColour), row, 0);
        grid->addWidget(field, row, 1);
    };
    // Makes a box with two consecutive specs, starting at `first`. The calls below pass 0, 2 and 4
    // and so cover the six fields once each; a seventh field would need its own place.
    auto group = [&](const char* caption, std::size_t first) {
        CSxGroupBox* box = MakeGroupBox(QString::fromUtf8(caption), this);
        auto* grid = new QGridLayout(box);
        grid->setColumnStretch(0, 1);
        fieldRow(grid, 0, specs[first]);
        fieldRow(grid, 1, specs[first + 1]);
        return box;
    };

    CSxGroupBox* periods = group("Refresh Time and Throughput Sampling Period", 0);
    CSxGroupBox* timeouts = group("TCP and UDP received Data Timeout", 2);
    CSxGroupBox* buffers = group("Ondara V2 Buffer Size (S0_RCVBUF and SO_SNDBUF)", 4);

    CSxGroupBox* units = MakeGroupBox(QStringLiteral("Ondara V2 Measurement Units"), this);
    // Both radios have the units box as parent, and Qt makes sibling radio buttons exclusive, so
    // checking one clears the other.
    m_decimal = new QRadioButton(QString::fromUtf8(kDecimalUnitsText), units);
    m_decimal->setObjectName(QStringLiteral("decimalUnits"));
    m_binary = new QRadioButton(QString::fromUtf8(kBinaryUnitsText), units);
    m_binary->setObjectName(QStringLiteral("binaryUnits"));
    for (QRadioButton* radio : {m_decimal, m_binary}) {
        SetTextColour(radio, kOptionTextColour);
    }
    auto* unitsLayout = new QVBoxLayout(units);
    unitsLayout->addWidget(m_decimal);
    unitsLayout->addWidget(m_binary);

    QHBoxLayout* buttons = MakeOkCancelRow(*this, m_ok, m_cancel);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(5));
    main->addWidget(periods);
    main->addWidget(timeouts);
    main->addWidget(buffers);
    main->addWidget(units);
    main->addStretch();
    main->addLayout(buttons);
}

void GeneralParametersDialog::LoadFields() {
    const GeneralValues values = LoadGeneralValues(m_image, m_usedUnit.load());
    for (std::size_t i = 0; i < kGeneralFieldCount; ++i) {
        m_fields[i]->setText(QString::fromStdString(values.texts[i]));
    }
}

// Overrides QDialog::accept, so OK and the Enter key both pass through the checks. The window
// closes when the commit reports no failed field.
void GeneralParametersDialog::accept() {
    std::array<std::string, kGeneralFieldCount> texts;
    for (std::size_t i = 0; i < kGeneralFieldCount; ++i) {
        texts[i] = m_fields[i]->text().toStdString();
    }
    // The receiving flag is read at the moment of OK, not when the dialog opened, as the receiver
    // may have started or stopped in between.
    const GeneralOkOutcome outcome = CommitGeneralParameters(
        m_image, m_usedUnit, texts, m_binary->isChecked(), m_rows.receivingFlag.load(), m_profile);
    // The message has already been shown by the commit. The field is selected whole so that typing
    // replaces the refused value, and the window stays open with the other entries intact.
    if (outcome.failedField) {
        CMyEdit* field = Field(*outcome.failedField);
        field->selectAll();
        field->setFocus();
        return;
    }
    QDialog::accept();
}

// Blocks until the dialog closes. Cancel, Esc and the close box give false.
bool RunGeneralParametersDialog(ContextState& state, platform::SettingsStore& profile, QWidget* parent) {
    GeneralParametersDialog dialog(state, profile, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara
