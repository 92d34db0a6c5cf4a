/*
 * Builds controls that pages share and reports user input through signals. The groups listen to
 * clicked, which Qt emits for a user's click but not for setChecked, so a page can load values
 * without hearing its own change back. ConnectionBoxesGroup converts between its check boxes and a
 * ConnectionBoxes array, where index 0 is box "1". MeanThroughputFrame lays out its controls and
 * forwards their clicks, but leaves enabling and checking to its page.
 */
#include "automation/editor/command_page_widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QVBoxLayout>

namespace ondara {

CaptionGroupBox::CaptionGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CaptionGroupBox::SetCaptionColour(ColorRef colour) {
    m_colour = colour;
    // The default colour is black, which a caller may also choose, so a flag records that a colour
    // was set.
    m_coloured = true;
    update();
}

void CaptionGroupBox::paintEvent(QPaintEvent* event) {
    if (!m_coloured) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    // The style draws the caption with the window-text colour of the option's palette; the
    // children's palette is left alone.
    const QColor colour = ColorFromRef(m_colour);
    option.palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    option.palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    option.textColor = colour;
    // An explicit text colour takes precedence over the palette when the caption is drawn, so a
    // disabled group needs its grey put back here.
    if (!isEnabled()) {
        option.textColor = option.palette.color(QPalette::Disabled, QPalette::WindowText);
    }
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

// With an empty caption this group is itself the subset and allAndNone has no effect, so
// AllButton() and NoneButton() return null. With a caption the subset becomes an inner group, and
// the buttons stand beside it.
ConnectionBoxesGroup::ConnectionBoxesGroup(const QString& actionCaption, bool allAndNone, QWidget* parent)
    : QGroupBox(actionCaption.isEmpty() ? QStringLiteral("Connections Subset") : actionCaption, parent) {
    QGroupBox* subset = this;
    if (!actionCaption.isEmpty()) {
        subset = new QGroupBox(QStringLiteral("Connections Subset"), this);
        auto* outer = new QHBoxLayout(this);
        outer->addWidget(subset, 1);
        if (allAndNone) {
            auto* buttons = new QVBoxLayout;
            m_all = new QPushButton(QStringLiteral("All"), this);
            m_none = new QPushButton(QStringLiteral("None"), this);
            m_all->setObjectName(QStringLiteral("all"));
            m_none->setObjectName(QStringLiteral("none"));
            buttons->addWidget(m_all);
            buttons->addWidget(m_none);
            buttons->addStretch(1);
            outer->addLayout(buttons);
            // SetBoxes raises no signal, so the button emits boxesChanged itself, once for the
            // whole change and not once per box.
            connect(m_all, &QPushButton::clicked, this, [this] {
                ConnectionBoxes all;
                all.fill(true);
                SetBoxes(all);
                emit boxesChanged();
            });
            connect(m_none, &QPushButton::clicked, this, [this] {
                SetBoxes(ConnectionBoxes{});
                emit boxesChanged();
            });
        }
    }
    auto* grid = new QGridLayout(subset);
    for (int n = 0; n < kCommandCnxCount; ++n) {
        auto* box = new QCheckBox(QString::number(n + 1), subset);
        box->setObjectName(QStringLiteral("connection%1").arg(n + 1));
        // Eight boxes to a row: n = 9 is box "10" and lands in row 1, column 1.
        grid->addWidget(box, n / 8, n % 8);
        m_boxes[static_cast<std::size_t>(n)] = box;
        connect(box, &QCheckBox::clicked, this, &ConnectionBoxesGroup::boxesChanged);
    }
}

ConnectionBoxes ConnectionBoxesGroup::Boxes() const {
    ConnectionBoxes boxes{};
    for (std::size_t n = 0; n < m_boxes.size(); ++n) {
        boxes[n] = m_boxes[n]->isChecked();
    }
    return boxes;
}

void ConnectionBoxesGroup::SetBoxes(const ConnectionBoxes& boxes) {
    for (std::size_t n = 0; n < m_boxes.size(); ++n) {
        m_boxes[n]->setChecked(boxes[n]);
    }
}

MeanThroughputFrame::MeanThroughputFrame(const char* caption, QWidget* mean, int meanWidth, QWidget* parent)
    : QGroupBox(parent) {
    auto* layout = new QGridLayout(this);
    m_box = new QCheckBox(QLatin1String(caption), this);
    m_box->setObjectName(QStringLiteral("meanBox"));
    m_valueLabel = new QLabel(QStringLiteral("Value: "), this);
    mean->setObjectName(QStringLiteral("mean"));
    mean->setFixedWidth(meanWidth);
    // The two radios share a parent, so Qt makes them exclude each other without a button group.
    m_sizeAdjustable = new QRadioButton(QStringLiteral("Data size adjustable"), this);
    m_sizeAdjustable->setObjectName(QStringLiteral("sizeAdjustable"));
    m_delayAdjustable = new QRadioButton(QStringLiteral("Inter packet delay adjustable"), this);
    m_delayAdjustable->setObjectName(QStringLiteral("delayAdjustable"));
    layout->addWidget(m_box, 0, 0, 1, 4);
    layout->addWidget(m_valueLabel, 1, 0);
    // Adding the caller's edit to this layout makes the frame its parent.
    layout->addWidget(mean, 1, 1);
    layout->addWidget(m_sizeAdjustable, 1, 2);
    layout->addWidget(m_delayAdjustable, 2, 2);
    layout->setColumnStretch(3, 1);
    connect(m_box, &QCheckBox::clicked, this, &MeanThroughputFrame::boxClicked);
    connect(m_sizeAdjustable, &QRadioButton::clicked, this, [this] { emit adjustmentChosen(true); });
    connect(m_delayAdjustable, &QRadioButton::clicked, this, [this] { emit adjustmentChosen(false); });
}

} // namespace ondara
