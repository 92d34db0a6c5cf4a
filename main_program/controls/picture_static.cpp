/*
 * Keeps a picture as SVG bytes and renders it at the control's size when painting, caching the
 * result until size or picture changes.
 */
#include "main_program/controls/picture_static.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace ondara {

namespace {

QImage Render(const QByteArray& data, QSize size) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    // Without a usable size the reader falls back to the picture's own.
    if (size.isValid() && !size.isEmpty()) {
        reader.setScaledSize(size);
    }
    return reader.read();
}

} // namespace

CEnhMetaFileCtrl::CEnhMetaFileCtrl(QWidget* parent) : QWidget(parent) {}

QString CEnhMetaFileCtrl::ResourcePath(int id) {
    return QStringLiteral(":/ondara/pictures/picture_%1.svg").arg(id);
}

bool CEnhMetaFileCtrl::LoadFromResource(int id) {
    QFile file(ResourcePath(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray data = file.readAll();
    // A small trial rendering proves the data before m_data is replaced, so a failed load leaves
    // the earlier picture in place.
    if (Render(data, QSize(16, 16)).isNull()) {
        return false;
    }
    m_data = std::move(data);
    // Needed because paintEvent compares sizes only and would otherwise keep drawing the old
    // picture.
    m_cache = QImage();
    update();
    return true;
}

void CEnhMetaFileCtrl::paintEvent(QPaintEvent* /*event*/) {
    if (m_data.isEmpty() || size().isEmpty()) {
        return;
    }
    if (m_cache.size() != size()) {
        m_cache = Render(m_data, size());
    }
    QPainter(this).drawImage(0, 0, m_cache);
}

} // namespace ondara
