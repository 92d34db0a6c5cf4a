#pragma once

// Controls that several command pages and the Insert/Modify Command dialog share: a group box
// with a coloured caption, and the 16 connection check boxes.

#include "automation/engine/command_page_rules.h"
#include "common/widgets/color_ref.h"

#include <QGroupBox>
#include <array>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace ondara {

// Only the caption takes the colour; the controls inside keep theirs, and a disabled group
// draws its caption grey as usual.
class CaptionGroupBox final : public QGroupBox {
    Q_OBJECT

public:
    explicit CaptionGroupBox(const QString& title, QWidget* parent = nullptr);
    void SetCaptionColour(ColorRef colour);
    ColorRef CaptionColour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_colour = kBlackText;
    bool m_coloured = false;
};

// The boxes "1" to "16" in the group "Connections Subset", inside a group whose caption names
// the action when there is one, with the All and None buttons where the page has them.
class ConnectionBoxesGroup final : public QGroupBox {
    Q_OBJECT

public:
    ConnectionBoxesGroup(const QString& actionCaption, bool allAndNone, QWidget* parent = nullptr);

    ConnectionBoxes Boxes() const;
    void SetBoxes(const ConnectionBoxes& boxes);
    QCheckBox* Box(int index) const { return m_boxes[static_cast<std::size_t>(index)]; }
    QPushButton* AllButton() const { return m_all; }
    QPushButton* NoneButton() const { return m_none; }

signals:
    // A click on a box, or All or None.
    void boxesChanged();

private:
    std::array<QCheckBox*, kCommandCnxCount> m_boxes{};
    QPushButton* m_all = nullptr;
    QPushButton* m_none = nullptr;
};

// The mean-throughput frame of the connection pages: its check box, the value with its label and
// the two adjustment radios.
class MeanThroughputFrame final : public QGroupBox {
    Q_OBJECT

public:
    // `mean` is the page's validating edit of the value; the frame lays it out.
    MeanThroughputFrame(const char* caption, QWidget* mean, int meanWidth, QWidget* parent = nullptr);

    QCheckBox* Box() const { return m_box; }
    QLabel* ValueLabel() const { return m_valueLabel; }
    QRadioButton* SizeAdjustable() const { return m_sizeAdjustable; }
    QRadioButton* DelayAdjustable() const { return m_delayAdjustable; }

signals:
    void boxClicked();
    // true: the data size is adjusted to the throughput, false: the inter packet delay.
    void adjustmentChosen(bool dataSize);

private:
    QCheckBox* m_box;
    QLabel* m_valueLabel;
    QRadioButton* m_sizeAdjustable;
    QRadioButton* m_delayAdjustable;
};

} // namespace ondara
