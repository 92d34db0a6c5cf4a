/*
 * Builds and runs two Qt dialogs: the settings of one connection row and the picker of one address
 * on a multihomed interface. The constructor creates the widgets, opens the state object and
 * copies its view onto the widgets. After that a user action goes to a handler of the state, and
 * Render then brings the widgets back in line with the view. Typing in the port field is the
 * exception, since it updates the state without a Render. The row's record receives the choices on
 * OK, while the picker writes its choice into the interface table held by the state.
 */
#include "main_program/pages/config_cnx_dialog.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/elided_text.h"
#include "common/widgets/my_edit.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/help_page.h"
#include "main_program/core/system_class.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ondara {

namespace {

constexpr ColorRef kGroupCaptionColour = 0x404080;

// Holds a flag at true for the length of a scope, early exits included. The destructor sets false
// rather than the former value, so two guards on the same flag must not be nested: the inner one
// would end the protection of the outer one.
class Guard final {
public:
    explicit Guard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Guard() { m_flag = false; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& m_flag;
};

// The parent owns the box, as Qt deletes children with their parent, so the returned pointer needs
// no delete.
CSxGroupBox* Group(const char* caption, QWidget* parent) {
    auto* group = new CSxGroupBox(QString::fromUtf8(caption), parent);
    group->SetCaptionColors(kGroupCaptionColour, 0);
    return group;
}

// Word wrap makes the label's height depend on its width, which is why the constructor sizes the
// dialog through heightForWidth.
QLabel* Wrapped(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

// The summary values: navy in the semi-bold value font.
void MakeValue(QWidget* value) {
    // Starts from the widget's own font, so the family is kept while size and weight change. A
    // caller that wants the colour without this font has to set its font after this call.
    QFont font = value->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    value->setFont(font);
    QPalette pal = value->palette();
    // A QLabel paints with WindowText; Text is set as well so that a widget drawing with that role
    // gets the same colour.
    pal.setColor(QPalette::WindowText, ColorFromRef(kNavyText));
    pal.setColor(QPalette::Text, ColorFromRef(kNavyText));
    value->setPalette(pal);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Leaves a label alone when its text is already right, so a Render that changes nothing sets no
// text.
void SetLabel(QLabel* label, const std::string& text) {
    if (label->text() != Q(text)) {
        label->setText(Q(text));
    }
}

} // namespace

// The order of the steps matters: Build creates the widgets, Open fills the view, and Render needs
// both. The state works on the caller's record and row, which must therefore outlive the dialog,
// as must the help service.
CConfigCnx::CConfigCnx(int cnx, CnxParameters& record, RowInterfaceValues& row, bool addressInvalid,
                       InterfaceSource& interfaces, std::atomic<bool>& ipv6Available, HelpPageService& help,
                       QWidget* parent, const AddressResolver& resolver)
    : QDialog(parent), m_helpPages(help), m_state(cnx, record, row, addressInvalid, interfaces, ipv6Available,
                                                  OsClassOf(CurrentSystemVersion()), resolver) {
    setObjectName(QStringLiteral("configCnx"));
    Build();
    m_state.Open();
    Render();
    // Sized from its content, wrapped explanations included; on a small screen it scrolls.
    const QSize hint = sizeHint();
    // The height is computed for the hinted width because the wrapped texts need more lines the
    // narrower they get. Without a height-for-width layout the plain hint is used.
    resize(hasHeightForWidth() ? QSize(hint.width(), heightForWidth(hint.width())) : hint);
    // The button box is a direct child of the dialog, so the search can stop at that level. Sizing
    // comes first, while the layout still holds the content directly.
    PutContentInScrollArea(*this, findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly));
}

CConfigCnx::~CConfigCnx() = default;

// Valid after Build, since the pointers are null before. Automatic leaves the switch and shares
// the final return, so a value outside the enumeration also yields the automatic button instead of
// a null pointer.
QRadioButton* CConfigCnx::VersionRadio(IpVersionChoice choice) const {
    switch (choice) {
    case IpVersionChoice::IPv4Only:
        return m_ipv4Only;
    case IpVersionChoice::IPv6Only:
        return m_ipv6Only;
    case IpVersionChoice::Automatic:
        break;
    }
    return m_automatic;
}

// The order of the addWidget calls is the order on screen from top to bottom. Connect comes last
// because it uses pointers that the builders set.
void CConfigCnx::Build() {
    const DialogUnits du(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.Margins(7, 7, 7, 7));
    layout->setSpacing(du.Y(4));

    layout->addWidget(BuildInterfaceGroup(du));
    layout->addWidget(BuildVersionGroup());
    layout->addWidget(BuildAddressGroup(du));
    layout->addWidget(BuildSourcePortGroup(du));
    layout->addWidget(BuildSummaryGroup(du));
    QDialogButtonBox* buttons = BuildButtons();
    layout->addWidget(buttons);
    Connect(buttons);
}

CSxGroupBox* CConfigCnx::BuildInterfaceGroup(const DialogUnits& du) {
    m_interfaceGroup = Group("Select an Interface in the List below.", this);
    auto* interfaceLayout = new QVBoxLayout(m_interfaceGroup);
    m_interfaces = new QComboBox(m_interfaceGroup);
    m_interfaces->setObjectName(QStringLiteral("interfaceList"));
    m_interfaces->setMinimumWidth(du.X(300));
    // With this policy the width hint does not follow the item texts, so a long interface name
    // cannot widen the dialog. The minimum width above gives the list its size instead.
    m_interfaces->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    interfaceLayout->addWidget(m_interfaces);
    m_note = Wrapped("Note: IPv6 is only available where the system supports it.", m_interfaceGroup);
    MakeValue(m_note);
    // MakeValue sets both colour and value font; putting the dialog's font back afterwards keeps
    // just the colour. In the other order the note would come out in the value font.
    m_note->setFont(font());
    interfaceLayout->addWidget(m_note);
    return m_interfaceGroup;
}

CSxGroupBox* CConfigCnx::BuildVersionGroup() {
    m_versionGroup = Group("Select an IP Version", this);
    auto* versionLayout = new QVBoxLayout(m_versionGroup);
    m_versionText1 = Wrapped("Select the IP Version to use on this connection or let Ondara V2 choose the IP "
                             "Version automatically regarding the address resolution result.",
                             m_versionGroup);
    m_versionText2 = Wrapped("In this case, if the resolution process returns two addresses, one in IPv4 and "
                             "one in IPv6,  the IPv4 address is chosen by default. ",
                             m_versionGroup);
    versionLayout->addWidget(m_versionText1);
    versionLayout->addWidget(m_versionText2);
    auto* radios = new QHBoxLayout;
    m_ipv4Only = new QRadioButton(QStringLiteral("Use IPv4 only"), m_versionGroup);
    m_ipv6Only = new QRadioButton(QStringLiteral("Use IPv6 only"), m_versionGroup);
    m_automatic = new QRadioButton(QStringLiteral("Automatically selected"), m_versionGroup);
    // The ids are the enumeration values, so the handler in Connect can cast a clicked id straight
    // back to a choice. No choice may have the value -1, because QButtonGroup takes that as a
    // request to assign an id of its own.
    m_versions = new QButtonGroup(this);
    m_versions->addButton(m_ipv4Only, static_cast<int>(IpVersionChoice::IPv4Only));
    m_versions->addButton(m_ipv6Only, static_cast<int>(IpVersionChoice::IPv6Only));
    m_versions->addButton(m_automatic, static_cast<int>(IpVersionChoice::Automatic));
    for (QRadioButton* radio : {m_ipv4Only, m_ipv6Only, m_automatic}) {
        radios->addWidget(radio);
    }
    radios->addStretch();
    versionLayout->addLayout(radios);
    return m_versionGroup;
}

CSxGroupBox* CConfigCnx::BuildAddressGroup(const DialogUnits& du) {
    m_addressGroup = Group("Selection of IP Address on Multihomed Interface", this);
    auto* addressLayout = new QHBoxLayout(m_addressGroup);
    m_selectAddress = new QPushButton(QStringLiteral("Select IP Address"), m_addressGroup);
    m_selectAddress->setObjectName(QStringLiteral("selectIPAddress"));
    // Push buttons in a QDialog are auto-default, so this one could otherwise take the Enter key
    // and open the picker when the user means OK.
    m_selectAddress->setAutoDefault(false);
    // This text is a placeholder: the first Render replaces it with the IPv4 or IPv6 label from
    // the view.
    m_addressLabel = new QLabel(QStringLiteral("IPv4 Address selected: "), m_addressGroup);
    m_selectedAddress = new QLabel(m_addressGroup);
    MakeValue(m_selectedAddress);
    addressLayout->addWidget(m_selectAddress);
    addressLayout->addSpacing(du.X(6));
    addressLayout->addWidget(m_addressLabel);
    // The stretch factor gives the address the spare width, which keeps button and label together
    // on the left.
    addressLayout->addWidget(m_selectedAddress, 1);
    return m_addressGroup;
}

CSxGroupBox* CConfigCnx::BuildSourcePortGroup(const DialogUnits& du) {
    // The title's width is enlarged by a fifth: 500 pixels give 500 * 6 / 5 = 600, plus du.X(16).
    // Multiplying before dividing matters, as 6 / 5 alone would be 1 in integers.
    m_sourcePortGroup =
        Group("Source Port Number (by default, the source port number is defined by the system TCP/IP stack)",
              this);
    // The longest caption of the dialog sets its width.
    m_sourcePortGroup->setMinimumWidth(
        m_sourcePortGroup->fontMetrics().horizontalAdvance(m_sourcePortGroup->title()) * 6 / 5 + du.X(16));
    auto* portLayout = new QGridLayout(m_sourcePortGroup);
    m_sourcePortCheck = new QCheckBox(m_sourcePortGroup);
    m_sourcePortCheck->setObjectName(QStringLiteral("sourcePortCheck"));
    m_sourcePortCheckText =
        Wrapped("Specify a user-defined source port number.  Warning: specify judiciously the "
                "static local source port number in order to prevent a conflict with another "
                "application reserved port. (Allowed values: 1 to 65535)",
                m_sourcePortGroup);
    // The caption belongs to the check box: a click on it ticks the box.
    m_sourcePortCheckText->installEventFilter(this);
    m_sourcePortEdit = new CMyEdit(m_sourcePortGroup);
    m_sourcePortEdit->setObjectName(QStringLiteral("sourcePort"));
    EditOptions& o = m_sourcePortEdit->options();
    o.integerMode = 1;
    o.keyFilter = 1;
    o.charFilter = 1;
    // The same range is tested by SourcePortInRange in the state, and the explanation above names
    // it to the user, so the three have to change together.
    o.minValue = 1;
    o.maxValue = 65535;
    o.signalErrors = 1;
    m_sourcePortEdit->ApplyOptions();
    m_sourcePortEdit->setFixedWidth(du.X(40));
    // Off until the opening says otherwise, so a stored value is only checked once it is in use.
    m_sourcePortEdit->setEnabled(false);
    portLayout->addWidget(m_sourcePortCheck, 0, 0, Qt::AlignTop);
    portLayout->addWidget(m_sourcePortCheckText, 0, 1);
    portLayout->addWidget(m_sourcePortEdit, 0, 2, Qt::AlignTop);
    portLayout->setColumnStretch(1, 1);
    return m_sourcePortGroup;
}

CSxGroupBox* CConfigCnx::BuildSummaryGroup(const DialogUnits& du) {
    m_summaryGroup = Group("Current Parameters of this Connection", this);
    auto* summary = new QGridLayout(m_summaryGroup);
    // This caption is kept in a member because Render greys it together with the port value. The
    // other captions of the summary are created in the loop below and not touched again.
    m_sourcePortLabel = new QLabel(QStringLiteral("Source Port Number:"), m_summaryGroup);
    m_sourcePortValue = new QLabel(QString::fromUtf8(kSourcePortBySystem), m_summaryGroup);
    m_hostName = new QLabel(QStringLiteral("Host name: "), m_summaryGroup);
    m_resolvedAddress = new QLabel(QStringLiteral("IP address: "), m_summaryGroup);
    m_ipProtocol = new QLabel(QStringLiteral("IP Protocol: "), m_summaryGroup);
    // An interface's name with both its addresses can be wider than the dialog on a small screen.
    m_selectedInterface = new ElidedText(m_summaryGroup);
    m_selectedInterface->setObjectName(QStringLiteral("selectedInterface"));
    for (QWidget* value : {static_cast<QWidget*>(m_sourcePortValue), static_cast<QWidget*>(m_hostName),
                           static_cast<QWidget*>(m_resolvedAddress), static_cast<QWidget*>(m_ipProtocol),
                           static_cast<QWidget*>(m_selectedInterface)}) {
        MakeValue(value);
        // The fixed minimum keeps the height of a row whose text is empty, as the port value is
        // when a source port does not apply. The other rows then stay in place when the text comes
        // and goes.
        value->setMinimumHeight(value->fontMetrics().height() + 4);
    }
    // The longest text the field shows for every PC, the default interface's, fits whole.
    const QString longestDefault = QString::fromStdString(ConfigCnxState::DefaultInterfaceText(true));
    m_selectedInterface->setMinimumWidth(
        std::max(du.X(220), m_selectedInterface->fontMetrics().horizontalAdvance(longestDefault) + 8));
    const std::pair<const char*, QWidget*> lines[] = {
        {"Source Port Number:", m_sourcePortValue},           {"IP Address or Host name: ", m_hostName},
        {"IP Address after Resolution: ", m_resolvedAddress}, {"IP Version: ", m_ipProtocol},
        {"Selected Interface: ", m_selectedInterface},
    };
    int line = 0;
    for (const auto& [caption, value] : lines) {
        QLabel* label =
            line == 0 ? m_sourcePortLabel : new QLabel(QString::fromUtf8(caption), m_summaryGroup);
        summary->addWidget(label, line, 0);
        summary->addWidget(value, line, 1);
        ++line;
    }
    summary->setColumnStretch(1, 1);
    return m_summaryGroup;
}

QDialogButtonBox* CConfigCnx::BuildButtons() {
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    // The help role does not close the dialog; Connect attaches the button's click directly.
    m_help = buttons->addButton(QStringLiteral("Help"), QDialogButtonBox::HelpRole);
    m_ok->setText(QStringLiteral("OK"));
    m_cancel->setText(QStringLiteral("Cancel"));
    return buttons;
}

// The activated, idClicked and clicked signals come from user actions or click(), not from
// setCurrentIndex or setChecked. Render can therefore set list, radios and check box without
// calling these handlers again.
void CConfigCnx::Connect(QDialogButtonBox* buttons) {
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigCnx::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CConfigCnx::reject);
    connect(m_help, &QPushButton::clicked, this, [this] { m_helpPages.ShowHelpPage(m_state.HelpKey()); });
    connect(m_interfaces, &QComboBox::activated, this, [this](int index) {
        m_state.OnSelchangeInterface(index);
        Render();
    });
    connect(m_versions, &QButtonGroup::idClicked, this, [this](int id) {
        m_state.OnIpVersion(static_cast<IpVersionChoice>(id));
        Render();
    });
    connect(m_selectAddress, &QPushButton::clicked, this, [this] { OnSelectIPAddress(); });
    connect(m_sourcePortCheck, &QCheckBox::clicked, this, [this](bool ticked) {
        m_state.OnSourcePortCheck(ticked);
        Render();
    });
    // textChanged is also emitted by setText, so m_rendering keeps Render's own write from coming
    // back as user input. No Render follows here, which leaves text and cursor alone while the
    // user types.
    connect(m_sourcePortEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_rendering) {
            m_state.OnSourcePortText(text.toStdString());
        }
    });
}

