#pragma once

// Small painted pieces of the connection pages: the interface button of a row (a bitmap button
// sized to its picture) and the striped background behind a column of row fields.

#include <QAbstractButton>
#include <QWidget>

namespace ondara {

class CInterfaceButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit CInterfaceButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Row stripes 0xF7F7F7 (#01, #03, ...) and 0xE4E4E4 (#02, #04, ...) in equal bands.
class CStripedColumn final : public QWidget {
    Q_OBJECT

public:
    CStripedColumn(int rows, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_rows;
};

} // namespace ondara
