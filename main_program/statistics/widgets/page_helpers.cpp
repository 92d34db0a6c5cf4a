#include "main_program/statistics/widgets/page_helpers.h"

#include "common/widgets/dialog_units.h"
#include "common/widgets/my_edit.h"
#include "main_program/controls/group_box.h"
#include "main_program/core/context_image.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace ondara {

QLabel* ColouredLabel(const QString& text, ColorRef colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    SetTextColour(label, colour);
    return label;
}

CSxGroupBox* CaptionedGroup(const QString& caption, ColorRef captionColour, QWidget* parent) {
    auto* group = new CSxGroupBox(caption, parent);
    group->SetCaptionColors(captionColour, 0);
    return group;
}

QString RowLabelText(int n) {
    return QString::asprintf("Connection #%02d", n + 1);
}

int RowLabelsWidth(const QFontMetrics& metrics) {
    // Digits need not all be as wide as each other.
    int widest = 0;
    for (int n = 0; n < kCnxCount; ++n) {
        widest = std::max(widest, metrics.horizontalAdvance(RowLabelText(n)));
    }
    return widest;
}

void KeepCaptionsVisible(QWidget* root) {
    // A caption is drawn in the group's own caption font, which its size hint does not know.
    QFont captionFont(QStringLiteral("MS Sans Serif"));
    captionFont.setPointSizeF(9.6);
    const QFontMetrics metrics(captionFont);
    for (CSxGroupBox* group : root->findChildren<CSxGroupBox*>()) {
        // Not a smallest width of its own: that would stand below what its layout comes to hold
        // later (a value filled in), which the layout would then squeeze.
        group->SetLeastWidth(metrics.horizontalAdvance(group->title()) + 28);
    }
}

int CaptionMarginDifference(const QWidget* captionless) {
    const CSxGroupBox captioned(QStringLiteral("Caption"));
    return captioned.contentsMargins().top() - captionless->contentsMargins().top();
}

void MakePassiveDisplay(CMyEdit* edit) {
    edit->setReadOnly(true);
    EditOptions& o = edit->options();
    o.navyText = 1;
    o.arrowCursor = 1;
    o.ignoreClick = 1;
    edit->ApplyOptions();
}

void LayOutExportGroup(QWidget* group, QWidget* parameters, CMyEdit* status, QWidget* activityBar,
                       const DialogUnits& du) {
    status->setAlignment(Qt::AlignCenter);
    status->options().greyBackground = 1;
    MakePassiveDisplay(status);
    status->setFixedWidth(du.X(90));
    activityBar->setFixedSize(du.X(90), 4);
    activityBar->hide();
    QSizePolicy barPolicy = activityBar->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    activityBar->setSizePolicy(barPolicy);
    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(1);
    statusColumn->addWidget(status);
    statusColumn->addWidget(activityBar);
    auto* exportLayout = new QHBoxLayout(group);
    exportLayout->addWidget(parameters);
    exportLayout->addLayout(statusColumn);
}

} // namespace ondara