// Copies the view to the widgets in one direction and reads no choice back. It can be called after
// any change of the state, but not from inside itself, because the guard clears the flag on
// leaving.
void CConfigCnx::Render() {
    Guard guard(m_rendering);
    const ConfigCnxView& v = m_state.View();
    setWindowTitle(Q(v.caption));

    QStringList items;
    for (const std::string& item : v.interfaces) {
        items.append(Q(item));
    }
    QStringList shown;
    for (int i = 0; i < m_interfaces->count(); ++i) {
        shown.append(m_interfaces->itemText(i));
    }
    // The list is refilled only when a text differs, for example after the picker changed an
    // interface's address. clear() drops the current row, so the index has to be set after this
    // block.
    if (shown != items) {
        m_interfaces->clear();
        m_interfaces->addItems(items);
    }
    // An index of -1, which the state uses for an empty list, leaves the box without a selection.
    m_interfaces->setCurrentIndex(v.selected);
    m_interfaces->setEnabled(v.interfaceListEnabled);
    m_interfaceGroup->setEnabled(v.interfaceListEnabled);

    VersionRadio(v.ipVersion)->setChecked(true);
    // The children are switched along with their group. A child once disabled by its own call
    // stays so when the group is enabled again, so the list must name the same widgets in both
    // directions.
    for (QWidget* w : {static_cast<QWidget*>(m_versionGroup), static_cast<QWidget*>(m_versionText1),
                       static_cast<QWidget*>(m_versionText2), static_cast<QWidget*>(m_ipv4Only),
                       static_cast<QWidget*>(m_ipv6Only), static_cast<QWidget*>(m_automatic)}) {
        w->setEnabled(v.ipVersionEnabled);
    }

    SetLabel(m_addressLabel, v.addressLabel);
    SetLabel(m_selectedAddress, v.selectedAddress);
    for (QWidget* w : {static_cast<QWidget*>(m_addressGroup), static_cast<QWidget*>(m_selectAddress),
                       static_cast<QWidget*>(m_addressLabel), static_cast<QWidget*>(m_selectedAddress)}) {
        w->setEnabled(v.addressSelectionEnabled);
    }

    // setText moves the cursor to the end, so the field is written just when it differs from the
    // view.
    if (m_sourcePortEdit->text() != Q(v.sourcePortText)) {
        m_sourcePortEdit->setText(Q(v.sourcePortText));
    }
    m_sourcePortCheck->setChecked(v.sourcePortTicked);
    // The edit field is left out because it follows a flag of its own: with the box unticked the
    // group is usable while the field is not.
    for (QWidget* w : {static_cast<QWidget*>(m_sourcePortGroup), static_cast<QWidget*>(m_sourcePortCheck),
                       static_cast<QWidget*>(m_sourcePortCheckText), static_cast<QWidget*>(m_sourcePortLabel),
                       static_cast<QWidget*>(m_sourcePortValue)}) {
        w->setEnabled(v.sourcePortEnabled);
    }
    // This has to follow the group's update, since isEnabled also counts the parent's state. With
    // the group off the field already reports false and no call is made.
    if (m_sourcePortEdit->isEnabled() != v.sourcePortEditEnabled) {
        m_sourcePortEdit->EnableWindow(v.sourcePortEditEnabled);
    }
    SetLabel(m_sourcePortValue, v.sourcePortValue);

    SetLabel(m_hostName, v.hostName);
    SetLabel(m_resolvedAddress, v.resolvedAddress);
    SetLabel(m_ipProtocol, v.ipProtocol);
    m_selectedInterface->setText(Q(v.selectedInterface));
}

