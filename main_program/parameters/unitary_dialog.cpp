/*
 * Builds a modal dialog for traffic parameters and keeps its widgets in step with a rules object,
 * m_state, which decides what the controls show. A click, an edit or a combo choice goes to
 * m_state first, and Apply then copies the state back onto the widgets. Because that copying can
 * itself fire edit signals, Apply, OnFieldEdited and RefreshOk each guard against answering their
 * own changes. Leaving a field runs further checks through the event filter, and m_cancelling and
 * m_ending tell that path how the dialog is being closed.
 */
#include "main_program/parameters/unitary_dialog.h"

#include "common/gui_thread_call.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/file_dialog_size.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/help_page.h"
#include "main_program/core/units.h"
#include "main_program/parameters/unitary_law_combo.h"
#include "main_program/parameters/unitary_law_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>

namespace ondara {

namespace {

using C = UnitaryControl;

constexpr char kHelpKey[] = "HELP-UNITARYPARAM";

// The chooser used when the caller supplies none. Cancelling and an empty selection both come back
// as no value, so the caller has one failure case to handle.
std::optional<std::string> ChooseWithFileDialog(QWidget* parent, const std::string& title,
                                                const std::string& startPath) {
    QFileDialog dialog(parent, QString::fromStdString(title), QString::fromStdString(startPath),
                       QStringLiteral("All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

// Sets both text roles because labels and buttons may draw from different ones. The Disabled
// colour group is left out, so a disabled widget keeps the style's greyed text instead of the
// custom colour.
void SetTextColour(QWidget* widget, ColorRef colour) {
    QPalette pal = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::WindowText, ColorFromRef(colour));
        pal.setColor(group, QPalette::ButtonText, ColorFromRef(colour));
    }
    widget->setPalette(pal);
}

// The label is created without a parent; it gets one, and with it an owner, when it is added to a
// layout already installed on a group.
QLabel* WrappedText(const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text));
    label->setWordWrap(true);
    return label;
}

// One row of a fixed / randomized / alternated / increasing group: the radio, then each field
// after its small label.
struct ModeRow {
    // An empty label string means the field follows its radio directly, with no small label
    // between them.
    C radio;
    std::vector<std::pair<const char*, C>> fields;
};

// The rows of a mode group in a grid: each radio, then its fields after their small labels.
QGridLayout* ModeGrid(UnitaryParametersDialog& dialog, const DialogUnits& du,
                      const std::vector<ModeRow>& rows) {
    // The grid has no parent yet, so the caller must install it with setLayout or addLayout. That
    // step also moves the controls from the dialog into the group box, which is why disabling a
    // group later disables its fields too.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(du.X(4));
    grid->setVerticalSpacing(du.Y(2));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        grid->addWidget(dialog.Control(rows[r].radio), r, 0);
        int col = 1;
        for (const auto& [label, field] : rows[r].fields) {
            // Without a label the column is still counted, so fields line up across rows. Field n
            // (from 0) has its label in column 1 + 2n and itself in 2 + 2n: the third field, a
            // ramp's step, sits in column 6 with its label in 5.
            if (label[0] != '\0') {
                grid->addWidget(new QLabel(QString::fromUtf8(label), &dialog), r, col, Qt::AlignRight);
            }
            grid->addWidget(dialog.Control(field), r, col + 1);
            col += 2;
        }
    }
    // Three label and field pairs fill columns 1 to 6, so column 7 is empty in every row and takes
    // up the spare width.
    grid->setColumnStretch(7, 1);
    return grid;
}

// The parameter group of a traffic source sits below its radio, indented.
QHBoxLayout* Indented(const DialogUnits& du, QWidget* widget) {
    auto* row = new QHBoxLayout;
    row->addSpacing(du.X(10));
    row->addWidget(widget);
    return row;
}

} // namespace

// The order of the calls matters. Build creates the widgets that Connect and Apply look up, Open
// fills the state before anything is shown, and Connect comes before Apply so that changes the
// fields make to their own text during the first fill still reach the state.
UnitaryParametersDialog::UnitaryParametersDialog(ContextImage& image, DialogOpeners& openers,
                                                 HelpPageService& help, int cnx, bool senderSide,
                                                 QWidget* parent, UnitaryEnvironment environment,
                                                 FileToSendBrowse browse)
    : QDialog(parent), m_openers(openers), m_helpPages(help), m_browse(std::move(browse)),
      m_state(image, cnx, senderSide, environment) {
    // An empty chooser would throw when Browse calls it, so the built-in file dialog takes its
    // place.
    if (!m_browse.chooser) {
        m_browse.chooser = ChooseWithFileDialog;
    }
    // Set before Build, because Build derives its DialogUnits from this dialog and dialog units
    // follow the font; a later change would leave the widths measured for another font.
    setFont(QFont(QStringLiteral("Arial"), 9));
    Build();
    m_state.Open();
    Connect();
    Apply();
    PlaceFileCaret();
}

