/*
 * Builds three small dialogs in which the user sets how results are saved, picks the time
 * reference or reads about the tool. The results dialog keeps its answers in a state object, not
 * in the widgets: clicks and typing go to m_state, and Show copies the resulting view back to
 * check marks and enabling. Browse puts a chosen path into its text field, so it reaches the state
 * by the same route as typing. OK ends in accept, which asks the state for a verdict and closes
 * the dialog only when there is no problem.
 */
#include "automation/editor/options_dialogs.h"

#include "automation/editor/tool_icons.h"
#include "automation/engine/automation_strings.h"
#include "automation/engine/scenario_file.h"
#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/text_colour.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

constexpr const char* kResultsFilter = "Ondara V2 Scenario results(*.txt)";

// The suffix brings its own separator, so " - Edition Options" gives the tool title, a dash and
// the dialog's name.
QString Caption(const char* suffix) {
    return QString::fromUtf8(AutomationString(kStrToolTitle)) + QString::fromUtf8(suffix);
}

} // namespace

// The order is widgets, then connections, then the first texts, then Show, which uses nearly every
// widget and so must come last. The file chooser is held by reference and must outlive the dialog.
ResultsOptionsDialog::ResultsOptionsDialog(const AutoSaveSettings& settings, FileChooser& files,
                                           std::string startFolder, QWidget* parent)
    : QDialog(parent), m_state(settings), m_files(files), m_startFolder(std::move(startFolder)) {
    setObjectName("resultsOptionsDialog");
    setWindowTitle(Caption(" - Results Options"));
    const DialogUnits du(this);
    auto* layout = new QVBoxLayout(this);

    m_autoSave = new QCheckBox(QStringLiteral("Enable Automatic Save"), this);
    layout->addWidget(m_autoSave);

    // The period field counts its range against the OK button of its grandparent, this dialog.
    auto* periodRow = new QWidget(this);
    auto* periodLayout = new QHBoxLayout(periodRow);
    periodLayout->setContentsMargins(du.X(10), 0, 0, 0);
    m_periodLabel = new QLabel(QStringLiteral("Periodic save results (seconds):"), periodRow);
    m_period = new CMyEdit(periodRow, EditVariant::Automation);
    m_period->setObjectName("period");
    EditOptions& o = m_period->options();
    // The field takes whole seconds from 1 to 60, and the length limit of 2 below matches the two
    // digits of the upper bound.
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = 1.0f;
    o.maxInteger = 60;
    o.signalErrors = 1;
    m_period->ApplyOptions();
    m_period->setMaxLength(2);
    m_period->setFixedWidth(du.X(24));
    periodLayout->addWidget(m_periodLabel);
    periodLayout->addWidget(m_period);
    periodLayout->addStretch();
    layout->addWidget(periodRow);

    // Column 0 is only an indent: the radio buttons span all four columns from it, while labels,
    // fields and Browse buttons start at column 1. Row 2 stays empty as a gap between the two
    // choices, and column 2 takes the spare width, so the path fields grow with the dialog.
    auto* files_ = new QGridLayout();
    files_->setColumnMinimumWidth(0, du.X(10));
    const auto browse = [this] { return new QPushButton(QStringLiteral("Browse"), this); };
    // Capturing du by reference is sound only because the lambda is called inside this
    // constructor; it must not be stored or connected to a signal.
    const auto edit = [this, &du](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(static_cast<int>(kResultsNameMaxLength));
        e->setMinimumWidth(du.X(170));
        return e;
    };
    m_oneFile = new QRadioButton(QStringLiteral("Automatically save results in one file"), this);
    // Both radio buttons have the same parent, so Qt would otherwise group them and refuse to
    // uncheck the checked one. With grouping off, Show can set each of them from the view,
    // including a view where neither is checked.
    m_oneFile->setAutoExclusive(false);
    m_resultsLabel = new QLabel(QStringLiteral("Results file:"), this);
    m_resultsFile = edit("resultsFile");
    m_resultsBrowse = browse();
    m_twoFiles = new QRadioButton(QStringLiteral("Automatically save results in two files"), this);
    m_twoFiles->setAutoExclusive(false);
    m_senderLabel = new QLabel(QStringLiteral("Sender results file:"), this);
    m_senderFile = edit("senderFile");
    m_senderBrowse = browse();
    m_receiverLabel = new QLabel(QStringLiteral("Receiver results file:"), this);
    m_receiverFile = edit("receiverFile");
    m_receiverBrowse = browse();
    files_->addWidget(m_oneFile, 0, 0, 1, 4);
    files_->addWidget(m_resultsLabel, 1, 1);
    files_->addWidget(m_resultsFile, 1, 2);
    files_->addWidget(m_resultsBrowse, 1, 3);
    files_->setRowMinimumHeight(2, du.Y(4));
    files_->addWidget(m_twoFiles, 3, 0, 1, 4);
    files_->addWidget(m_senderLabel, 4, 1);
    files_->addWidget(m_senderFile, 4, 2);
    files_->addWidget(m_senderBrowse, 4, 3);
    files_->addWidget(m_receiverLabel, 5, 1);
    files_->addWidget(m_receiverFile, 5, 2);
    files_->addWidget(m_receiverBrowse, 5, 3);
    files_->setColumnStretch(2, 1);
    layout->addLayout(files_);

    auto* note = new QGroupBox(QStringLiteral("Note:"), this);
    auto* noteLayout = new QVBoxLayout(note);
    noteLayout->addWidget(new QLabel(QStringLiteral("Automatic Save is started when you launch the scenario\n"
                                                    "and is halted when you stop the scenario."),
                                     note));
    layout->addWidget(note);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons);
    // QDialog::accept is virtual, so this connection reaches the override below and its check of
    // the settings.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The clicked signal comes from the user's action and not from setChecked, so Show can set the
    // check marks without running these handlers again.
    connect(m_autoSave, &QCheckBox::clicked, this, [this](bool ticked) {
        m_state.ClickAutoSave(ticked);
        Show();
    });
    // Both radio buttons make the same ClickChoice call, which is not told which one was clicked.
    // Qt has already flipped the clicked button by then, so Show must follow to bring both back in
    // line with the state.
    connect(m_oneFile, &QRadioButton::clicked, this, [this] {
        m_state.ClickChoice();
        Show();
    });
    connect(m_twoFiles, &QRadioButton::clicked, this, [this] {
        m_state.ClickChoice();
        Show();
    });
    // Text put in while m_showing is set comes from the state itself and is not sent back to it as
    // if the user had typed it.
    connect(m_period, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_showing) {
            m_state.SetPeriod(text.toStdString());
        }
    });
    // The three path handlers have no m_showing test: a setText that changes the text, from the
    // constructor or from Browse, reaches the state just as typing does.
    connect(m_resultsFile, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.SetResultsFile(text.toStdString()); });
    connect(m_senderFile, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.SetSenderFile(text.toStdString()); });
    connect(m_receiverFile, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_state.SetReceiverFile(text.toStdString()); });
    connect(m_resultsBrowse, &QPushButton::clicked, this,
            [this] { Browse(m_resultsFile, "Results Options - File for save results"); });
    connect(m_senderBrowse, &QPushButton::clicked, this,
            [this] { Browse(m_senderFile, "Results Options - File for save sender part results"); });
    connect(m_receiverBrowse, &QPushButton::clicked, this,
            [this] { Browse(m_receiverFile, "Results Options - File for save receiver part results"); });

    const ResultsOptionsView& view = m_state.View();
    // The texts are filled in only here. Show leaves them alone, so a later click on a check box
    // or radio button does not overwrite what the user has typed.
    m_showing = true;
    m_period->setText(QString::fromStdString(view.period));
    m_resultsFile->setText(QString::fromStdString(view.resultsFile));
    m_senderFile->setText(QString::fromStdString(view.senderFile));
    m_receiverFile->setText(QString::fromStdString(view.receiverFile));
    m_showing = false;
    Show();
}