// Reads the widgets rather than the view, so the answer is what the last Render put there. An id
// not listed gives an empty string.
QString CConfigCnx::SummaryText(int controlId) const {
    switch (controlId) {
    case 1903:
        return m_hostName->text();
    case 1905:
        return m_resolvedAddress->text();
    case 1906:
        return m_selectedInterface->text();
    case 1908:
        return m_ipProtocol->text();
    case 1909:
        return m_addressLabel->text();
    case 1910:
        return m_selectedAddress->text();
    case 1911:
        return m_sourcePortValue->text();
    default:
        return {};
    }
}

// The picker works on the entry itself, inside the state's table, and changes it when accepted.
// The state then rebuilds the texts from that entry, and Render shows them. Without a selected
// entry nothing opens.
void CConfigCnx::OnSelectIPAddress() {
    InterfaceEntry* entry = m_state.SelectedEntry();
    if (entry == nullptr) {
        return;
    }
    CSelect_IPAddr picker(*entry, m_state.PickerInIPv6Mode(), this);
    const bool accepted = picker.exec() == QDialog::Accepted;
    // Called after Cancel too: the state then refreshes the summary and leaves the entry's text as
    // it was.
    m_state.AfterPicker(accepted);
    Render();
}

// The choices are stored before the base class closes the dialog, so a caller that sees Accepted
// finds record and row already updated. Cancel goes through reject and skips OnOK.
void CConfigCnx::accept() {
    m_state.OnOK();
    QDialog::accept();
}

