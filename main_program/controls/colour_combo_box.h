#pragma once

// The drop-down lists of the connection rows: light on even rows, dark on odd rows, so they match
// the other controls of their row.

#include <QComboBox>

namespace ondara {

class CMyComboBox final : public QComboBox {
    Q_OBJECT

public:
    // controlId places the box in its row (protocol and mode lists of both connection pages).
    explicit CMyComboBox(int controlId, QWidget* parent = nullptr);
    int ControlId() const { return m_controlId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_controlId;
};

} // namespace ondara