// Copies the view to check marks and enabling, and has to be called after each click passed to the
// state. It clears m_showing on its way out, so a caller that set the flag itself can't rely on it
// afterwards.
void ResultsOptionsDialog::Show() {
    const ResultsOptionsView& view = m_state.View();
    m_showing = true;
    m_autoSave->setChecked(view.autoSave);
    m_period->EnableWindow(view.periodEnabled);
    m_periodLabel->setEnabled(view.periodEnabled);
    m_oneFile->setChecked(view.oneFileChecked);
    m_oneFile->setEnabled(view.oneFileEnabled);
    m_twoFiles->setChecked(view.twoFilesChecked);
    m_twoFiles->setEnabled(view.twoFilesEnabled);
    // The casts give the braced list a single element type, which the range-based for needs to
    // deduce it; the label, field and button pointers differ in type.
    for (QWidget* w : {static_cast<QWidget*>(m_resultsLabel), static_cast<QWidget*>(m_resultsFile),
                       static_cast<QWidget*>(m_resultsBrowse)}) {
        w->setEnabled(view.oneFileGroupEnabled);
    }
    for (QWidget* w : {static_cast<QWidget*>(m_senderLabel), static_cast<QWidget*>(m_senderFile),
                       static_cast<QWidget*>(m_senderBrowse), static_cast<QWidget*>(m_receiverLabel),
                       static_cast<QWidget*>(m_receiverFile), static_cast<QWidget*>(m_receiverBrowse)}) {
        w->setEnabled(view.twoFilesGroupEnabled);
    }
    m_showing = false;
}

