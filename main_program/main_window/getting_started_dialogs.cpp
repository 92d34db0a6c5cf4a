/*
 * Builds the wizard's five windows: the opening question, one or two PCs, the role of this PC, and
 * the sending or the receiving step. A constructor creates the widgets, and Prepare puts them into
 * their opening state, so it has to run before the window is shown. The buttons that go on accept
 * the dialog, while No and Quit reject it. Back also accepts, but sets m_back first, so the caller
 * must look at that flag before it takes an accepted window as a step forward. The answers stay in
 * members that can be read after closing.
 */
#include "main_program/main_window/getting_started_dialogs.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/invalid_field_count.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/group_box.h"
#include "main_program/controls/html_static.h"
#include "main_program/controls/picture_static.h"
#include "main_program/main_window/dialog_look.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ondara {

namespace {

// The width of the wizard's texts, in dialog units.
constexpr int kTextWidth = 310;

// Clicking a radio button's text clicks the radio button.
class ClickForwarder final : public QObject {
public:
    // The forwarder is a child of the radio button, so it lives as long as the pointer it keeps
    // and needs no owner elsewhere.
    ClickForwarder(QObject* watched, QRadioButton* radio) : QObject(radio), m_radio(radio) {
        watched->installEventFilter(this);
    }
    // click() is used instead of setChecked() because it emits clicked(), which the dialogs listen
    // to. Returning true ends the press here, so the watched text does not see it. With a disabled
    // radio button the press goes through to the text as usual.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && m_radio->isEnabled()) {
            m_radio->click();
            return true;
        }
        return false;
    }

private:
    QRadioButton* m_radio;
};

// A wrapped text at a fixed width: its layout gives it the height its text takes there.
CXHTMLStatic* MakeHtml(const QString& text, QWidget* parent, int width, ColorRef colour = kNavyText) {
    auto* html = new CXHTMLStatic(OpenLinkOnDesktop, parent);
    html->SetTextColor(colour);
    html->setText(text);
    html->setFixedWidth(width);
    return html;
}

// Qt makes the push buttons of a dialog auto-default, and such a button takes over the Enter key
// when it gets the focus. Switching this off leaves Enter to the one button the dialog marks with
// setDefault, unless another button has to be pressed with Space.
QPushButton* MakeButton(const char* text, const char* name, QDialog* dialog, const DialogUnits& du) {
    auto* button = new QPushButton(QString::fromUtf8(text), dialog);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setMinimumWidth(du.X(60));
    return button;
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
    auto* row = new QHBoxLayout;
    // The stretch in front pushes the buttons to the right edge, in the order of the list.
    row->addStretch();
    for (QPushButton* button : buttons) {
        row->addWidget(button);
    }
    return row;
}

// Places a radio button without text in column 0 and its wording as an HTML text in column 1,
// since QRadioButton cannot draw rich text or wrap. The choices of one question must get the same
// parent: Qt makes radio buttons exclusive among siblings.
QRadioButton* HtmlRadio(const QString& text, const char* name, QWidget* parent, QGridLayout* grid, int row,
                        int width) {
    auto* radio = new QRadioButton(parent);
    radio->setObjectName(QLatin1String(name));
    CXHTMLStatic* label = MakeHtml(text, parent, width);
    label->setCursor(Qt::PointingHandCursor);
    // The radio button owns the forwarder as its parent, so the pointer need not be kept.
    new ClickForwarder(label, radio);
    grid->addWidget(radio, row, 0, Qt::AlignTop);
    grid->addWidget(label, row, 1);
    return radio;
}

// The font is bold and 15 percent larger than the label's own, so 8 points become 9.2. This needs
// a font sized in points, as pointSizeF gives -1 for one sized in pixels.
QLabel* Question(const char* text, QWidget* parent, ColorRef colour) {
    QLabel* label = MakeLabel(QString::fromUtf8(text), parent, colour, true);
    QFont f = label->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    label->setFont(f);
    return label;
}

