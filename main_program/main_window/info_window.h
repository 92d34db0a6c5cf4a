#pragma once

// The information window: the page "Automation Tool, what for?" in a resizable window of its own,
// kept on top of the main window (WindowRole::AboveMain): above the program's windows, but not
// above another program's, and under the main window's boxes, which block it with the main window
// (its close still closes it).
// Created on the first request; closing it only hides it, and the next request shows it again as
// it was.

#include <QPointer>
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace ondara {

class InfoWindow final : public QWidget {
    Q_OBJECT

public:
    explicit InfoWindow(const QString& pagePath);

    QTextBrowser* View() const { return m_view; }
    const QString& PagePath() const { return m_pagePath; }
    // How many times the page was read (once, when the window was made).
    int LoadCount() const { return m_loads; }

private:
    void Load();

    QString m_pagePath;
    QTextBrowser* m_view = nullptr;
    int m_loads = 0;
};

// The information window of the main window that shows it.
class InfoWindowHolder final {
public:
    // Menu Automation Tool > "Automation Tool, what for? ...": makes the window on the first call
    // (the page beside the program) and restores it on later ones.
    void Show();
    // The same with another page (tests).
    void Show(const QString& pagePath);
    // The window, when it exists.
    InfoWindow* Window() const { return m_window.data(); }
    // At program end: closes and deletes the window.
    void Close();

private:
    QPointer<InfoWindow> m_window;
};

} // namespace ondara
