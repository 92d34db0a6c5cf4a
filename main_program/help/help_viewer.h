#pragma once

// The user guide's window: the PDF shown a page at a time, with page and zoom controls. It
// stands in for a separate reader: a window of its own that no modal dialog of the program blocks.

#include <QString>
#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSpinBox;

namespace ondara {

class HelpViewer final : public QWidget {
    Q_OBJECT

public:
    HelpViewer();

    // Loads the guide unless it is the one already shown, then shows the page (1-based). False
    // when the guide cannot be loaded; the window then shows nothing of it.
    bool Open(const QString& path, int page);
    void ShowPage(int page);
    int CurrentPage() const; // 1-based, 0 without a document
    int PageCount() const;

    QPdfDocument* Document() const { return m_document; }
    QPdfView* View() const { return m_view; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QSpinBox* PageField() const { return m_page; }

private:
    void UpdateControls();

    QPdfDocument* m_document = nullptr;
    QPdfView* m_view = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QSpinBox* m_page = nullptr;
    QLabel* m_pageCount = nullptr;
    QPushButton* m_fitWidth = nullptr;
    QPushButton* m_fitPage = nullptr;
    QString m_loaded;
};

} // namespace ondara