// A group box at least as wide as its caption, which it draws in its own font.
void FitCaption(CSxGroupBox* group) {
    // This must name the font the box draws its caption in; measuring with the dialog's font could
    // give a box that cuts the caption off. The title has to be set before the call. A caption
    // that measures 150 pixels with its two spaces gives a minimum width of 174.
    QFont captionFont(QStringLiteral("MS Sans Serif"));
    captionFont.setPointSizeF(9.6);
    const int width = QFontMetrics(captionFont).horizontalAdvance(QStringLiteral(" %1 ").arg(group->title()));
    group->setMinimumWidth(width + 24);
}

// Shared by the sending and the receiving window, so both accept the same ports, 1 to 65535. Five
// characters are enough for the maximum but also let 99999 be typed, so the length limit does not
// replace the range check.
void SetUpPortField(CMyEdit* port) {
    EditOptions& o = port->options();
    o.keyFilter = o.charFilter = o.integerMode = 1;
    o.minValue = 1.0f;
    o.maxValue = 65535.0f;
    o.signalErrors = 1;
    port->ApplyOptions();
    port->setMaxLength(5);
}

} // namespace

// --- A: the opening question ----------------------------------------------------------------

StartingModeSelection::StartingModeSelection(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromStdString(WizardCaption(0)));
    const DialogUnits du(this);
    const int width = du.X(kTextWidth);

    QLabel* question = Question("Would you like to use this help?", this, kNavyText);
    CXHTMLStatic* explanation = MakeHtml(
        QStringLiteral("This help sets up and starts a first test: one TCP connection and one UDP "
                       "connection, either between the Sender and the Receiver of this PC, or between "
                       "two PCs."),
        this, width, kOptionTextColour);
    m_check = new QCheckBox(QStringLiteral("Don't show this window next time."), this);
    m_check->setObjectName(QStringLiteral("dontShowAgain"));
    SetTextColour(m_check, kNavyText);
    m_yes = MakeButton("Yes", "yes", this, du);
    // Yes is the default button, so Enter accepts and Esc, like No, rejects.
    m_yes->setDefault(true);
    m_no = MakeButton("No", "no", this, du);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(4));
    main->addWidget(question);
    main->addWidget(explanation);
    main->addSpacing(du.Y(6));
    main->addWidget(m_check);
    main->addLayout(ButtonRow({m_yes, m_no}));
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);
}

// From the menu the check box shows the stored setting but is disabled. done() counts it just when
// it is enabled, so opening from the menu with the box ticked still leaves m_dontShowAgain false.
void StartingModeSelection::Prepare(bool fromMenu, bool startingMode) {
    m_dontShowAgain = false;
    m_check->setChecked(startingMode);
    m_check->setEnabled(!fromMenu);
}

void StartingModeSelection::done(int result) {
    // Yes, No, Esc and the close box all keep the check box's answer.
    m_dontShowAgain = m_check->isChecked() && m_check->isEnabled();
    // The answer is stored before this call, because it closes the window and emits the signals
    // that callers may react to.
    QDialog::done(result);
}

// --- B: one or two PCs --------------------------------------------------------------------

