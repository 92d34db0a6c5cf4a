#pragma once

// "Ondara V2 Vareveze - File downloading in Progress from a Remote": shown while another PC
// downloads a file of this one. The serving thread fills it through the ServingProgress calls,
// each queued to the GUI thread; the window never makes the thread wait.

#include "main_program/remote/serving_progress.h"

#include <QDialog>

#include <array>
#include <atomic>

class QLabel;

namespace ondara {

class DownLoadRemote final : public QDialog, public ServingProgress {
    Q_OBJECT

public:
    // No parent: a window of its own, hidden until a download begins.
    explicit DownLoadRemote(QWidget* parent = nullptr);
    ~DownLoadRemote() override;

    // ServingProgress, from the serving thread.
    bool HasWindow() override { return true; }
    void ClearFields() override;
    void ShowOnTop() override;
    void Hide() override;
    void SetField(ServingField field, const std::string& text) override;

    // The value shown in a field (GUI thread).
    QString FieldText(ServingField field) const;

protected:
    // No close box, and Escape does not hide it either. (A close it is asked for, as when the
    // program quits, is not refused.)
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* FieldLabel(ServingField field) const;
    template <typename F> void Post(F&& f);

    // In the order of the rows: remote address, port, file name, volume, remaining.
    std::array<QLabel*, 5> m_fields{};
};

} // namespace ondara
