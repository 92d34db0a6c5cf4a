#pragma once

// A tall brace opening to the right, grey in unitary mode and black in automatic mode.

#include <QWidget>

namespace ondara {

class CMetafile final : public QWidget {
    Q_OBJECT

public:
    explicit CMetafile(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace ondara
