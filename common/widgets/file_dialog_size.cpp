#include "common/widgets/file_dialog_size.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QTreeView>

namespace ondara {

namespace {

// The list's columns after the name: size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The characters of the folder's path shown at the dialog's smallest width; Qt draws a longer
// path cut in its middle.
constexpr int kShownPathLength = 24;

} // namespace

void SizeFileDialog(QFileDialog& dialog) {
    const QFontMetrics metrics(dialog.font());
    const QLocale locale;
    // Room for the usual widest texts of the columns, and what a cell keeps around its text.
    const int pad = metrics.averageCharWidth() * 4;
    const int sizeWidth = metrics.horizontalAdvance(locale.formattedDataSize(1048565)) + pad; // 1,023.99 KiB
    const int typeWidth = metrics.horizontalAdvance(QStringLiteral("plain text document")) + pad;
    const int dateWidth = metrics.horizontalAdvance(locale.toString(
                              QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)), QLocale::ShortFormat)) +
                          pad;
    const int nameWidth = metrics.averageCharWidth() * 40;
    const int sidebarWidth = metrics.averageCharWidth() * 24;
    const QSize size(sidebarWidth + nameWidth + sizeWidth + typeWidth + dateWidth +
                         metrics.averageCharWidth() * 8,
                     metrics.height() * 30);
    dialog.resize(size.expandedTo(dialog.size()));
    // Qt's lists take no width from what they show: the folder's is 50 pixels at the least, too
    // few for any of its path beside its icon.
    if (auto* folder = dialog.findChild<QComboBox*>(QStringLiteral("lookInCombo"))) {
        folder->setMinimumContentsLength(kShownPathLength);
        folder->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        folder->setMinimumWidth(folder->sizeHint().width());
        folder->setToolTip(folder->currentText());
        QObject::connect(folder, &QComboBox::currentTextChanged, folder, &QWidget::setToolTip);
    }
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        types->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        types->setMinimumWidth(types->sizeHint().width());
    }
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        // The size, type and date follow what the folder holds; the name takes the rest.
        QHeaderView* header = list->header();
        for (int column : {kSizeColumn, kTypeColumn, kDateColumn}) {
            if (column < header->count()) {
                header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
            }
        }
        if (header->count() > 0) {
            header->setStretchLastSection(false);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
        }
    }
}

} // namespace ondara
