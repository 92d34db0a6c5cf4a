/*
 * Creates the widgets of one sender row, places them in that row of the page's grid, and later
 * copies the state's values into them. The constructor runs once per row and fixes what never
 * changes, such as names, sizes and input rules; Render runs whenever the row has to be shown
 * again. The user's actions are not handled here: the page connects to the widgets itself. Between
 * drawings the row remembers only how its address and label were last marked, in m_red and
 * m_picked.
 */
#include "main_program/pages/sender_row_widgets.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/pages/page_widgets.h"
#include "main_program/pages/row_widget_parts.h"
#include "main_program/statistics/widgets/page_helpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace ondara {

namespace {

// Row n uses base + n. With 16 rows the labels take 1214 to 1229, the protocol boxes 1269 to 1284
// and the On/Off boxes 1372 to 1387, so the ranges do not meet.
constexpr int kLabelBase = 1214;
constexpr int kProtocolBase = 1269;
constexpr int kOnOffBase = 1372;

// Rows count from 0 in the code and from 1 on screen: "Browse" with n = 0 gives "Browse #01", with
// n = 9 "Browse #10".
QString Numbered(const char* text, int n) {
    return QString::asprintf("%s #%02d", text, n + 1);
}

// Set once, as an edit field of a row is built: numbers only, 1 to 65535, marked when outside.
void ConfigurePortEdit(CMyEdit& edit) {
    EditOptions& o = edit.options();
    o.integerMode = 1;
    o.keyFilter = 1;
    o.charFilter = 1;
    o.minValue = 1;
    o.maxValue = 65535;
    o.signalErrors = 1;
    // Five digits are enough for 65535 but still let 70000 in, so the range above is needed as
    // well.
    edit.setMaxLength(5);
}

// Filled by the program, the Browse button or the keyboard; navy text that may stay empty.
void ConfigureProgramField(CMyEdit& edit) {
    // Common to the file name and the generator text. The constructor adds what differs: a length
    // limit for the first, read-only for the second.
    EditOptions& o = edit.options();
    o.arrowCursor = 1;
    o.navyText = 1;
    o.ignoreClick = 1;
}

} // namespace

