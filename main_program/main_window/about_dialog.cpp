/*
 * Builds the fixed-width box that names the product, its version and its maker. The constructor
 * stacks the labels on the left with OK at the top right, and RunAboutDialog shows the box until
 * it is closed.
 */
#include "main_program/main_window/about_dialog.h"

#include "common/program_names.h"
#include "common/widgets/dialog_units.h"
#include "main_program/main_window/dialog_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ondara {

namespace {
// The version the automation interface reports (0x20700000).
constexpr char kVersionText[] = "Version 2.7.0";
} // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromUtf8(kAboutTitle));
    const DialogUnits du(this);

    QLabel* name = MakeLabel(QString::fromLatin1(kProductTitle), this, kNavyText);
    QFont big = name->font();
    // Scales the label's own font, inherited from the dialog: the 9 points set by UseDialogFont
    // become 13.5.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    name->setFont(big);
    QLabel* version = MakeLabel(QString::fromUtf8(kVersionText), this, kNavyText);
    version->setObjectName(QStringLiteral("version"));
    QLabel* what = MakeLabel(QStringLiteral("Network traffic generator and meter, with its Automation Tool."),
                             this, kOptionTextColour, true);
    QLabel* maker = MakeLabel(QStringLiteral("Copyright (C) Corvane"), this, kNavyText);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(du.X(50));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addWidget(what);
    text->addWidget(maker);
    auto* row = new QHBoxLayout;
    row->addLayout(text, 1);
    row->addWidget(m_ok, 0, Qt::AlignTop);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    // Only the width is fixed. The wrapped description then takes as many lines as it needs, and
    // the layout finds the height.
    setFixedWidth(du.X(235));
}

void RunAboutDialog(QWidget* parent) {
    // The dialog lives on the stack, so exec must return before it is destroyed. Its result is
    // ignored, as there is nothing to apply.
    AboutDialog dialog(parent);
    dialog.exec();
}

} // namespace ondara
