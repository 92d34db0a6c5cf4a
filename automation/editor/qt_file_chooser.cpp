/*
 * Runs one modal Qt file dialog per request and gives back the chosen path, or no value when the
 * user backs out. The request's save flag turns the same code into a save or an open dialog, and
 * its fields decide the title, filter, suffix and starting point.
 */
#include "automation/editor/qt_file_chooser.h"

#include "common/widgets/file_dialog_size.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace ondara {

std::optional<std::string> QtFileChooser::Choose(const FileDialogRequest& request) {
    QFileDialog dialog(m_parent, QString::fromStdString(request.title));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    if (!request.confirmOverwrite) {
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    const QFileInfo proposed(QString::fromStdString(request.proposedName));
    // An absolute proposal brings its own folder, which wins over startFolder: /a/x.scn opens the
    // dialog in /a with x.scn filled in.
    if (!request.proposedName.empty() && proposed.isAbsolute()) {
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    } else {
        // A start folder that does not exist is passed over, and the dialog keeps its default one.
        if (!request.startFolder.empty() && QDir(QString::fromStdString(request.startFolder)).exists()) {
            dialog.setDirectory(QString::fromStdString(request.startFolder));
        }
        if (!request.proposedName.empty()) {
            dialog.selectFile(QString::fromStdString(request.proposedName));
        }
    }
    SizeFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace ondara