MonoOrMultiDialog::MonoOrMultiDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromStdString(WizardCaption(1)));
    const DialogUnits du(this);
    // The texts get a fixed width, and the window's height follows from how they wrap at it.
    const int width = du.X(kTextWidth);

    QLabel* question = Question("How to generate the traffic?", this, kOptionTextColour);
    auto* choices = new QGridLayout;
    choices->setVerticalSpacing(du.Y(4));
    // The wording is 12 units narrower than the other texts, which leaves room for the radio
    // button in column 0.
    m_onePcRadio = HtmlRadio(QStringLiteral("I use only one PC (<b>Sender</b> and <b>Receiver</b>)"), "onePc",
                             this, choices, 0, width - du.X(12));
    m_twoPcRadio = HtmlRadio(QStringLiteral("I use two PCs: the <b>Sender</b> on the PC #1 and the "
                                            "<b>Receiver</b> on the PC #2"),
                             "twoPcs", this, choices, 1, width - du.X(12));
    CXHTMLStatic* onePcNote = MakeHtml(
        QStringLiteral("With one PC, the traffic goes from the <b>Sender</b> to the <b>Receiver</b> of "
                       "this Ondara V2 through the address 127.0.0.1."),
        this, width);
    CXHTMLStatic* setUpNote = MakeHtml(
        QStringLiteral("Two connections are set up and started: a TCP connection at 200 kb/s and a UDP "
                       "connection at 100 kb/s."),
        this, width);

    // The box is kept in a member because Select enables or disables it as a whole; its notes are
    // children and follow it.
    m_notes = MakeGroupBox(QStringLiteral("With two PCs"), this, kOptionTextColour);
    auto* notes = new QVBoxLayout(m_notes);
    const int noteWidth = width - du.X(12);
    notes->addWidget(
        MakeHtml(QStringLiteral("a) On the PC #2, start Ondara V2 and choose <b>Receiver</b> in the "
                                "next step: it is ready to receive traffic."),
                 m_notes, noteWidth));
    notes->addWidget(
        MakeHtml(QStringLiteral("b) On the PC #1, start Ondara V2, choose <b>Sender</b> and type the "
                                "IPv4 address of the PC #2."),
                 m_notes, noteWidth));
    notes->addWidget(
        MakeHtml(QStringLiteral("c) On the PC #1, click on \"Generate Traffic\": the traffic goes "
                                "from the PC #1 to the PC #2."),
                 m_notes, noteWidth));

    m_next = MakeButton("Next Step >", "ok", this, du);
    m_next->setDefault(true);
    m_quit = MakeButton("Quit", "quit", this, du);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(4));
    main->addWidget(question);
    main->addSpacing(du.Y(4));
    main->addLayout(choices);
    main->addSpacing(du.Y(6));
    main->addWidget(onePcNote);
    main->addWidget(setUpNote);
    main->addSpacing(du.Y(4));
    main->addWidget(m_notes);
    main->addSpacing(du.Y(6));
    main->addLayout(ButtonRow({m_next, m_quit}));

    // clicked() comes from the user or from ClickForwarder, not from setChecked(). Select can
    // therefore set both radio buttons without being called again by its own changes.
    connect(m_onePcRadio, &QRadioButton::clicked, this, [this] { Select(true); });
    connect(m_twoPcRadio, &QRadioButton::clicked, this, [this] { Select(false); });
    connect(m_next, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Goes through Select so that the stored answer, the radio buttons and the notes start out
// agreeing.
void MonoOrMultiDialog::Prepare(bool onePc) {
    Select(onePc);
}

// The one place that changes the choice. Setting m_onePc elsewhere would leave the radio buttons
// or the notes showing the other case.
void MonoOrMultiDialog::Select(bool onePc) {
    m_onePc = onePc;
    m_onePcRadio->setChecked(onePc);
    m_twoPcRadio->setChecked(!onePc);
    // The notes about two PCs only matter for two PCs.
    m_notes->setEnabled(!onePc);
}

// --- C: the role of this PC -----------------------------------------------------------------

RoleSelectionDialog::RoleSelectionDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromStdString(WizardCaption(2)));
    const DialogUnits du(this);
    const int width = du.X(kTextWidth);

    QLabel* question = Question("What do you want to do with Ondara V2 on this PC?", this, kOptionTextColour);
    auto* choices = new QGridLayout;
    choices->setVerticalSpacing(du.Y(4));
    m_senderRadio =
        HtmlRadio(QStringLiteral("<b>Sender</b>: this PC is the PC #1, it generates the traffic."), "sender",
                  this, choices, 0, width - du.X(12));
    m_receiverRadio =
        HtmlRadio(QStringLiteral("<b>Receiver</b>: this PC is the PC #2, it receives the traffic."),
                  "receiver", this, choices, 1, width - du.X(12));
    CXHTMLStatic* note = MakeHtml(QStringLiteral("Set up the <b>Receiver</b> on the PC #2 first, then the "
                                                 "<b>Sender</b> on the PC #1."),
                                  this, width);

    m_next = MakeButton("Next Step >", "ok", this, du);
    m_next->setDefault(true);
    m_backButton = MakeButton("< Back", "back", this, du);
    m_quit = MakeButton("Quit", "quit", this, du);

    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(4));
    main->addWidget(question);
    main->addSpacing(du.Y(4));
    main->addLayout(choices);
    main->addSpacing(du.Y(10));
    main->addWidget(note);
    main->addSpacing(du.Y(10));
    main->addStretch();
    main->addLayout(ButtonRow({m_backButton, m_next, m_quit}));

    // The role is noted at the click, not at Next Step, so it also survives Back and is shown
    // again by the next Prepare.
    connect(m_senderRadio, &QRadioButton::clicked, this, [this] { m_sender = true; });
    connect(m_receiverRadio, &QRadioButton::clicked, this, [this] { m_sender = false; });
    connect(m_next, &QPushButton::clicked, this, &QDialog::accept);
    // The flag has to be set before accept(), which closes the window; the caller then sees an
    // accepted dialog with m_back true.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        m_back = true;
        accept();
    });
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Shows the role chosen last. m_back must be cleared here, or one use of Back would make the
// following Next Step look like Back as well.
void RoleSelectionDialog::Prepare() {
    m_senderRadio->setChecked(m_sender);
    m_receiverRadio->setChecked(!m_sender);
    m_back = false;
}