// Creates the one widget for an entry, of the class that its ControlKind implies. The static casts
// elsewhere in the dialog rely on this mapping, so a new kind or a changed class must be followed
// through them as well.
QWidget* UnitaryParametersDialog::MakeControl(UnitaryControl c) {
    const QString caption =
        QString::fromUtf8(DefaultCaption(c).data(), static_cast<int>(DefaultCaption(c).size()));
    QWidget* widget = nullptr;
    switch (KindOf(c)) {
    case ControlKind::Group: {
        auto* group = new CSxGroupBox(caption, this);
        // A group box takes its colour through its own caption setter; the other kinds get theirs
        // through the palette at the end of the method.
        if (const auto colour = TextColourOf(c)) {
            group->SetCaptionColors(*colour, 0);
        }
        widget = group;
        break;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(caption, this);
        label->setWordWrap(c == C::VolumeLawDescription);
        widget = label;
        break;
    }
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(caption, this);
        // The rules check and uncheck every radio themselves.
        radio->setAutoExclusive(false);
        widget = radio;
        break;
    }
    case ControlKind::Check:
        widget = new QCheckBox(caption, this);
        break;
    case ControlKind::DigitsField:
    case ControlKind::HexField: {
        auto* edit = new CMyEdit(this);
        // Read before m_state.Open() has run, so the minimum may not yet match the opened state.
        // ApplyOnce compares the minimum of the size fields again and corrects it.
        const UnitaryFieldSpec spec = m_state.FieldSpec(c);
        EditOptions& o = edit->options();
        o.keyFilter = o.charFilter = 1;
        // Hex fields get only the key and character filters; the numeric bounds of the spec are
        // not passed on to them. The length limit below applies to both kinds.
        if (KindOf(c) == ControlKind::HexField) {
            o.hexMode = 1;
        } else {
            o.integerMode = 1;
            o.minValue = spec.minValue;
            o.maxValue = spec.maxValue;
            o.maxInteger = spec.maxInteger;
            o.signalErrors = 1;
        }
        edit->ApplyOptions();
        // Zero stands for no limit in the spec, whereas setMaxLength(0) would make the field
        // accept no text at all.
        if (spec.maxChars > 0) {
            edit->setMaxLength(spec.maxChars);
        }
        widget = edit;
        break;
    }
    case ControlKind::TextField:
        widget = new QLineEdit(this);
        break;
    case ControlKind::Combo:
        widget = new QComboBox(this);
        break;
    case ControlKind::Button: {
        auto* button = new QPushButton(caption, this);
        // A push button in a QDialog is auto-default unless told otherwise, and would then take
        // the Enter key from OK while it has the focus.
        button->setAutoDefault(false);
        widget = button;
        break;
    }
    }
    widget->setObjectName(
        QString::fromUtf8(ObjectNameOf(c).data(), static_cast<int>(ObjectNameOf(c).size())));
    if (KindOf(c) != ControlKind::Group) {
        if (const auto colour = TextColourOf(c)) {
            SetTextColour(widget, *colour);
        }
    }
    return widget;
}

// All widgets are created first, at the index of their enum value, because the BuildStep methods
// fetch them through Control. The frames are tightened only after the steps are built, since a
// group without a layout is skipped there.
void UnitaryParametersDialog::Build() {
    for (int i = 0; i < kUnitaryControlCount; ++i) {
        m_widgets[i] = MakeControl(ControlAt(i));
    }
    const DialogUnits du(this);
    SetFieldWidths(du);
    BuildStep1(du);
    BuildStep2(du);
    BuildStep3();
    QHBoxLayout* buttons = BuildButtons(du);
    TightenGroupFrames(du);

    auto* main = new QGridLayout(this);
    // Step 1 spans both rows of the left column, with steps 2 and 3 stacked on its right and the
    // buttons below across both columns.
    main->addWidget(Group(C::Step1Group), 0, 0, 2, 1);
    main->addWidget(Group(C::Step2Group), 0, 1);
    main->addWidget(Group(C::Step3Group), 1, 1);
    main->addLayout(buttons, 2, 0, 1, 2);
    main->setColumnStretch(1, 1);

    // Takes the larger of the nominal size and the layout's own hint in each direction, so a style
    // with bigger widgets widens the window instead of squeezing its content.
    resize(du.Size(535, 348).expandedTo(sizeHint()));
    PutContentInScrollArea(*this, buttons);
}

// The cast is unchecked: call it only for entries whose KindOf is Group.
QGroupBox* UnitaryParametersDialog::Group(UnitaryControl c) const {
    return static_cast<QGroupBox*>(Control(c));
}