// Offers the field's present text as the proposed name. When the chooser returns no path, the
// field and the state stay as they were; otherwise setText fires textChanged, which stores the
// path. Each request starts from the folder given to the constructor, whatever was chosen before.
void ResultsOptionsDialog::Browse(QLineEdit* edit, const char* title) {
    FileDialogRequest request;
    request.save = false;
    request.confirmOverwrite = true;
    request.title = title;
    request.proposedName = edit->text().toStdString();
    request.defaultSuffix = "txt";
    request.filter = kResultsFilter;
    request.startFolder = m_startFolder;
    if (const std::optional<std::string> path = m_files.Choose(request)) {
        edit->setText(QString::fromStdString(*path));
    }
}

// A non-zero problem is the id of the message to show; the dialog then stays open with its entries
// kept, and the cursor goes to the period field if that is the one at fault.
void ResultsOptionsDialog::accept() {
    const ResultsOptionsOutcome outcome = m_state.Ok();
    if (outcome.problem != 0) {
        ShowAutomationMessage(AutomationString(outcome.problem), PromptIcon::Warning);
        if (outcome.focusPeriod) {
            m_period->setFocus();
        }
        return;
    }
    // Must be set before the base call, which hides the dialog and emits its signals, so that a
    // slot or caller reading Accepted() then finds the new settings.
    m_accepted = outcome.settings;
    QDialog::accept();
}

EditionOptionsDialog::EditionOptionsDialog(bool useLocalTime, QWidget* parent) : QDialog(parent) {
    setObjectName("editionOptionsDialog");
    setWindowTitle(Caption(" - Edition Options"));
    const DialogUnits du(this);
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Select the working Date/Time."), this);
    group->setObjectName("workingDateTime");
    SetTextColour(group, MakeColorRef(0, 0, 128));
    auto* groupLayout = new QVBoxLayout(group);
    m_utc = new QRadioButton(QStringLiteral("Work with UTC Date/Time"), group);
    m_local = new QRadioButton(QStringLiteral("Work with Local Date/Time"), group);
    // The radio buttons are children of the group box and get black explicitly, so they don't
    // depend on how the group's dark blue affects its children. Sharing that parent also makes
    // them exclude each other.
    for (QRadioButton* radio : {m_utc, m_local}) {
        SetTextColour(radio, kBlackText);
        groupLayout->addWidget(radio);
    }
    group->setMinimumWidth(du.X(160));
    (useLocalTime ? m_local : m_utc)->setChecked(true);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// One button is checked from the start and the two exclude each other, so testing one is enough.
// It reports the present check mark even after Cancel, so the caller must look at the dialog's
// result first.
bool EditionOptionsDialog::LocalTimeChosen() const {
    return m_local->isChecked();
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDialog");
    setWindowTitle(QStringLiteral("About Automation Tool for Ondara V2 Vareveze"));
    const DialogUnits du(this);
    auto* layout = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(ApplicationIcon().pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    auto* name = new QLabel(QStringLiteral("Automation Tool for Ondara V2 Vareveze, Version 2.7"), this);
    // font() gives a constant reference, so the bold setting is made on a copy and has to be
    // handed back with setFont.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    texts->addWidget(name);
    texts->addWidget(new QLabel(QStringLiteral("Copyright (C) Corvane. All rights reserved."), this));
    texts->addWidget(new QLabel(QStringLiteral("Contact: support@corvane.example"), this));
    texts->addStretch();
    layout->addLayout(texts);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // A width of its own, not a smallest one: that would let the window be narrower than its texts.
    resize(sizeHint().expandedTo(du.Size(230, 0)));
}

} // namespace ondara