bool CConfigCnx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sourcePortCheckText && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_sourcePortCheck->isEnabled()) {
        // click() toggles the box and emits clicked as a real click does, so the handler in
        // Connect runs. setChecked would change the tick without telling the state.
        m_sourcePortCheck->click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Shows the addresses of one interface with the current one preselected. The entry is held by
// reference and must outlive the dialog; it stays unchanged until accept.
CSelect_IPAddr::CSelect_IPAddr(InterfaceEntry& entry, bool ipv6Mode, QWidget* parent)
    : QDialog(parent), m_entry(entry), m_ipv6Mode(ipv6Mode) {
    setObjectName(QStringLiteral("selectIPAddr"));
    const IpAddressPickerView view = MakeIpAddressPicker(entry, ipv6Mode);
    setWindowTitle(Q(view.caption));
    const DialogUnits du(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(du.Margins(7, 7, 7, 7));
    auto* group = new CSxGroupBox(Q(view.groupText), this);
    group->SetCaptionColors(kNavyText, 0);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(new QLabel(Q(view.listLabel), group));
    m_addresses = new QComboBox(group);
    m_addresses->setObjectName(QStringLiteral("addressList"));
    m_addresses->setMinimumWidth(du.X(140));
    for (const std::string& address : view.addresses) {
        m_addresses->addItem(Q(address));
    }
    // Set after the items are in, because adding the first item to an empty box selects it. A
    // negative index clears that, so no address looks chosen when the current one is not in the
    // list.
    m_addresses->setCurrentIndex(view.selected);
    groupLayout->addWidget(m_addresses, 1);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelect_IPAddr::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelect_IPAddr::reject);
    layout->addWidget(buttons);
}

// The row number identifies the address, which works because the items were added in the order of
// the entry's array. With no row selected the index is -1 and ApplyIpAddressPick leaves the entry
// alone.
void CSelect_IPAddr::accept() {
    ApplyIpAddressPick(m_entry, m_ipv6Mode, m_addresses->currentIndex());
    QDialog::accept();
}

} // namespace ondara