void UnitaryParametersDialog::SetFieldWidths(const DialogUnits& du) {
    // Widths are given in horizontal dialog units and fixed, so the fields of one kind line up
    // whatever text they hold.
    auto width = [&](std::initializer_list<C> controls, int units) {
        for (C c : controls) {
            Control(c)->setFixedWidth(du.X(units));
        }
    };
    width({C::PacketsNumber}, 46);
    width({C::ContentFixed, C::ContentRandomMin, C::ContentRandomMax, C::ContentAlternated1,
           C::ContentAlternated2, C::ContentRampMin, C::ContentRampMax, C::ContentRampStep, C::Dscp, C::Ttl,
           C::LoopCounter, C::IdleTime},
          20);
    width({C::SizeFixed, C::SizeRandomMin, C::SizeRandomMax, C::SizeAlternated1, C::SizeAlternated2,
           C::SizeRampMin, C::SizeRampMax, C::SizeRampStep, C::PacketRate},
          32);
    width({C::DelayFixed, C::DelayRandomMin, C::DelayRandomMax, C::DelayAlternated1, C::DelayAlternated2,
           C::DelayRampMin, C::DelayRampMax, C::DelayRampStep},
          28);
    width({C::BitRate}, 38);
    // Only a minimum here, unlike the other fields, so that the path can use the spare width of
    // its group.
    Control(C::FileName)->setMinimumWidth(du.X(110));
}

// Step 1: the traffic source and its parameters.
void UnitaryParametersDialog::BuildStep1(const DialogUnits& du) {
    auto* step1 = new QVBoxLayout(Group(C::Step1Group));
    step1->addWidget(
        WrappedText("First select the traffic generator which is going to be used on this connection."));
    step1->addWidget(Control(C::SourceLaw));
    auto* law = new QGridLayout(Group(C::VolumeLawGroup));
    law->addWidget(Control(C::VolumeLawCombo), 0, 0);
    law->addWidget(Control(C::VolumeLawEdit), 0, 1);
    law->addWidget(Control(C::VolumeLawDescription), 1, 0, 1, 2);
    law->setColumnStretch(0, 1);
    // Keeps room for the description even when its text is short or empty, so the controls below
    // move less when another law is chosen.
    Control(C::VolumeLawDescription)->setMinimumHeight(du.Y(18));
    step1->addLayout(Indented(du, Group(C::VolumeLawGroup)));
    step1->addWidget(Control(C::SourcePackets));
    auto* generator = new QVBoxLayout(Group(C::GeneratorGroup));
    auto* count = new QHBoxLayout;
    count->addWidget(Control(C::PacketsNumberLabel));
    count->addWidget(Control(C::PacketsNumber));
    count->addWidget(new QLabel(QStringLiteral("(0 = infinite value)"), this));
    count->addStretch();
    generator->addLayout(count);
    Group(C::ContentGroup)
        ->setLayout(ModeGrid(
            *this, du,
            {{C::ContentFixedRadio, {{"", C::ContentFixed}}},
             {C::ContentRandomRadio, {{"min", C::ContentRandomMin}, {"max", C::ContentRandomMax}}},
             {C::ContentAlternatedRadio,
              {{"value-1", C::ContentAlternated1}, {"value-2", C::ContentAlternated2}}},
             {C::ContentRampRadio,
              {{"min", C::ContentRampMin}, {"max", C::ContentRampMax}, {"step", C::ContentRampStep}}}}));
    generator->addWidget(Group(C::ContentGroup));
    step1->addLayout(Indented(du, Group(C::GeneratorGroup)));
    step1->addWidget(Control(C::SourceFile));
    auto* file = new QGridLayout(Group(C::FileGroup));
    file->addWidget(Control(C::FileName), 0, 0, 1, 3);
    file->addWidget(Control(C::Browse), 0, 3);
    file->addWidget(Control(C::LoopLabel), 1, 0);
    file->addWidget(Control(C::LoopCounter), 1, 1);
    file->addWidget(Control(C::IdleLabel), 2, 0);
    file->addWidget(Control(C::IdleTime), 2, 1);
    file->setColumnStretch(2, 1);
    step1->addLayout(Indented(du, Group(C::FileGroup)));
    step1->addStretch();
}

