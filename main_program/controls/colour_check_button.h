#pragma once

// The working-mode radio buttons of the sender parameters page: the radio of the mode in use is
// drawn red-brown on white, the other one in the group-box colour on the button face.

#include <QRadioButton>

namespace ondara {

struct ContextImage;

class CMyButton final : public QRadioButton {
    Q_OBJECT

public:
    // controlId: 1700 the unitary-mode radio, 1701 the automatic-mode radio; others keep their colours.
    // The colours follow the working mode of the image.
    CMyButton(const QString& text, int controlId, const ContextImage& image, QWidget* parent = nullptr);
    int ControlId() const { return m_controlId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_controlId;
    const ContextImage& m_image;
};

} // namespace ondara
