#pragma once

// The user guide's window: the PDF shown a page at a time, fitted to the window's width, with page
// and zoom controls. It stands in for a separate reader: a window of its own (a companion, see
// window_owner_rules.h) that no dialog or box of the program belongs to or blocks, unless one comes
// while no window of the program's own shows.

#include <QString>
#include <QWidget>

#include <limits>

class QKeyEvent;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QSpinBox;

namespace ondara {

// The keys a reader pages through the guide with.
enum class GuideKey { LineDown, LineUp, ScreenDown, ScreenUp, First, Last };

// How far the page shown is scrolled, in the view's units.
struct GuideScroll {
    int value = 0;
    int maximum = 0;
    int lineStep = 0;
    int screenStep = 0;
};

// A page (1-based) and how far it is scrolled; kGuidePageEnd is the page's bottom, whatever its
// height.
inline constexpr int kGuidePageEnd = std::numeric_limits<int>::max();
struct GuideSpot {
    int page = 1;
    int scroll = 0;
    bool operator==(const GuideSpot&) const = default;
};

// Where a key takes the reader of `pages` pages shown one at a time: it scrolls within the page,
// and at the page's edge goes on to the next page's top or back to the previous page's bottom, as
// a reader's pages turn; First and Last go to the guide's top and bottom.
GuideSpot MoveInGuide(GuideKey key, int page, int pages, const GuideScroll& scroll);

class HelpViewer final : public QWidget {
    Q_OBJECT

public:
    HelpViewer();

    // Loads the guide unless it is the one already shown, then shows the page (1-based) from its
    // top, the view taking the focus. False when the guide cannot be loaded; the window then shows
    // nothing of it.
    bool Open(const QString& path, int page);
    void ShowPage(int page); // from its top
    int CurrentPage() const; // 1-based, 0 without a document
    int PageCount() const;

    QPdfDocument* Document() const { return m_document; }
    QPdfView* View() const { return m_view; }
    QPushButton* PreviousButton() const { return m_previous; }
    QPushButton* NextButton() const { return m_next; }
    QSpinBox* PageField() const { return m_page; }
    QPushButton* FitWidthButton() const { return m_fitWidth; }
    QPushButton* WholePageButton() const { return m_fitPage; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool PageByKey(const QKeyEvent& event);
    void GoTo(GuideSpot spot);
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
