#pragma once

// "Ondara V2 Vareveze - Forewarnings": remarks on the limits of the measurements.

#include <QDialog>

class QPushButton;

namespace ondara {

class ForewarningsDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ForewarningsDialog(QWidget* parent = nullptr);
    QPushButton* OkButton() const { return m_ok; }

private:
    QPushButton* m_ok = nullptr;
};

// Menu Help > Forewarnings...
void RunForewarningsDialog(QWidget* parent);

} // namespace ondara