// Needs a page whose grid already exists, and n counted from 0. The widgets become children of the
// page, which deletes them.
SenderRowWidgets::SenderRowWidgets(int n, QWidget* page, QGridLayout* grid) : m_n(n) {
    using C = SenderPageColumns;
    const DialogUnits du(page);
    const int gridRow = C::kFirstRow + n;
    const int height = du.Y(12);

    m_label = new QLabel(RowLabelText(n), page);
    m_label->setObjectName(QStringLiteral("label%1").arg(kLabelBase + n));
    // Plain statics: the page takes their clicks.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // 50 dialog units are narrower than this text where digits are wider than the average letter.
    m_label->setMinimumWidth(std::max(du.X(50), RowLabelsWidth(m_label->fontMetrics())));
    grid->addWidget(m_label, gridRow, C::kLabel);

    m_interface = new CInterfaceButton(page);
    // Two digits padded with zero, counted from one: n = 0 gives "interface01", n = 11 gives
    // "interface12". The label above is named by its id instead.
    m_interface->setObjectName(QStringLiteral("interface%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    m_interface->setFixedSize(du.Size(10, 12));
    grid->addWidget(m_interface, gridRow, C::kInterface);

    m_address = new CACEdit(page);
    m_address->setObjectName(QStringLiteral("address%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    m_address->setMinimumWidth(du.X(80));
    m_address->setFixedHeight(height);
    // The address edit takes the row number itself, while the plain edits below take the result of
    // RowShadeOfRow.
    m_address->SetRowShade(n);
    // Spans two columns because the header keeps its arrow in a column of its own; the protocol
    // and port do the same.
    grid->addWidget(m_address, gridRow, C::kAddress, 1, 2);

    m_protocol = new CMyComboBox(kProtocolBase + n, page);
    m_protocol->setObjectName(QStringLiteral("protocol%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    // The order matters: the index is what the page passes to OnProtocolChange and what Render
    // selects, so TCP is 0, UDP 1 and ICMP 2.
    m_protocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP"), QStringLiteral("ICMP")});
    m_protocol->setMinimumWidth(du.X(38));
    m_protocol->setFixedHeight(height);
    grid->addWidget(m_protocol, gridRow, C::kProtocol, 1, 2);

    m_port = new CMyEdit(page);
    m_port->setObjectName(QStringLiteral("port%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    ConfigurePortEdit(*m_port);
    m_port->SetRowShade(RowShadeOfRow(n));
    // Comes after the options and the shade are set, so that one call applies them together.
    m_port->ApplyOptions();
    m_port->setMinimumWidth(du.X(28));
    m_port->setFixedHeight(height);
    grid->addWidget(m_port, gridRow, C::kPort, 1, 2);

    m_saveFile = new CMyEdit(page);
    m_saveFile->setObjectName(QStringLiteral("saveFile%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    ConfigureProgramField(*m_saveFile);
    m_saveFile->setMaxLength(259);
    m_saveFile->SetRowShade(RowShadeOfRow(n));
    m_saveFile->ApplyOptions();
    m_saveFile->setMinimumWidth(du.X(80));
    m_saveFile->setFixedHeight(height);
    grid->addWidget(m_saveFile, gridRow, C::kSaveFile);

    m_browse = new QPushButton(Numbered("Browse", n), page);
    m_browse->setObjectName(QStringLiteral("browse%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    // Inside a dialog Qt would otherwise let the Enter key press this button while the user is
    // typing in a field.
    m_browse->setAutoDefault(false);
    m_browse->setFixedHeight(height);
    m_browse->setMinimumWidth(du.X(44));
    grid->addWidget(m_browse, gridRow, C::kBrowse);

    m_generator = new CMyEdit(page);
    m_generator->setObjectName(QStringLiteral("generator%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    ConfigureProgramField(*m_generator);
    m_generator->setReadOnly(true);
    m_generator->SetRowShade(RowShadeOfRow(n));
    m_generator->ApplyOptions();
    m_generator->setMinimumWidth(du.X(40));
    m_generator->setFixedHeight(height);
    grid->addWidget(m_generator, gridRow, C::kGenerator);

    m_parameters = new QPushButton(Numbered("Parameters", n), page);
    m_parameters->setObjectName(QStringLiteral("parameters%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    m_parameters->setAutoDefault(false);
    m_parameters->setFixedHeight(height);
    m_parameters->setMinimumWidth(du.X(54));
    grid->addWidget(m_parameters, gridRow, C::kParameters);

    m_onOff = new CMyComboBox(kOnOffBase + n, page);
    m_onOff->setObjectName(QStringLiteral("onOff%1").arg(n + 1, 2, 10, QLatin1Char('0')));
    // Index 0 is On and 1 is Off, as OnOnOffChange receives it and onOffSelection gives it.
    m_onOff->addItems({QStringLiteral("On"), QStringLiteral("Off")});
    m_onOff->setMinimumWidth(du.X(32));
    m_onOff->setFixedHeight(height);
    grid->addWidget(m_onOff, gridRow, C::kOnOff);
}

// Texts and selections go through helpers that write only on a change, because setting the text of
// an edit moves its cursor to the end, which would disturb someone typing. Enabling is simply
// repeated, as Qt ignores an unchanged value.
void SenderRowWidgets::Render(const SenderRowControls& c, bool picked) {
    RenderAddress(m_address, m_n, c.address, c.addressEnabled, c.red, m_red);

    SetTextIfChanged(m_port, c.port);
    EnableEdit(m_port, c.portEnabled);
    SelectIfChanged(m_protocol, c.protocolSelection);
    m_protocol->setEnabled(c.protocolEnabled);
    SetTextIfChanged(m_saveFile, c.saveFile);
    EnableEdit(m_saveFile, c.saveFileEnabled);
    m_browse->setEnabled(c.browseEnabled);
    SetTextIfChanged(m_generator, c.generatorText);
    EnableEdit(m_generator, c.generatorEnabled);
    m_parameters->setEnabled(c.parametersEnabled);
    SelectIfChanged(m_onOff, c.onOffSelection);
    m_onOff->setEnabled(c.onOffEnabled);
    m_interface->setEnabled(c.interfaceEnabled);
    // An SCTP row's interface button shows no tooltip.
    SetToolTipIfChanged(m_interface, c.protocolSelection >= 0 ? c.interfaceTooltip : std::string());

    // m_picked holds the mark last drawn, so the label is restyled only when the pick changes.
    ShowLabelPick(m_label, picked, m_picked);
}

} // namespace ondara
