#pragma once

// A tall brace opening to the right, grey in unitary mode and black in automatic mode.

#include <QWidget>

namespace ondara {

struct ContextImage;

class CMetafile final : public QWidget {
    Q_OBJECT

public:
    // The brace shows the working mode of the image.
    explicit CMetafile(const ContextImage& image, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ContextImage& m_image;
};

} // namespace ondara
