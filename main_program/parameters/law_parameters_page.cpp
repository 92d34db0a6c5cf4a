/*
 * Builds the tab's widgets once and then mirrors a LawEditorState in them. Data comes in through
 * Show, which fills the upper half and calls ShowInformation for the lower one; it goes out
 * through signals carrying the typed text, with no checking or calculating of laws here. Texts are
 * written through SetHtml and SetFieldText, which skip unchanged content, and SetFieldText also
 * mutes the field, so that showing a state is not reported back as an edit.
 */
#include "main_program/parameters/law_parameters_page.h"

#include "common/widgets/dialog_units.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/html_static.h"
#include "main_program/controls/numeric_input.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ondara {

namespace {

// Whole numbers of fifteen digits stay under 2^53, so a double holds them exactly.
constexpr int kParameterLength = 15;
// The starting value 0.005 of calculator D fills these five characters exactly. QLineEdit also
// cuts longer text that is set from code.
constexpr int kPercentLength = 5;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// One line of HTML text; its height follows the font.
CXHTMLStatic* HtmlLine(QWidget* parent) {
    auto* html = new CXHTMLStatic(OpenLinkOnDesktop, parent);
    html->setFixedHeight(QFontMetrics(html->font()).height() + 2);
    // The control gets its background explicitly, to blend with the page. The colour is read once,
    // at creation.
    html->SetBkColor(ColorRefOf(parent->palette().color(QPalette::Window)));
    return html;
}

// A short HTML text sized to its words (bold, so any mix of styles fits).
void FitHtml(CXHTMLStatic* html, const std::string& text) {
    // Compiled once and kept for later calls. A match has to begin with "<", so the lone ">" in
    // "(integer > <b>a</b>)" stays and counts towards the width.
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    QString plain = Q(text);
    plain.remove(tags);
    QFont bold = html->font();
    bold.setBold(true);
    // Sets the width only, not the text; the 6 pixels are slack around the measured words.
    html->setFixedWidth(QFontMetrics(bold).horizontalAdvance(plain) + 6);
}

// Comparing first spares a redraw when Show runs again with the same text.
void SetHtml(CXHTMLStatic* html, const std::string& text) {
    if (html->text() != Q(text)) {
        html->SetTextAndRedraw(Q(text));
    }
}

// While the user types, a field normally matches the state already; skipping setText then leaves
// the cursor where it is, since setText moves it to the end. When the text does differ, the
// blocker keeps textChanged from firing, which would emit an edit signal in answer to Show.
void SetFieldText(CInput* field, const std::string& text) {
    if (field->text() != Q(text)) {
        const QSignalBlocker blocker(field);
        field->setText(Q(text));
    }
}

// The width is given in dialog units and converted for the new field itself; length limits the
// characters accepted.
CInput* NumberField(QWidget* parent, bool real, int length, int widthUnits) {
    auto* field = new CInput(parent);
    field->SetRealMode(real);
    field->setMaxLength(length);
    field->setFixedWidth(DialogUnits(field).X(widthUnits));
    return field;
}

// Gathers widgets in one container, so ShowInformation can hide a calculator's line with a single
// call. The trailing stretch keeps them packed to the left.
QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets, int indentUnits = 0) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(DialogUnits(row).X(indentUnits), 0, 0, 0);
    layout->setSpacing(DialogUnits(row).X(2));
    for (QWidget* w : widgets) {
        // The widgets were created under another parent; from here on the row owns them and
        // deletes them with itself.
        w->setParent(row);
        layout->addWidget(w);
    }
    layout->addStretch(1);
    return row;
}

} // namespace