// Step 2: sizes, delays and the IP header.
void UnitaryParametersDialog::BuildStep2(const DialogUnits& du) {
    auto* step2 = new QVBoxLayout(Group(C::Step2Group));
    step2->addWidget(WrappedText("In this step, define data size and packets parameters as well as the delay "
                                 "between each sent packet or specify values for some IP header fields."));
    Group(C::SizeGroup)
        ->setLayout(ModeGrid(
            *this, du,
            {{C::SizeFixedRadio, {{"", C::SizeFixed}}},
             {C::SizeRandomRadio, {{"min", C::SizeRandomMin}, {"max", C::SizeRandomMax}}},
             {C::SizeAlternatedRadio, {{"size-1", C::SizeAlternated1}, {"size-2", C::SizeAlternated2}}},
             {C::SizeRampRadio,
              {{"min", C::SizeRampMin}, {"max", C::SizeRampMax}, {"step", C::SizeRampStep}}}}));
    step2->addWidget(Group(C::SizeGroup));
    auto* delay = new QVBoxLayout(Group(C::DelayGroup));
    delay->addWidget(new QLabel(QStringLiteral("(See FOREWARNINGS menu please)"), this));
    QGridLayout* delayGrid = ModeGrid(
        *this, du,
        {{C::DelayFixedRadio, {{"", C::DelayFixed}}},
         {C::DelayRandomRadio, {{"min", C::DelayRandomMin}, {"max", C::DelayRandomMax}}},
         {C::DelayAlternatedRadio, {{"value-1", C::DelayAlternated1}, {"value-2", C::DelayAlternated2}}},
         {C::DelayRampRadio,
          {{"min", C::DelayRampMin}, {"max", C::DelayRampMax}, {"step", C::DelayRampStep}}}});
    // Row 4 comes right after the four mode rows, 0 to 3. The combo covers columns 1 to 4 and the
    // button 5 and 6, the same span as the label and field pairs above.
    delayGrid->addWidget(Control(C::DelayLawRadio), 4, 0);
    delayGrid->addWidget(Control(C::DelayLawCombo), 4, 1, 1, 4);
    delayGrid->addWidget(Control(C::DelayLawEdit), 4, 5, 1, 2);
    delay->addLayout(delayGrid);
    step2->addWidget(Group(C::DelayGroup));
    auto* header = new QHBoxLayout;
    auto* rtt = new QHBoxLayout(Group(C::RttGroup));
    rtt->addWidget(Control(C::RttYes));
    rtt->addWidget(Control(C::RttNo));
    header->addWidget(Group(C::RttGroup));
    auto* dscp = new QHBoxLayout(Group(C::DscpGroup));
    dscp->addWidget(Control(C::DscpLabel));
    dscp->addWidget(Control(C::Dscp));
    header->addWidget(Group(C::DscpGroup));
    auto* ttl = new QHBoxLayout(Group(C::TtlGroup));
    ttl->addWidget(Control(C::TtlLabel));
    ttl->addWidget(Control(C::Ttl));
    ttl->addStretch();
    header->addWidget(Group(C::TtlGroup), 1);
    step2->addLayout(header);
}

// Step 3: the optional throughput limit.
void UnitaryParametersDialog::BuildStep3() {
    auto* step3 = new QVBoxLayout(Group(C::Step3Group));
    step3->addWidget(
        WrappedText("When one of these two options is selected, Ondara V2 generates the traffic with "
                    "best effort to respect the throughput chosen."));
    auto* limits = new QHBoxLayout;
    auto* bitRate = new QGridLayout(Group(C::BitRateGroup));
    bitRate->addWidget(Control(C::UseBitRate), 0, 0);
    bitRate->addWidget(Control(C::BitRate), 0, 1);
    bitRate->addWidget(Control(C::DelayAdjusted), 1, 0, 1, 3);
    bitRate->addWidget(Control(C::SizeAdjusted), 2, 0, 1, 3);
    bitRate->setColumnStretch(2, 1);
    // The factors 3 and 2 share out the width: the bit rate group gets three fifths of the spare
    // room because its two radios carry longer captions.
    limits->addWidget(Group(C::BitRateGroup), 3);
    auto* packetRate = new QGridLayout(Group(C::PacketRateGroup));
    packetRate->addWidget(Control(C::UsePacketRate), 0, 0, 1, 2);
    packetRate->addWidget(Control(C::PacketRate), 1, 0);
    packetRate->setColumnStretch(1, 1);
    // An empty stretching row below the field keeps the controls at the top when the neighbouring
    // group is taller.
    packetRate->setRowStretch(2, 1);
    limits->addWidget(Group(C::PacketRateGroup), 2);
    step3->addLayout(limits);
}

QHBoxLayout* UnitaryParametersDialog::BuildButtons(const DialogUnits& du) {
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    // Enter clicks this button from elsewhere in the dialog, which works only while the other
    // buttons have auto-default switched off.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    // A click on Cancel leaves the edited field where it is: its checks would stop the cancel.
    m_cancel->setFocusPolicy(Qt::TabFocus);
    m_help = new QPushButton(QStringLiteral("Help"), this);
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* button : {m_ok, m_cancel, m_help}) {
        button->setMinimumWidth(du.X(50));
        buttons->addWidget(button);
    }
    return buttons;
}

