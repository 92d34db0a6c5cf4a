#pragma once

// A picture of the program's resources (an SVG), drawn scaled to the control.

#include <QByteArray>
#include <QImage>
#include <QWidget>

namespace ondara {

// Pictures by resource id: the Getting Started wizard's last pages.
inline constexpr int kPictureTwoComputers = 264;
inline constexpr int kPictureReceiver = 265;
inline constexpr int kPictureOneComputer = 266;

class CEnhMetaFileCtrl final : public QWidget {
    Q_OBJECT

public:
    explicit CEnhMetaFileCtrl(QWidget* parent = nullptr);

    // False, and the control stays empty, when the resources lack the id or it does not render.
    bool LoadFromResource(int id);
    bool HasPicture() const { return !m_data.isEmpty(); }
    static QString ResourcePath(int id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QByteArray m_data;
    QImage m_cache;
};

} // namespace ondara
