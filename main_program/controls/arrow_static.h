#pragma once

// A small triangle pointing down beside a column caption: white while the owning page marks it on
// (the pointer is over its column), black otherwise.

#include <QWidget>

namespace ondara {

class CArrow final : public QWidget {
    Q_OBJECT

public:
    explicit CArrow(QWidget* parent = nullptr);

    // 0 off, 1 on; the page updates the arrow after a change.
    void SetState(int state) { m_state = state != 0 ? 1 : 0; }
    int State() const { return m_state; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = 0;
};

} // namespace ondara
