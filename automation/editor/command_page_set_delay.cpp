/*
 * Lets the user choose one of two periods and type its value, with the edit of the other one
 * greyed. No page is kept between calls: Values builds one from the widgets and Show writes one
 * back, and a click on a radio runs the two in that order. Loading and storing pass the same
 * structure through the rules for this command.
 */
#include "automation/editor/command_page_set_delay.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

SetDelayCommandPage::SetDelayCommandPage(const CommandPageEnvironment& environment, QWidget* parent)
    : CommandPage(environment, parent) {
    const DialogUnits units(this);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    m_refreshRadio =
        new QRadioButton(QStringLiteral("Refresh time for the GUI display (1 to 60 seconds)"), this);
    m_refreshRadio->setObjectName(QStringLiteral("refreshRadio"));
    m_refresh = NumericEdit(this, kPeriodField);
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_samplingRadio = new QRadioButton(QStringLiteral("Throughput sampling period (1 to 60 seconds)"), this);
    m_samplingRadio->setObjectName(QStringLiteral("samplingRadio"));
    m_sampling = NumericEdit(this, kPeriodField);
    m_sampling->setObjectName(QStringLiteral("sampling"));
    for (CMyEdit* edit : {m_refresh, m_sampling}) {
        edit->setFixedWidth(units.X(24));
    }
    grid->addWidget(m_refreshRadio, 0, 0);
    grid->addWidget(m_refresh, 0, 1);
    grid->addWidget(m_samplingRadio, 1, 0);
    grid->addWidget(m_sampling, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    auto* note = new QGroupBox(QStringLiteral("Note:"), this);
    auto* noteLayout = new QVBoxLayout(note);
    auto* noteText = new QLabel(
        QStringLiteral("These parameters apply to the Ondara V2 GUI display and exported statistics."), note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);
    layout->addWidget(note);
    layout->addStretch(1);

    // The page is read before it is shown again, so both typed periods survive the switch. The
    // handlers use clicked, which setChecked does not emit, so Show does not call them back.
    auto choose = [this](bool refresh) {
        SetDelayPage page = Values();
        page.refreshSelected = refresh;
        Show(page);
    };
    connect(m_refreshRadio, &QRadioButton::clicked, this, [choose] { choose(true); });
    connect(m_samplingRadio, &QRadioButton::clicked, this, [choose] { choose(false); });
    // The default page gives the radios and the greyed edit a matching state before any command is
    // loaded.
    Show(SetDelayPage{});
}

SetDelayPage SetDelayCommandPage::Values() const {
    // The choice is derived from the sampling radio alone, so refresh also counts as selected if
    // neither radio is checked.
    return {!m_samplingRadio->isChecked(), EditText(m_refresh), EditText(m_sampling)};
}

void SetDelayCommandPage::Show(const SetDelayPage& page) {
    m_refreshRadio->setChecked(page.refreshSelected);
    m_samplingRadio->setChecked(!page.refreshSelected);
    // Both texts are written whichever period is selected. With refreshSelected true, the refresh
    // edit is enabled and the sampling edit is greyed but keeps its text, ready for a switch.
    SetEditText(m_refresh, page.refresh, kPeriodField.maxLength);
    SetEditText(m_sampling, page.sampling, kPeriodField.maxLength);
    EnableEdit(m_refresh, page.refreshSelected);
    EnableEdit(m_sampling, !page.refreshSelected);
}

void SetDelayCommandPage::LoadCommand(const CommandRecord& record) {
    // Starting from the current values keeps whatever LoadSetDelay does not set.
    SetDelayPage page = Values();
    LoadSetDelay(record, page);
    Show(page);
}

bool SetDelayCommandPage::StoreCommand(CommandRecord& record) {
    const SetDelayPage page = Values();
    // A refused page returns before the store and leaves the record as it was.
    if (!Passed(ValidateSetDelay(page))) {
        return false;
    }
    StoreSetDelay(page, record);
    return true;
}

} // namespace ondara
