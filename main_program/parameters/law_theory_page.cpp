/*
 * Shows one of four pictures, all drawn once in the constructor and kept for the life of the page.
 * The page's minimum size is fixed there too, from the largest picture, so changing type never
 * needs a new layout. Show then swaps the picture and places it.
 */
#include "main_program/parameters/law_theory_page.h"

#include "common/widgets/dialog_units.h"
#include "main_program/parameters/law_theory_pictures.h"

#include <QLabel>
#include <QPixmap>

namespace ondara {

LawTheoryPage::LawTheoryPage(QWidget* parent) : QWidget(parent), m_picture(new QLabel(this)) {
    setAutoFillBackground(true);
    m_picture->setObjectName(QStringLiteral("lawPicture"));
    int width = 0;
    int height = 0;
    for (int type = 0; type < static_cast<int>(m_pictures.size()); ++type) {
        m_pictures[static_cast<std::size_t>(type)] = LawTheoryPicture(type);
        const QSize size = LawTheoryPictureSize(type);
        // The pictures sit 4 pixels from the top, the widest 18 pixels from the left, the others 85.
        width = std::max(width, size.width() + (type == kLawPareto ? 18 : 85));
        height = std::max(height, size.height() + 4);
    }
    const QSize page = DialogUnits(this).Size(310, 227);
    // Pareto sets the width, 430 + 18 + 4 = 452 pixels, and Gauss the height, 365 + 4 + 4 = 373,
    // unless the dialog-unit size is larger.
    setMinimumSize(std::max(page.width(), width + 4), std::max(page.height(), height + 4));
    m_picture->hide();
}

void LawTheoryPage::Show(const LawPicture& picture) {
    if (picture.type < 0 || picture.type >= static_cast<int>(m_pictures.size())) {
        return;
    }
    // The pixmap is converted only when the type changes; the position is applied on each call.
    if (picture.type != m_shownType) {
        const QImage& image = m_pictures[static_cast<std::size_t>(picture.type)];
        m_picture->setPixmap(QPixmap::fromImage(image));
        m_picture->resize(image.size());
        m_shownType = picture.type;
    }
    m_picture->move(picture.x, picture.y);
    m_picture->show();
}

} // namespace ondara