LawParametersPage::LawParametersPage(QWidget* parent) : QWidget(parent) {
    // The page paints its own background, which the HTML texts share.
    setAutoFillBackground(true);
    const DialogUnits du(this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(du.Margins(6, 4, 6, 4));
    page->setSpacing(du.Y(4));

    // Upper half: the two parameters, the range or the check message, Restore Defaults.
    auto* parameters = new CSxGroupBox(QStringLiteral("Law Parameters"), this);
    auto* grid = new QGridLayout(parameters);
    grid->setHorizontalSpacing(du.X(4));
    // Labels and hints start empty: their wording depends on the law type and comes with Show, as
    // does the real mode of both fields.
    m_label1 = new QLabel(parameters);
    m_field1 = NumberField(parameters, false, kParameterLength, 70);
    m_field1->setObjectName(QStringLiteral("parameter1"));
    m_hint1 = new QLabel(parameters);
    m_label2 = new QLabel(parameters);
    m_field2 = NumberField(parameters, false, kParameterLength, 70);
    m_field2->setObjectName(QStringLiteral("parameter2"));
    m_hint2 = new QLabel(parameters);
    // The same 72 units as the range caption below, so both captions take the same room.
    m_label1->setMinimumWidth(du.X(72));
    grid->addWidget(m_label1, 0, 0);
    grid->addWidget(m_field1, 0, 1);
    grid->addWidget(m_hint1, 0, 2);
    grid->addWidget(m_label2, 1, 0);
    grid->addWidget(m_field2, 1, 1);
    grid->addWidget(m_hint2, 1, 2);
    grid->setColumnStretch(2, 1);

    // The check message shows over the "Calculated Range:" line.
    m_rangeLine = new QStackedWidget(parameters);
    auto* rangeRow = new QWidget(m_rangeLine);
    auto* rangeLayout = new QHBoxLayout(rangeRow);
    rangeLayout->setContentsMargins(0, 0, 0, 0);
    auto* rangeCaption = new QLabel(QStringLiteral("Calculated Range:"), rangeRow);
    rangeCaption->setMinimumWidth(du.X(72));
    m_range = HtmlLine(rangeRow);
    rangeLayout->addWidget(rangeCaption);
    rangeLayout->addWidget(m_range, 1);
    m_message = HtmlLine(m_rangeLine);
    m_message->setObjectName(QStringLiteral("checkMessage"));
    // The order of adding fixes the indexes that Show selects by number: 0 for the range, 1 for
    // the check message.
    m_rangeLine->addWidget(rangeRow);
    m_rangeLine->addWidget(m_message);
    // One fixed height for both pages of the stack, so switching between range and message does
    // not move the layout.
    m_rangeLine->setFixedHeight(std::max(rangeCaption->sizeHint().height(), m_range->height()) + 2);
    grid->addWidget(m_rangeLine, 2, 0, 1, 3);

    m_restore = new QPushButton(QStringLiteral("Restore Defaults ..."), parameters);
    // Inside a QDialog an auto-default button can be pressed by the Enter key; without this, Enter
    // in a field might restore the defaults.
    m_restore->setAutoDefault(false);
    auto* restoreRow = new QHBoxLayout;
    restoreRow->addStretch(1);
    restoreRow->addWidget(m_restore);
    grid->addLayout(restoreRow, 3, 0, 1, 3);
    page->addWidget(parameters);

    // Lower half: what the law generates, and the calculators.
    m_information = new CSxGroupBox(QString::fromLatin1(kInformationFrameTitle), this);
    auto* info = new QVBoxLayout(m_information);
    info->setSpacing(du.Y(3));
    m_summary = new CXHTMLStatic(OpenLinkOnDesktop, m_information);
    m_summary->SetBkColor(ColorRefOf(palette().color(QPalette::Window)));
    // Room for the four lines of the Uniform summary when its probability line wraps.
    m_summaryFullHeight = 5 * QFontMetrics(m_summary->font()).height() + 4;
    m_summary->setFixedHeight(m_summaryFullHeight);
    info->addWidget(m_summary);

    m_shareAbove = NumberField(m_information, true, kPercentLength, 24);
    m_answerD = HtmlLine(m_information);
    // HtmlLine fixes only the height, and the answer's text comes later, so room for it is
    // reserved here.
    m_answerD->setMinimumWidth(du.X(180));
    m_rowD = Row(m_information, {m_shareAbove, m_answerD});
    info->addWidget(m_rowD);

    auto* leadA = new QLabel(QString::fromLatin1(kProbabilityLead), m_information);
    m_probabilityValue = NumberField(m_information, false, kParameterLength, 44);
    m_answerA = HtmlLine(m_information);
    m_answerA->setMinimumWidth(du.X(110));
    m_rowA = Row(m_information, {leadA, m_probabilityValue, m_answerA});
    info->addWidget(m_rowA);

    // The title serves both B and C, but its visibility follows B's flag alone.
    m_titleB = new QLabel(QString::fromLatin1(kCumulativeTitle), m_information);
    info->addWidget(m_titleB);

    m_leadB = HtmlLine(m_information);
    m_fromStartValue = NumberField(m_information, false, kParameterLength, 44);
    m_middleB = HtmlLine(m_information);
    m_fromStartPercent = NumberField(m_information, true, kPercentLength, 24);
    auto* chooseB = HtmlLine(m_information);
    // This wording is the same for all laws, so it is set and measured once and not touched by
    // ShowInformation.
    chooseB->SetTextAndRedraw(QString::fromLatin1(kChooseText));
    FitHtml(chooseB, kChooseText);
    m_answerB = HtmlLine(m_information);
    m_answerB->setMinimumWidth(du.X(100));
    // Two lines in one block, the inputs and below them the answer, indented further (20 units
    // against 8). Hiding the block hides both.
    auto* blockB = new QWidget(m_information);
    auto* blockBLayout = new QVBoxLayout(blockB);
    blockBLayout->setContentsMargins(0, 0, 0, 0);
    blockBLayout->setSpacing(du.Y(1));
    blockBLayout->addWidget(
        Row(blockB, {m_leadB, m_fromStartValue, m_middleB, m_fromStartPercent, chooseB}, 8));
    blockBLayout->addWidget(Row(blockB, {m_answerB}, 20));
    m_rowB = blockB;
    info->addWidget(m_rowB);

    // A plain label is enough: unlike the lead of B, this word does not change with the law type.
    auto* leadC = new QLabel(QString::fromLatin1(kToInfinityLead), m_information);
    m_upwardsValue = NumberField(m_information, false, kParameterLength, 44);
    m_middleC = HtmlLine(m_information);
    m_upwardsPercent = NumberField(m_information, true, kPercentLength, 24);
    auto* chooseC = HtmlLine(m_information);
    chooseC->SetTextAndRedraw(QString::fromLatin1(kChooseText));
    FitHtml(chooseC, kChooseText);
    m_answerC = HtmlLine(m_information);
    m_answerC->setMinimumWidth(du.X(100));
    auto* blockC = new QWidget(m_information);
    auto* blockCLayout = new QVBoxLayout(blockC);
    blockCLayout->setContentsMargins(0, 0, 0, 0);
    blockCLayout->setSpacing(du.Y(1));
    blockCLayout->addWidget(Row(blockC, {leadC, m_upwardsValue, m_middleC, m_upwardsPercent, chooseC}, 8));
    blockCLayout->addWidget(Row(blockC, {m_answerC}, 20));
    m_rowC = blockC;
    info->addWidget(m_rowC);
    // Takes up the spare height, so the visible calculators stay together at the top when others
    // are hidden.
    info->addStretch(1);
    page->addWidget(m_information, 1);

    // The texts between the fields change with the law type: room for the longest of each.
    FitHtml(m_leadB, "from <b>a</b> to");
    FitHtml(m_middleB, "(integer > <b>a</b>) equal to");
    FitHtml(m_middleC, "(integer > <b>a</b>) to infinity equal to");

    // The calculators' starting values.
    const InformationInputs inputs;
    m_shareAbove->setText(Q(inputs.shareAbove));
    m_probabilityValue->setText(Q(inputs.probabilityValue));
    m_fromStartValue->setText(Q(inputs.fromStartValue));
    m_fromStartPercent->setText(Q(inputs.fromStartPercent));
    m_upwardsValue->setText(Q(inputs.upwardsValue));
    m_upwardsPercent->setText(Q(inputs.upwardsPercent));
    // Wide enough for every calculator, so the page keeps its size from one law type to another.
    setMinimumWidth(std::max(sizeHint().width(), du.X(310)));
    setMinimumHeight(du.Y(227));

    // Connected after the starting texts are set, so building the page emits no edits. The numbers
    // 0 and 1 are the same parameter indexes that Show passes to ParameterText.
    connect(m_field1, &QLineEdit::textChanged, this,
            [this](const QString& t) { emit parameterEdited(0, t); });
    connect(m_field2, &QLineEdit::textChanged, this,
            [this](const QString& t) { emit parameterEdited(1, t); });
    connect(m_restore, &QPushButton::clicked, this, &LawParametersPage::restoreDefaultsClicked);
    const std::pair<CInput*, InformationField> fields[] = {
        {m_probabilityValue, InformationField::ProbabilityValue},
        {m_fromStartValue, InformationField::FromStartValue},
        {m_fromStartPercent, InformationField::FromStartPercent},
        {m_upwardsValue, InformationField::UpwardsValue},
        {m_upwardsPercent, InformationField::UpwardsPercent},
        {m_shareAbove, InformationField::ShareAbove},
    };
    for (const auto& [input, field] : fields) {
        // A structured binding cannot be captured by a lambda before C++20, so the enumerator is
        // copied into a plain variable.
        const InformationField f = field;
        connect(input, &QLineEdit::textChanged, this,
                [this, f](const QString& t) { emit informationEdited(f, t); });
    }
}

// Pairs enumerators with fields just as the table in the constructor does; a new field needs an
// entry in both. A value outside the enumeration gives nullptr.
CInput* LawParametersPage::InformationInput(InformationField field) const {
    switch (field) {
    case InformationField::ProbabilityValue:
        return m_probabilityValue;
    case InformationField::FromStartValue:
        return m_fromStartValue;
    case InformationField::FromStartPercent:
        return m_fromStartPercent;
    case InformationField::UpwardsValue:
        return m_upwardsValue;
    case InformationField::UpwardsPercent:
        return m_upwardsPercent;
    case InformationField::ShareAbove:
        return m_shareAbove;
    }
    return nullptr;
}

void LawParametersPage::Show(const LawEditorState& state) {
    const LawPageFields& f = state.Fields();
    m_label1->setText(Q(f.label1));
    m_hint1->setText(Q(f.hint1));
    m_label2->setText(Q(f.label2));
    m_hint2->setText(Q(f.hint2));
    m_label1->setEnabled(f.label1Enabled);
    m_label2->setEnabled(f.label2Enabled);
    // The mode is switched before the text is set, so each field is already in the law's mode when
    // its value arrives.
    m_field1->SetRealMode(f.field1Real);
    m_field2->SetRealMode(f.field2Real);
    m_field1->setEnabled(f.field1Enabled);
    m_field2->setEnabled(f.field2Enabled);
    SetFieldText(m_field1, state.ParameterText(0));
    SetFieldText(m_field2, state.ParameterText(1));
    m_restore->setEnabled(f.restoreEnabled);

    SetHtml(m_range, state.RangeText());
    // Without a message the old text stays in the control, out of sight on the unselected page of
    // the stack.
    if (state.MessageShown()) {
        SetHtml(m_message, state.Message());
    }
    m_message->setEnabled(state.MessageShown());
    m_rangeLine->setCurrentIndex(state.MessageShown() ? 1 : 0);
    ShowInformation(state);
}

void LawParametersPage::ShowInformation(const LawEditorState& state) {
    const InformationView& view = state.Information();
    // Disabling the group box also disables all its children in Qt, whatever the visibility flags
    // below say.
    m_information->setEnabled(view.frameEnabled);
    m_summary->setVisible(view.summaryShown);
    m_summary->setFixedHeight(SummaryHeightPixels(m_summaryFullHeight, view.summaryHeight));
    SetHtml(m_summary, view.summary);
    m_rowD->setVisible(view.calculatorD);
    m_rowA->setVisible(view.calculatorA);
    m_titleB->setVisible(view.calculatorB);
    m_rowB->setVisible(view.calculatorB);
    m_rowC->setVisible(view.calculatorC);
    // Texts are written for hidden calculators too, so a row that reappears already holds what the
    // view says.
    SetHtml(m_answerD, view.answerD);
    SetHtml(m_answerA, view.answerA);
    SetHtml(m_leadB, view.leadB);
    SetHtml(m_middleB, view.middleB);
    SetHtml(m_answerB, view.answerB);
    SetHtml(m_middleC, view.middleC);
    SetHtml(m_answerC, view.answerC);

    // Inputs are written back from the state, which thereby decides what the fields hold, even
    // after typing.
    const InformationInputs& inputs = state.Inputs();
    SetFieldText(m_probabilityValue, inputs.probabilityValue);
    SetFieldText(m_fromStartValue, inputs.fromStartValue);
    SetFieldText(m_fromStartPercent, inputs.fromStartPercent);
    SetFieldText(m_upwardsValue, inputs.upwardsValue);
    SetFieldText(m_upwardsPercent, inputs.upwardsPercent);
    SetFieldText(m_shareAbove, inputs.shareAbove);
}

} // namespace ondara
