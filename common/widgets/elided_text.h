#pragma once

// A one-line value that can be longer than the room its layout leaves it (an interface's name with
// its addresses): whole where it fits, otherwise cut at a character with a visible "…" and shown
// whole in its tooltip. It asks for its whole width; a layout may give it less.

#include <QString>
#include <QWidget>

namespace ondara {

class ElidedText final : public QWidget {
    Q_OBJECT

public:
    explicit ElidedText(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // What it draws at its present width.
    QString ShownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The tooltip holds the whole value while it is cut.
    void UpdateToolTip();

    QString m_text;
};

} // namespace ondara
