#pragma once

// The lower pane of a part window: "Execution Results" over a progress bar that runs while
// the part runs, and the list of the part's result lines, each with its date and time and
// coloured by severity. A right click shows the Trace menu.

#include "automation/editor/part_host.h"
#include "automation/editor/scenario_documents.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace ondara {

class ResultsModel final : public QAbstractListModel {
    Q_OBJECT

public:
    ResultsModel(const std::vector<ResultLine>& lines, QObject* parent);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Reset();
    void Appended();

private:
    const std::vector<ResultLine>& m_lines;
    int m_rows = 0;
};

class ResultsDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    ResultsDelegate(const std::vector<ResultLine>& lines, const ToolState& state, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const std::vector<ResultLine>& m_lines;
    const ToolState& m_state;
};

class ResultsPane final : public QWidget {
    Q_OBJECT

public:
    ResultsPane(ScenarioPart& part, bool sender, PartHost& host, QWidget* parent = nullptr);

    QListView* List() { return m_list; }
    QLabel* Title() { return m_title; }
    QProgressBar* Progress() { return m_progress; }
    bool Sender() const { return m_sender; }

    // The part's lines were cleared or replaced.
    void Reload();
    // One line was appended: it becomes the caret line, scrolled into view.
    void LineAdded();
    void StartProgress();
    void StopProgress();
    bool ProgressRunning() const { return m_timer.isActive(); }
    // The times follow the tool's time reference again.
    void Refresh();

signals:
    void focusEntered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayOut();
    void ShowTraceMenu(QPoint globalPos);

    ScenarioPart& m_part;
    const bool m_sender;
    PartHost& m_host;
    QLabel* m_title;
    QProgressBar* m_progress;
    QListView* m_list;
    ResultsModel* m_model;
    QTimer m_timer;
};

} // namespace ondara
