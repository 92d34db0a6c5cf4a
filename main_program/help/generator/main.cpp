// Makes the user guide at build time: the PDF and the page index of the help keys, side by side
// in the given folder. Usage: ondara_guide_generator <guide.html> <output folder>

#include "guide_renderer.h"
#include "main_program/help/help_index.h"
#include "main_program/help/help_keys.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

namespace {

// Gives the exit code of a failure, so that main can report and leave in one statement.
int Fail(const std::string& text) {
    std::fprintf(stderr, "ondara_guide_generator: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return Fail("usage: ondara_guide_generator <guide.html> <output folder>");
    }
    // Fonts and layout need a GUI application; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform name has to be in the environment before this object is made, because Qt picks
    // its platform plugin here.
    QGuiApplication app(argc, argv);

    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        return Fail("cannot read " + std::string(argv[1]));
    }
    const QString html = QString::fromUtf8(source.readAll());
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!out.exists() && !QDir().mkpath(out.path())) {
        return Fail("cannot make " + out.path().toStdString());
    }
    const std::string folder = out.path().toStdString();
    const std::string pdfPath = ondara::GuidePath(folder);
    // The PDF is made under a temporary name, so an earlier guide stays in place until the new one
    // has a page for each help key.
    const std::string tempPdf = pdfPath + ".part";

    const ondara::RenderedGuide guide = ondara::RenderGuide(html, QString::fromStdString(tempPdf));
    if (!guide.ok) {
        QFile::remove(QString::fromStdString(tempPdf));
        return Fail(guide.error);
    }
    ondara::HelpIndex index;
    index.guide = ondara::kHelpFileName;
    index.pages = guide.pages;
    for (const char* key : ondara::kHelpKeys) {
        // This lookup heeds case: the anchor in the guide must be spelled exactly as the key in
        // kHelpKeys.
        const auto it = guide.anchorPages.find(key);
        if (it == guide.anchorPages.end()) {
            QFile::remove(QString::fromStdString(tempPdf));
            return Fail(std::string("the guide has no page for ") + key);
        }
        index.keyPages[key] = it->second;
    }
    // Taken from the finished file; renaming does not change its bytes, so the fingerprint also
    // holds for the guide under its final name.
    index.fingerprint = ondara::FileFingerprint(tempPdf);
    if (index.fingerprint.empty()) {
        return Fail("cannot read back " + tempPdf);
    }
    // QFile::rename does not overwrite, so an earlier guide has to go first. The result is ignored
    // because there may be none.
    QFile::remove(QString::fromStdString(pdfPath));
    if (!QFile::rename(QString::fromStdString(tempPdf), QString::fromStdString(pdfPath))) {
        return Fail("cannot move the guide to " + pdfPath);
    }
    // QSaveFile puts the text under the final name only on commit(), so a failed write leaves no
    // half-written index there.
    QSaveFile indexFile(QString::fromStdString(ondara::IndexPath(folder)));
    const std::string text = ondara::FormatHelpIndex(index);
    if (!indexFile.open(QIODevice::WriteOnly) ||
        indexFile.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !indexFile.commit()) {
        return Fail("cannot write " + ondara::IndexPath(folder));
    }
    std::printf("User guide: %d pages, %zu help keys\n", guide.pages, index.keyPages.size());
    return 0;
}