void UnitaryParametersDialog::TightenGroupFrames(const DialogUnits& du) {
    // Group frames are nested three deep; the style's default margins at every level would make
    // the window taller than most screens.
    for (QWidget* widget : m_widgets) {
        if (auto* box = qobject_cast<QGroupBox*>(widget); box != nullptr && box->layout() != nullptr) {
            box->layout()->setContentsMargins(du.Margins(4, 2, 4, 3));
            // Only grids and vertical columns get the smaller spacing. A group laid out in a
            // single horizontal row matches neither cast and has just its margins changed.
            if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
                grid->setVerticalSpacing(du.Y(2));
            } else if (auto* column = qobject_cast<QVBoxLayout*>(box->layout())) {
                column->setSpacing(du.Y(2));
            }
        }
    }
}

void UnitaryParametersDialog::Connect() {
    // Used for radios and check boxes alike. The signal is clicked, which setChecked does not
    // emit, so Apply can set the buttons without triggering the rules again. With auto-exclusion
    // off, a click on a checked radio unchecks it; the Apply that follows puts back whatever the
    // state holds.
    auto radio = [this](C c, auto action) {
        connect(static_cast<QAbstractButton*>(Control(c)), &QAbstractButton::clicked, this, [this, action] {
            action(m_state);
            Apply();
        });
    };
    radio(C::SourceLaw, [](UnitaryState& s) { s.ClickSource(0); });
    radio(C::SourcePackets, [](UnitaryState& s) { s.ClickSource(1); });
    radio(C::SourceFile, [](UnitaryState& s) { s.ClickSource(2); });
    const C content[] = {C::ContentFixedRadio, C::ContentRandomRadio, C::ContentAlternatedRadio,
                         C::ContentRampRadio};
    const C size[] = {C::SizeFixedRadio, C::SizeRandomRadio, C::SizeAlternatedRadio, C::SizeRampRadio};
    const C delay[] = {C::DelayFixedRadio, C::DelayRandomRadio, C::DelayAlternatedRadio, C::DelayRampRadio,
                       C::DelayLawRadio};
    // The position in each array is the mode number given to the state, so the order of these
    // lists is part of the contract with UnitaryState: 0 fixed, 1 random, 2 alternated, 3 ramp.
    // Delays have a fifth mode, 4, for a law.
    for (int mode = 0; mode < 4; ++mode) {
        radio(content[mode], [mode](UnitaryState& s) { s.ClickContentMode(mode); });
        radio(size[mode], [mode](UnitaryState& s) { s.ClickSizeMode(mode); });
    }
    for (int mode = 0; mode < 5; ++mode) {
        radio(delay[mode], [mode](UnitaryState& s) { s.ClickDelayMode(mode); });
    }
    radio(C::RttYes, [](UnitaryState& s) { s.ClickRtt(true); });
    radio(C::RttNo, [](UnitaryState& s) { s.ClickRtt(false); });
    radio(C::UseBitRate, [](UnitaryState& s) { s.ToggleBitRate(); });
    radio(C::UsePacketRate, [](UnitaryState& s) { s.TogglePacketRate(); });
    radio(C::DelayAdjusted, [](UnitaryState& s) { s.ClickDelayAdjusted(true); });
    radio(C::SizeAdjusted, [](UnitaryState& s) { s.ClickDelayAdjusted(false); });

    for (int i = 0; i < kUnitaryControlCount; ++i) {
        const C c = ControlAt(i);
        if (!IsField(c)) {
            continue;
        }
        // The cast needs every entry accepted by IsField to be built as a QLineEdit or a class
        // derived from it. The textChanged signal also fires for text set by the program, which
        // OnFieldEdited sorts out; the event filter is what notices the field losing focus.
        auto* line = static_cast<QLineEdit*>(m_widgets[i]);
        connect(line, &QLineEdit::textChanged, this,
                [this, c](const QString& text) { OnFieldEdited(c, text); });
        line->installEventFilter(this);
    }

    auto* volumeCombo = static_cast<QComboBox*>(Control(C::VolumeLawCombo));
    // The activated signal comes from the user's choice only, so filling the combo again in
    // ApplyOnce does not come back here. The row is turned into a law index first, since the state
    // works with indexes and not with rows.
    connect(volumeCombo, &QComboBox::activated, this, [this, volumeCombo](int position) {
        m_state.ChooseVolumeLaw(LawIndexAt(volumeCombo, position));
        Apply();
    });
    auto* delayCombo = static_cast<QComboBox*>(Control(C::DelayLawCombo));
    connect(delayCombo, &QComboBox::activated, this, [this, delayCombo](int position) {
        m_state.ChooseDelayLaw(LawIndexAt(delayCombo, position));
        Apply();
    });
    connect(static_cast<QPushButton*>(Control(C::VolumeLawEdit)), &QPushButton::clicked, this,
            &UnitaryParametersDialog::OnEditVolumeLaw);
    connect(static_cast<QPushButton*>(Control(C::DelayLawEdit)), &QPushButton::clicked, this,
            &UnitaryParametersDialog::OnEditDelayLaw);
    connect(static_cast<QPushButton*>(Control(C::Browse)), &QPushButton::clicked, this,
            &UnitaryParametersDialog::OnBrowse);
    connect(m_ok, &QPushButton::clicked, this, &UnitaryParametersDialog::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &UnitaryParametersDialog::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { m_helpPages.ShowHelpPage(kHelpKey); });
    // Lets eventFilter see when something other than RefreshOk enables or disables the button.
    m_ok->installEventFilter(this);
}

