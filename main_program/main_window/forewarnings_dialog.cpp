/*
 * Builds a read-only window from the table in forewarnings_texts: a group becomes a box, a text
 * becomes a wrapped label inside it, and both take their colour from their id. The constructor
 * then measures the height the finished layout needs at one width and passes the content on for
 * scrolling. RunForewarningsDialog shows it modally.
 */
#include "main_program/main_window/forewarnings_dialog.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/window_fit.h"
#include "main_program/controls/group_box.h"
#include "main_program/main_window/dialog_look.h"
#include "main_program/main_window/forewarnings_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace ondara {

ForewarningsDialog::ForewarningsDialog(QWidget* parent) : QDialog(parent) {
    UseDialogFont(*this);
    setWindowTitle(QString::fromUtf8(kForewarningsTitle));
    const DialogUnits du(this);
    auto* main = new QVBoxLayout(this);
    main->setSpacing(du.Y(5));
    for (const ForewarningGroup& group : ForewarningGroups()) {
        CSxGroupBox* box = MakeGroupBox(QString::fromUtf8(group.caption), this, ForewarningColour(group.id));
        // The object names carry the static ids, so group 1714 is found as "group1714" and its
        // first text as "text1716".
        box->setObjectName(QStringLiteral("group%1").arg(group.id));
        auto* layout = new QVBoxLayout(box);
        for (const ForewarningText& text : group.texts) {
            QLabel* label = MakeLabel(QString::fromUtf8(text.text), box, ForewarningColour(text.id), true);
            label->setObjectName(QStringLiteral("text%1").arg(text.id));
            layout->addWidget(label);
        }
        main->addWidget(box);
    }
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_ok->setMinimumWidth(du.X(50));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addStretch();
    main->addLayout(buttons);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The wrapped texts need the height they take at this width; a window's own minimum size
    // ignores it and squeezes the paragraphs into each other. On a screen lower than that the
    // texts scroll.
    const int width = du.X(300);
    // The width is pinned just for the measurement; once the height is known, the limits are
    // lifted again so the window stays resizable.
    setFixedWidth(width);
    main->activate();
    // heightForWidth returns -1 for a layout without height-for-width, and the size hint then
    // wins.
    const int height = std::max(sizeHint().height(), heightForWidth(width));
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
    resize(width, height);
    PutContentInScrollArea(*this, buttons);
}

void RunForewarningsDialog(QWidget* parent) {
    ForewarningsDialog dialog(parent);
    dialog.exec();
}

} // namespace ondara
