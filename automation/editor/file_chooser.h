#pragma once

// The file dialogs of the tool as its rules see them: a request and the chosen path. The frame
// answers with the system's file dialog; tests answer with the paths they script.

#include <optional>
#include <string>

namespace ondara {

struct FileDialogRequest {
    bool save = true; // Save dialog (else Open)
    bool confirmOverwrite = false;
    std::string title;         // empty: the dialog's own caption
    std::string proposedName;  // a name, or a whole path
    std::string defaultSuffix; // without the dot
    std::string filter;        // "Text (*.txt)"
    std::string startFolder;   // empty: the dialog's choice
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen path; nullopt when the user cancelled.
    virtual std::optional<std::string> Choose(const FileDialogRequest& request) = 0;
};

} // namespace ondara