// Shows the state until a whole pass leaves it unchanged. Writing a field can make it alter its
// own text; that reaches OnFieldEdited, which updates the state and calls Apply again. The nested
// call only sets m_applyAgain, and the outer loop makes another pass, so passes never overlap. OK
// is judged once, after the last pass.
void UnitaryParametersDialog::Apply() {
    if (m_applying) {
        // A field's own fill (an emptied field's range check) changed the state meanwhile.
        m_applyAgain = true;
        return;
    }
    m_applying = true;
    do {
        // Cleared before the pass, not after it, or a change made during the pass would be lost.
        m_applyAgain = false;
        ApplyOnce();
    } while (m_applyAgain);
    m_applying = false;
    RefreshOk();
}

void UnitaryParametersDialog::ApplyOnce() {
    // Enum order matters here, because a group comes before the controls inside it. Enabling a
    // group also enables children that were disabled only through it, so a child that must stay
    // disabled has to be compared afterwards. Were it visited first, it would look right already
    // and then be switched on with its group.
    for (int i = 0; i < kUnitaryControlCount; ++i) {
        const C c = ControlAt(i);
        const ControlState& st = m_state.Control(c);
        QWidget* widget = m_widgets[i];
        const QString text = QString::fromStdString(st.text);
        // The attribute says disabled while the state says enabled, so equal values mean that the
        // widget is out of step.
        if (auto* edit = qobject_cast<CMyEdit*>(widget)) {
            // Validating fields re-check their range when they are switched.
            if (widget->testAttribute(Qt::WA_Disabled) == st.enabled) {
                edit->EnableWindow(st.enabled);
            }
        } else if (widget->testAttribute(Qt::WA_Disabled) == st.enabled) {
            widget->setEnabled(st.enabled);
        }
        switch (KindOf(c)) {
        case ControlKind::Group:
            if (static_cast<QGroupBox*>(widget)->title() != text) {
                static_cast<QGroupBox*>(widget)->setTitle(text);
            }
            break;
        case ControlKind::Label:
            if (static_cast<QLabel*>(widget)->text() != text) {
                static_cast<QLabel*>(widget)->setText(text);
            }
            break;
        case ControlKind::Radio:
        case ControlKind::Check:
        case ControlKind::Button: {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (button->text() != text) {
                button->setText(text);
            }
            // A plain button has no checked state to show, so only radios and check boxes are
            // compared.
            if (KindOf(c) != ControlKind::Button && button->isChecked() != st.checked) {
                button->setChecked(st.checked);
            }
            break;
        }
        case ControlKind::DigitsField:
        case ControlKind::HexField:
        case ControlKind::TextField:
            // Written only when different: setText moves the cursor to the end, so rewriting the
            // same text at each keystroke would make the caret jump while the user types in the
            // middle.
            if (static_cast<QLineEdit*>(widget)->text() != text) {
                static_cast<QLineEdit*>(widget)->setText(text);
            }
            break;
        // Nothing to do here; the two combos get their lists and selections after the loop.
        case ControlKind::Combo:
            break;
        }
    }
    // The size minimum follows the RTT option; each size field checks its range again.
    for (C c : {C::SizeFixed, C::SizeRandomMin, C::SizeRandomMax, C::SizeAlternated1, C::SizeAlternated2,
                C::SizeRampMin, C::SizeRampMax}) {
        auto* edit = static_cast<CMyEdit*>(Control(c));
        const float minimum = m_state.FieldSpec(c).minValue;
        // With the RTT header the minimum goes from 1 to 15, so a size of 10 that was accepted
        // becomes out of range without being edited. Hence the new check, made only when the bound
        // has really moved.
        if (edit->options().minValue != minimum) {
            edit->options().minValue = minimum;
            edit->CheckRange(false);
        }
    }
    auto* dscp = static_cast<CMyEdit*>(Control(C::Dscp));
    const std::uint8_t marked = m_state.DscpMarked() ? 1 : 0;
    if (dscp->options().markedInvalid != marked) {
        // Shown red only: the field has no range, so the mark does not count against OK.
        dscp->options().markedInvalid = marked;
        dscp->ApplyOptions();
    }
    ShowLawChoices(static_cast<QComboBox*>(Control(C::VolumeLawCombo)), m_state.VolumeChoices(),
                   m_state.VolumeSelection(), m_shownVolumeChoices);
    ShowLawChoices(static_cast<QComboBox*>(Control(C::DelayLawCombo)), m_state.DelayChoices(),
                   m_state.DelaySelection(), m_shownDelayChoices);
    const QString title = QString::fromStdString(m_state.WindowTitle());
    if (windowTitle() != title) {
        setWindowTitle(title);
    }
}

