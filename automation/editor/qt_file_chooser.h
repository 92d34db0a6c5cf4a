#pragma once

#include "automation/editor/file_chooser.h"

#include <QPointer>
#include <QWidget>

namespace ondara {

// The system's file dialog, owned by the frame.
class QtFileChooser final : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent) : m_parent(parent) {}
    std::optional<std::string> Choose(const FileDialogRequest& request) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace ondara