// --- E: the sending PC ----------------------------------------------------------------------

StartConnectionDialog::StartConnectionDialog(const ContextImage& image, QWidget* parent,
                                             AddressResolver resolver)
    : QDialog(parent), m_image(image), m_resolver(std::move(resolver)) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromStdString(WizardCaption(3)));
    const DialogUnits du(this);
    const int width = du.X(kTextWidth);

    // The introduction, the group's title, the address label and the final hint are created empty;
    // their wording depends on one or two PCs, and Prepare fills them in.
    m_intro = MakeHtml(QString(), this, width);
    m_intro->setObjectName(QStringLiteral("intro"));

    m_group = MakeGroupBox(QString(), this, kOptionTextColour);
    auto* fields = new QGridLayout(m_group);
    auto* addressLabel = MakeLabel(QString(), m_group, kNavyText);
    m_addressLabel = addressLabel;
    m_addressField = new QLineEdit(m_group);
    m_addressField->setObjectName(QStringLiteral("address"));
    m_addressField->setMaxLength(89);
    m_portField = new CMyEdit(m_group);
    m_portField->setObjectName(QStringLiteral("port"));
    SetUpPortField(m_portField);
    m_portField->setFixedWidth(du.X(34));
    m_portHint = MakeHtml(
        QStringLiteral("The port the <b>Receiver</b> listens to (2009 unless it was changed there)."),
        m_group, width - du.X(20));
    fields->addWidget(addressLabel, 0, 0);
    fields->addWidget(m_addressField, 0, 1);
    fields->addWidget(MakeLabel(QStringLiteral("Port:"), m_group, kNavyText), 1, 0);
    fields->addWidget(m_portField, 1, 1, Qt::AlignLeft);
    // The hint spans both columns, so its width does not push the address field aside.
    fields->addWidget(m_portHint, 2, 0, 1, 2);
    fields->setColumnStretch(1, 1);

    m_receiverFirst =
        MakeHtml(QStringLiteral("Before you go on, the <b>Receiver</b> of the PC #2 must be set up "
                                "and started."),
                 this, width);
    m_receiverFirstNote = MakeHtml(
        QStringLiteral("A firewall on the PC #2 must let TCP and UDP in on that port."), this, width);
    m_finalHint = MakeHtml(QString(), this, width);
    m_finalHint->setObjectName(QStringLiteral("finalHint"));
    m_picture = new CEnhMetaFileCtrl(this);
    m_picture->setObjectName(QStringLiteral("picture"));

    m_generate = MakeButton("Generate Traffic", "ok", this, du);
    m_generate->setDefault(true);
    m_backButton = MakeButton("< Back", "back", this, du);
    m_quit = MakeButton("Quit", "quit", this, du);

    auto* main = new QVBoxLayout(this);
    main->addWidget(m_intro);
    main->addWidget(m_group);
    main->addWidget(m_receiverFirst);
    main->addWidget(m_receiverFirstNote);
    main->addWidget(m_picture, 0, Qt::AlignHCenter);
    main->addWidget(m_finalHint);
    main->addStretch();
    main->addLayout(ButtonRow({m_backButton, m_generate, m_quit}));

    // Either field can make the step impossible, so a change in one of them works out the button's
    // state again from both.
    connect(m_addressField, &QLineEdit::textChanged, this, &StartConnectionDialog::RefreshGenerate);
    connect(m_portField, &QLineEdit::textChanged, this, &StartConnectionDialog::RefreshGenerate);
    connect(m_generate, &QPushButton::clicked, this, &StartConnectionDialog::accept);
    // Back calls the base class's accept directly. Going through this class's own accept would run
    // ConfirmStartStep, and a wrong address could then keep the user from going back. m_address
    // and m_port keep their former values.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        m_back = true;
        QDialog::accept();
    });
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
    // The port field switches "Generate Traffic" by its range; the address still has its say.
    m_generate->installEventFilter(this);
}

