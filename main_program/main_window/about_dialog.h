#pragma once

// "About Ondara V2 Vareveze": the product, its version and maker; OK closes it.

#include <QDialog>

class QPushButton;

namespace ondara {

inline constexpr char kAboutTitle[] = "About Ondara V2 Vareveze";

class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    QPushButton* OkButton() const { return m_ok; }

private:
    QPushButton* m_ok = nullptr;
};

// Menu Help > About Ondara V2 Vareveze, and the system menu's About item.
void RunAboutDialog(QWidget* parent);

} // namespace ondara