// Sets OK from the state and from the ranges of the fields. Calling setEnabled sends an
// EnabledChange event to the button, which eventFilter answers with another RefreshOk; m_settingOk
// makes that inner call return at once.
void UnitaryParametersDialog::RefreshOk() {
    if (m_settingOk) {
        return;
    }
    // The rules decide, and no enabled field may be out of its range.
    // (Judged from the values: the fields' own counts change in steps while OK is being set.)
    bool fieldsValid = true;
    for (QWidget* widget : m_widgets) {
        // isEnabled also takes the parents into account, so a bad value left in a field of a
        // disabled group does not hold OK back.
        if (auto* edit = qobject_cast<CMyEdit*>(widget); edit != nullptr && edit->isEnabled()) {
            const RangeCheck check =
                EvaluateRange(edit->options(), edit->variant(), edit->text().toStdString(), true, false);
            fieldsValid = fieldsValid && check.verdict != RangeVerdict::Mark;
        }
    }
    m_settingOk = true;
    m_ok->setEnabled(m_state.OkEnabled() && fieldsValid);
    m_settingOk = false;
}

// Maps a watched object back to its entry. Anything that is not a field, the OK button included,
// gives no value, so the caller needs no separate test.
std::optional<UnitaryControl> UnitaryParametersDialog::FieldOf(QObject* object) const {
    for (int i = 0; i < kUnitaryControlCount; ++i) {
        if (m_widgets[i] == object && IsField(ControlAt(i))) {
            return ControlAt(i);
        }
    }
    return std::nullopt;
}

