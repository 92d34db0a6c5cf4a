/*
 * Builds the controls of one receiver row in the page's shared grid and redraws them from a state
 * struct. The constructor makes each control a child of the page, names it and fits it to the row
 * pitch, but fills in no row values; those arrive with Render. m_red and m_picked carry the look
 * last shown from one Render to the next and start at -1, before any look is drawn.
 */
#include "main_program/pages/receiver_row_widgets.h"

#include "common/widgets/color_ref.h"
#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/ac_edit.h"
#include "main_program/controls/colour_combo_box.h"
#include "main_program/controls/skin_button.h"
#include "main_program/pages/page_widgets.h"
#include "main_program/pages/row_widget_parts.h"
#include "main_program/statistics/widgets/page_helpers.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace ondara {

namespace {

// Control ids of row k: base + 13 k, except the label statics and interface buttons (base + k).
constexpr int kProtocolFirstId = 1005;
constexpr int kProtocolBase = 1006;
constexpr int kModeFirstId = 1006;
constexpr int kModeBase = 1007;
constexpr int kLabelBase = 1740;

// Row 0 breaks the 13-step pattern, so its id is passed separately. The protocol box gets 1005 in
// row 0, then 1006 + 13 = 1019 in row 1 and 1032 in row 2; the formula alone would give row 0 the
// id 1006, which its mode box has.
int RowId(int n, int first, int base) {
    return n == 0 ? first : base + 13 * n;
}

// Turns the 0-based row into a two-digit number counted from 1: "port" gives port01 for row 0 and
// port16 for row 15.
QString Numbered(const char* name, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(name)).arg(n + 1, 2, 10, QLatin1Char('0'));
}

QLabel* NavyLabel(const QString& text, QWidget* page) {
    auto* label = new QLabel(text, page);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, ColorFromRef(kNavyText));
    label->setPalette(pal);
    // Plain statics: the page takes their clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ReceiverRowWidgets::ReceiverRowWidgets(int n, QWidget* page, QGridLayout* grid, int rowPitch,
                                       const std::atomic<bool>& guiReady)
    : m_n(n) {
    using C = ReceiverPageColumns;
    const DialogUnits du(page);
    const int gridRow = C::kFirstRow + n;
    // Two pixels less than the pitch, so a centred control leaves one free pixel above and below
    // it.
    const int height = rowPitch - 2;
    constexpr Qt::Alignment kMiddle = Qt::AlignVCenter;

    m_label = NavyLabel(RowLabelText(n), page);
    m_label->setObjectName(QStringLiteral("label%1").arg(kLabelBase + n));
    // 50 dialog units are narrower than this text where digits are wider than the average letter.
    m_label->setMinimumWidth(std::max(du.X(50), RowLabelsWidth(m_label->fontMetrics())));
    m_label->setFixedHeight(height);
    grid->addWidget(m_label, gridRow, C::kLabel, kMiddle);

    m_interface = new CInterfaceButton(page);
    m_interface->setObjectName(Numbered("interface", n));
    m_interface->setFixedSize(du.X(10), height);
    grid->addWidget(m_interface, gridRow, C::kInterface, Qt::AlignCenter);

    m_port = new CMyEdit(page);
    m_port->setObjectName(Numbered("port", n));
    // Bound as a reference, so the assignments change the object that options() returns and not a
    // copy; ApplyOptions comes after the last of them.
    EditOptions& o = m_port->options();
    o.integerMode = 1;
    o.keyFilter = 1;
    o.charFilter = 1;
    o.minValue = 1;
    o.maxValue = 65535;
    o.signalErrors = 1;
    // Five characters fit 65535 but also 99999, so the length limit does not replace maxValue.
    m_port->setMaxLength(5);
    m_port->SetRowShade(RowShadeOfRow(n));
    m_port->ApplyOptions();
    m_port->setMinimumWidth(du.X(30));
    m_port->setFixedHeight(height);
    // Spans the kPort and kPortArrow columns, as the protocol and address fields span their own
    // pairs.
    grid->addWidget(m_port, gridRow, C::kPort, 1, 2, kMiddle);

    m_protocol = new CMyComboBox(RowId(n, kProtocolFirstId, kProtocolBase), page);
    m_protocol->setObjectName(Numbered("protocol", n));
    // There is no SCTP item: an SCTP row comes to Render with a negative protocolSelection.
    m_protocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    m_protocol->setMinimumWidth(du.X(38));
    m_protocol->setFixedHeight(height);
    grid->addWidget(m_protocol, gridRow, C::kProtocol, 1, 2, kMiddle);

    m_address = new CACEdit(page);
    m_address->setObjectName(Numbered("address", n));
    m_address->setMinimumWidth(du.X(110));
    m_address->setFixedHeight(height);
    m_address->SetRowShade(n);
    grid->addWidget(m_address, gridRow, C::kAddress, 1, 2, kMiddle);

    m_mode = new CMyComboBox(RowId(n, kModeFirstId, kModeBase), page);
    m_mode->setObjectName(Numbered("mode", n));
    for (const char* text : kReceiverModeTexts) {
        m_mode->addItem(QLatin1String(text));
    }
    m_mode->setMinimumWidth(du.X(62));
    m_mode->setFixedHeight(height);
    grid->addWidget(m_mode, gridRow, C::kMode, kMiddle);

    m_browse = new CxSkinButton(guiReady, QLatin1String(kBrowseText), page);
    m_browse->setObjectName(Numbered("browse", n));
    m_browse->setFixedHeight(height);
    m_browse->setMinimumWidth(du.X(34));
    // Stays off until the first Render sets it from browseEnabled.
    m_browse->setEnabled(false);
    grid->addWidget(m_browse, gridRow, C::kBrowse, kMiddle);

    m_number = NavyLabel(QString::asprintf("#%02d", n + 1), page);
    m_number->setObjectName(Numbered("number", n));
    m_number->setFixedHeight(height);
    grid->addWidget(m_number, gridRow, C::kNumber, Qt::AlignRight | Qt::AlignVCenter);
}

void ReceiverRowWidgets::Render(const ReceiverRowControls& c, bool picked) {
    RenderAddress(m_address, m_n, c.address, c.addressEnabled, c.red, m_red);

    SetTextIfChanged(m_port, c.port);
    EnableEdit(m_port, c.portEnabled);
    SelectIfChanged(m_protocol, c.protocolSelection);
    m_protocol->setEnabled(c.protocolEnabled);
    SelectIfChanged(m_mode, c.modeSelection);
    m_mode->setEnabled(c.modeEnabled);
    const QString browseText = QString::fromStdString(c.browseText);
    // Compared first, so a Render with the same text does not call setText again.
    if (m_browse->text() != browseText) {
        m_browse->setText(browseText);
    }
    m_browse->setEnabled(c.browseEnabled);
    SetToolTipIfChanged(m_browse, c.browseTooltip);
    m_interface->setEnabled(c.interfaceEnabled);
    // An SCTP row's interface button shows no tooltip.
    SetToolTipIfChanged(m_interface, c.protocolSelection >= 0 ? c.interfaceTooltip : std::string());

    ShowLabelPick(m_label, picked, m_picked);
}

} // namespace ondara
