#pragma once

// Lays the user guide's HTML out on A4 pages, writes it as a PDF and finds the page of every
// anchor, so that the page index always matches the guide it was made with.

#include <QString>

#include <map>
#include <string>

namespace ondara {

struct RenderedGuide {
    bool ok = false;
    std::string error;
    int pages = 0;
    std::map<std::string, int> anchorPages; // every anchor of the text -> page, 1-based
};

// "{{page:anchor}}" in the text becomes the page of that anchor (the table of contents).
RenderedGuide RenderGuide(const QString& html, const QString& pdfPath);

} // namespace ondara
