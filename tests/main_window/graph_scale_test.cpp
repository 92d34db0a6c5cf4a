// The graph page's scale in the main window at the sizes a maximized window takes on common
// screens, read from the rendered page: each label's text stands at the grid line it names.

#include "main_program/main_window/ondara_dlg.h"
#include "main_program/statistics/graph_model.h"
#include "main_program/statistics/widgets/throughput_page.h"
#include "tests/main_window/program_fixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cstdlib>
#include <utility>
#include <vector>

namespace ondara::mwtest {
namespace {

// The centres of the runs of rows that hold ink between x0 and x1 (the background is the colour
// at the row's left end).
std::vector<int> InkRuns(const QImage& image, int x0, int x1, int y0, int y1) {
    std::vector<int> centres;
    int runStart = -1;
    for (int y = y0; y <= y1; ++y) {
        const QColor background = image.pixelColor(0, y);
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) {
            const QColor c = image.pixelColor(x, y);
            ink = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                      std::abs(c.blue() - background.blue()) >
                  150;
        }
        if (ink && runStart < 0) {
            runStart = y;
        } else if (!ink && runStart >= 0) {
            centres.push_back((runStart + y - 1) / 2);
            runStart = -1;
        }
    }
    return centres;
}

// The rows between x0 and x1 drawn across on the black graph: the grid's lines, the zero line
// under the idle curves.
std::vector<int> GridRows(const QImage& image, int x0, int x1, int y0, int y1) {
    std::vector<int> rows;
    for (int y = y0; y <= y1; ++y) {
        int count = 0;
        for (int x = x0; x < x1; ++x) {
            count += image.pixelColor(x, y) != QColor(Qt::black) ? 1 : 0;
        }
        if (count > (x1 - x0) / 2) {
            rows.push_back(y);
        }
    }
    return rows;
}

class GraphScale : public ProgramTest {
protected:
    // Each of the six labels within a few pixels of its line: 100 %, 80 %, ... 0 % of the range.
    void ExpectLabelsAtTheirLines(const char* when, const char* picture = nullptr) {
        SCOPED_TRACE(when);
        auto* page = static_cast<CThroughput*>(Window().Page(MainPage::Throughput));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(page->isVisible());
        const QImage image = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (picture != nullptr) {
            // For review beside the gallery's pictures.
            QDir().mkpath(QStringLiteral(ONDARA_MAIN_WINDOW_GALLERY_DIR));
            image.save(QStringLiteral(ONDARA_MAIN_WINDOW_GALLERY_DIR "/") + QLatin1String(picture), "PNG");
        }
        const QRect graph(page->GraphArea()->mapTo(page, QPoint(0, 0)), page->GraphArea()->size());
        const std::vector<int> lines =
            GridRows(image, graph.left(), graph.right(), graph.top(), graph.bottom());
        ASSERT_EQ(lines.size(), 11u) << "graph " << graph.height() << " px high";
        const std::vector<int> labels =
            InkRuns(image, 2, graph.left() - 1, graph.top() - 15, graph.bottom() + 15);
        ASSERT_EQ(labels.size(), static_cast<std::size_t>(kGraphLabels))
            << "graph " << graph.height() << " px high";
        for (int i = 0; i < kGraphLabels; ++i) {
            // Whole on the page: none cut at its top or bottom.
            EXPECT_TRUE(page->rect().contains(page->ScaleLabel(i)->geometry())) << "label " << i;
            EXPECT_NEAR(labels[static_cast<std::size_t>(i)], lines[static_cast<std::size_t>(2 * i)], 4)
                << "label " << i << ", graph " << graph.height() << " px high";
        }
    }
};

TEST_F(GraphScale, LabelsStandAtTheirGridLinesAtEverySizeOfTheWindow) {
    Start({});
    COndaraDlg& window = Window();
    const QSize normal = window.size();
    ClickTab(3);
    ExpectLabelsAtTheirLines("normal size");
    // A window maximized on a 1366x768 and on a 1920x1080 screen, resized with the graph shown and
    // behind another tab; then back to its normal size.
    const std::pair<QSize, const char*> sizes[] = {{QSize(1366, 706), "main_window_graph_1366x768.png"},
                                                   {QSize(1920, 1018), "main_window_graph_1920x1080.png"}};
    for (const auto& [size, picture] : sizes) {
        window.resize(size);
        QApplication::processEvents();
        ExpectLabelsAtTheirLines("resized on the graph tab", picture);
        window.resize(normal);
        QApplication::processEvents();
        ClickTab(0);
        window.resize(size);
        QApplication::processEvents();
        ClickTab(3);
        ExpectLabelsAtTheirLines("resized behind another tab");
    }
    window.resize(normal);
    QApplication::processEvents();
    ExpectLabelsAtTheirLines("back to the normal size");
}

} // namespace
} // namespace ondara::mwtest