// Watches the OK button for a change of enabled state and the fields for a loss of focus. It does
// not swallow these events, so the widgets still handle them as usual.
bool UnitaryParametersDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ok && event->type() == QEvent::EnabledChange) {
        // The validating fields switch OK on their own; the rules still have their say.
        RefreshOk();
        return false;
    }
    // Once done() has run, hiding the window takes the focus from the current field; m_ending
    // keeps that from starting checks and messages for a dialog that is closing.
    if (event->type() == QEvent::FocusOut && !m_ending) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window taking the focus (a message box, the file dialog) is not leaving a field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (const auto field = FieldOf(watched)) {
                OnFieldLeft(*field);
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void UnitaryParametersDialog::OnFieldEdited(UnitaryControl c, const QString& text) {
    const std::string value = text.toStdString();
    // Apply writes the state's text into the field, which fires this same signal. Stopping on
    // equal text ends that round trip; a real edit differs from the state and goes through.
    if (value == m_state.Control(c).text) {
        return; // the state's own text being shown
    }
    m_state.FieldChanged(c, value);
    Apply();
}

// Lets the rules judge the finished text, shows their result, then acts on what they ask for.
// Apply runs before the message, so the field already shows the state's text behind the prompt.
// The state also learns whether the dialog is being cancelled.
void UnitaryParametersDialog::OnFieldLeft(UnitaryControl c) {
    auto* line = static_cast<QLineEdit*>(Control(c));
    const UnitaryLeave leave = m_state.FieldLeft(c, line->text().toStdString(), m_cancelling);
    Apply();
    if (c == C::FileName) {
        PlaceFileCaret();
    }
    if (leave.message) {
        CurrentPrompt().Show(*leave.message);
    }
    if (leave.refocus || leave.selectAll) {
        // After the field has finished losing the focus, which would drop a selection made now;
        // dropped with the dialog.
        QPointer<QLineEdit> field(line);
        // Copied to plain values because the lambda runs after this method has returned and its
        // local result is gone.
        const bool selectAll = leave.selectAll;
        const bool refocus = leave.refocus;
        PostBehind(this, [this, field, selectAll, refocus] {
            // Checked when the call runs, not when it is posted: by then the dialog may have
            // started to close, and moving the focus would disturb that.
            if (field == nullptr || m_ending) {
                return;
            }
            if (refocus) {
                field->setFocus(Qt::OtherFocusReason);
            }
            if (selectAll) {
                field->selectAll();
            }
        });
    }
}

void UnitaryParametersDialog::PlaceFileCaret() {
    // The end of a long path is the part worth seeing.
    auto* line = static_cast<QLineEdit*>(Control(C::FileName));
    // An empty path gives -1, raised to 0 by the max; a path of 12 characters gives 11, just
    // before the last one. The cast makes both arguments of std::max an int.
    line->setCursorPosition(std::max(0, static_cast<int>(line->text().size()) - 1));
}

// Hands the current selection to the law editor and reports the outcome to the state even when the
// editor was not accepted, leaving it to the rules to decide what a cancel changes.
void UnitaryParametersDialog::OnEditVolumeLaw() {
    const LawEditorAnswer answer =
        OpenLawEditor(m_openers, this, kLawKindVolume, m_state.VolumeSelection(), true);
    m_state.VolumeLawEditorClosed(answer.accepted, answer.selection);
    Apply();
}

// The delay counterpart of OnEditVolumeLaw: the same exchange, with the delay kind and the delay
// selection.
void UnitaryParametersDialog::OnEditDelayLaw() {
    const LawEditorAnswer answer =
        OpenLawEditor(m_openers, this, kLawKindDelay, m_state.DelaySelection(), true);
    m_state.DelayLawEditorClosed(answer.accepted, answer.selection);
    Apply();
}

// Picks the starting path in three ways: an empty field gives filesFolder, a path ending in a
// separator such as /data/ is used as the folder, and /data/a.bin is passed whole. The answer goes
// to the state even when it has no value, and the caret is then placed again for the text now
// shown.
void UnitaryParametersDialog::OnBrowse() {
    const std::string current = m_state.BrowseStartPath();
    std::string start = current;
    if (QFileInfo(QString::fromStdString(current)).fileName().isEmpty() || current.empty()) {
        // No file named: open in the field's folder, else in the default files folder.
        start = current.empty() ? m_browse.filesFolder : current;
    }
    const std::optional<std::string> chosen = m_browse.chooser(this, m_state.BrowseTitle(), start);
    m_state.Browsed(chosen);
    Apply();
    PlaceFileCaret();
}

void UnitaryParametersDialog::OnOk() {
    // Needed because accept() leads here too and can be called while the button is disabled.
    if (!m_ok->isEnabled()) {
        return;
    }
    // The bit rate is read straight from the field and given to the state, which returns both the
    // messages to show and whether the dialog may close. Messages can come with either answer, so
    // they are shown before acceptance is tested.
    const UnitaryState::OkResult result =
        m_state.PressOk(static_cast<QLineEdit*>(Control(C::BitRate))->text().toStdString());
    Apply();
    for (const PromptRequest& message : result.messages) {
        CurrentPrompt().Show(message);
    }
    if (result.accepted) {
        // Names the base class on purpose: this class's own accept() calls OnOk, so an unqualified
        // call would recurse.
        QDialog::accept();
    }
}

void UnitaryParametersDialog::accept() {
    // Enter on the default button, or a caller: the same path as a click on OK.
    OnOk();
}

// Also reached by Escape and by closing the window, since QDialog sends both here. The flag is set
// before the base call so that a field left during the cancel is reported to the rules as such.
void UnitaryParametersDialog::reject() {
    m_cancelling = true;
    QDialog::reject();
}

void UnitaryParametersDialog::done(int result) {
    // Set before the base call, which hides the window and so moves the focus. Accepting and
    // rejecting both pass through here. Nothing in this code clears the flag again, so a dialog
    // object serves for one run.
    m_ending = true;
    QDialog::done(result);
}

// Runs the dialog modally and returns true only if it was accepted. A connection number outside 0
// to kCnxCount - 1 returns false without opening a window, so the caller cannot tell that case
// from a cancel.
bool RunUnitaryParametersDialog(ContextImage& image, std::uint32_t usedUnit, DialogOpeners& openers,
                                HelpPageService& help, const std::string& filesFolder, QWidget* parent,
                                int cnx, bool senderSide) {
    if (cnx < 0 || cnx >= kCnxCount) {
        return false;
    }
    UnitaryEnvironment environment;
    environment.binaryUnits = BinaryUnits(usedUnit);
    // The empty braces leave the chooser unset, which makes the constructor install the standard
    // file dialog; only the default folder is supplied.
    UnitaryParametersDialog dialog(image, openers, help, cnx, senderSide, parent, environment,
                                   {{}, filesFolder});
    return dialog.exec() == QDialog::Accepted;
}

} // namespace ondara