// Resets the window for one opening. The texts, the address, the picture and whether the fields
// can be edited come from StartStepOpening, the port from the wizard's default, so entries from an
// earlier opening are discarded. The order matters at the end: the button's state follows the
// fields, and the size follows the texts.
void StartConnectionDialog::Prepare(bool onePc, bool senderRole) {
    const DialogUnits du(this);
    const StartStepView view = StartStepOpening(onePc);
    // True just for two PCs with this one sending; accept passes it to ConfirmStartStep.
    m_twoPcSender = !onePc && senderRole;
    m_intro->setText(QString::fromStdString(view.intro));
    m_group->setTitle(QString::fromStdString(view.groupCaption));
    FitCaption(m_group);
    // The cast is valid because the constructor stores the QLabel from MakeLabel in this member.
    static_cast<QLabel*>(m_addressLabel)->setText(QString::fromStdString(view.addressLabel));
    m_addressField->setText(QString::fromStdString(view.address));
    m_portField->setText(QString::fromLatin1(kWizardDefaultPort));
    // The range check follows the new text, so that markedInvalid belongs to it when
    // RefreshGenerate reads the flag below.
    m_portField->CheckRange(false);
    m_back = false;
    m_addressField->setEnabled(view.fieldsEnabled);
    m_portField->EnableWindow(view.fieldsEnabled);
    m_portHint->setEnabled(view.fieldsEnabled);
    // The reminders about the other PC's receiver and firewall make no sense when both sides run
    // here, so they are hidden, and the layout gives their space back.
    m_receiverFirst->setVisible(!onePc);
    m_receiverFirstNote->setVisible(!onePc);
    m_finalHint->setText(QString::fromStdString(view.finalHint));
    m_picture->LoadFromResource(view.picture);
    // The one-PC picture is a computer; the two-PC one a wide drawing of both. Each box keeps
    // its drawing's proportions (200 x 170 and 320 x 120), which the picture is stretched to.
    m_picture->setFixedSize(onePc ? QSize(du.X(120), du.X(120) * 170 / 200)
                                  : QSize(du.X(220), du.X(220) * 120 / 320));
    // Called explicitly because textChanged is not emitted when a field already holds the text it
    // is given, as on a second opening with unchanged entries.
    RefreshGenerate();
    // The window's smallest size follows this opening's texts and caption before it is sized.
    layout()->activate();
    // sizeHint is read after the layout was activated; otherwise it could still describe the
    // previous opening.
    ResizeWithinScreen(*this, sizeHint());
}

// Sets the button from both conditions together. setEnabled can send an EnabledChange event, which
// eventFilter answers by calling this method again; the flag ends that second call at once, so the
// two do not call each other endlessly.
void StartConnectionDialog::RefreshGenerate() {
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    // The port counts as invalid if its own mark is set or if the window has a count of invalid
    // fields above zero.
    const bool portInvalid = m_portField->options().markedInvalid != 0 || InvalidFieldsOf(this) > 0;
    m_generate->setEnabled(GenerateTrafficEnabled(m_addressField->text().toStdString(), portInvalid));
    m_refreshing = false;
}

// Reacts when something else switches the button. If the port field enables it for a valid port
// while the address does not allow a start, RefreshGenerate disables it again. The event is still
// passed on, so the button handles its new state normally.
bool StartConnectionDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_generate && event->type() == QEvent::EnabledChange) {
        RefreshGenerate();
    }
    return QDialog::eventFilter(watched, event);
}

