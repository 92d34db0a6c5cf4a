#pragma once

// The "Mathematical Theory" tab of the law editor: one picture explaining the chosen law type.

#include "main_program/parameters/law_editor_state.h"

#include <QImage>
#include <QWidget>
#include <array>

class QLabel;

namespace ondara {

class LawTheoryPage final : public QWidget {
    Q_OBJECT

public:
    explicit LawTheoryPage(QWidget* parent = nullptr);

    void Show(const LawPicture& picture);
    // The picture control, placed in page pixels.
    QLabel* PictureControl() const { return m_picture; }
    int ShownType() const { return m_shownType; }

private:
    QLabel* m_picture;
    std::array<QImage, 4> m_pictures;
    int m_shownType = -1;
};

} // namespace ondara