// Runs when "Generate Traffic" is clicked. If the step is not confirmed, the window stays open and
// the answers of the last success are untouched. Otherwise the confirmed address and the port are
// stored, the port as text, before the window closes.
void StartConnectionDialog::accept() {
    const std::string address = m_addressField->text().toStdString();
    if (!ConfirmStartStep(address, m_twoPcSender, m_image, m_resolver)) {
        return;
    }
    m_address = address;
    m_port = m_portField->text().toStdString();
    QDialog::accept();
}

// --- D: the receiving PC --------------------------------------------------------------------

ReceiveConnectionDialog::ReceiveConnectionDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromStdString(WizardCaption(3)));
    const DialogUnits du(this);
    const int width = du.X(kTextWidth);

    CXHTMLStatic* intro =
        MakeHtml(QStringLiteral("The data are generated by the <b>Sender</b> of the Ondara V2 "
                                "based on the PC #1 and are received by the<BR><b>Receiver</b> "
                                "of the Ondara V2 based on this PC, the PC #2."),
                 this, width);
    // This caption is constant, unlike the one in the sending window, so it is set here and not in
    // Prepare.
    CSxGroupBox* group =
        MakeGroupBox(QStringLiteral("The Receiver listens to this port"), this, kOptionTextColour);
    auto* fields = new QGridLayout(group);
    m_portField = new CMyEdit(group);
    m_portField->setObjectName(QStringLiteral("port"));
    SetUpPortField(m_portField);
    m_portField->setFixedWidth(du.X(34));
    fields->addWidget(MakeLabel(QStringLiteral("Port:"), group, kNavyText), 0, 0);
    fields->addWidget(m_portField, 0, 1, Qt::AlignLeft);
    fields->addWidget(MakeHtml(QStringLiteral("The <b>Sender</b> of the PC #1 must send to this port. A TCP "
                                              "connection and a UDP connection listen to it."),
                               group, width - du.X(20)),
                      1, 0, 1, 2);
    fields->setColumnStretch(1, 1);
    m_picture = new CEnhMetaFileCtrl(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    // Multiplying before dividing keeps the proportion in integers: a width of 440 gives 440 * 120
    // / 320 = 165, while 120 / 320 on its own would be 0.
    m_picture->setFixedSize(du.X(220), du.X(220) * 120 / 320); // the drawing's proportions
    CXHTMLStatic* hint =
        MakeHtml(QStringLiteral("To start the <b>Receiver</b>, click on the \"Ready to Receive "
                                "Traffic\" button."),
                 this, width);

    m_ready = MakeButton("Ready to Receive Traffic", "ok", this, du);
    m_ready->setDefault(true);
    m_backButton = MakeButton("< Back", "back", this, du);
    m_quit = MakeButton("Quit", "quit", this, du);

    auto* main = new QVBoxLayout(this);
    main->addWidget(intro);
    main->addWidget(group);
    main->addWidget(m_picture, 0, Qt::AlignHCenter);
    main->addWidget(hint);
    main->addStretch();
    main->addLayout(ButtonRow({m_backButton, m_ready, m_quit}));

    connect(m_ready, &QPushButton::clicked, this, &ReceiveConnectionDialog::accept);
    // Bypasses this class's accept, so m_port is not changed by Back.
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        m_back = true;
        QDialog::accept();
    });
    connect(m_quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Puts the default port back at each opening, so a port typed before Back is not kept. The steps
// build on each other: the text is set, its range is checked, and the button takes its state from
// the result.
void ReceiveConnectionDialog::Prepare() {
    m_portField->setText(QString::fromLatin1(kWizardDefaultPort));
    m_portField->CheckRange(false);
    m_ready->setEnabled(m_portField->options().markedInvalid == 0);
    m_back = false;
    m_picture->LoadFromResource(kWizardPictureReceiver);
}

// Stores the port as text before the base class closes the window; turning it into a number is
// left to the caller.
void ReceiveConnectionDialog::accept() {
    m_port = m_portField->text().toStdString();
    QDialog::accept();
}

} // namespace ondara
