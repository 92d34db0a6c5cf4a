#pragma once

// What the readiness check needs of file serving; the program hands its file server to the
// automation server.

namespace ondara {

class FileServingServices {
public:
    virtual ~FileServingServices() = default;

    // Stops serving; false when it goes on (a transfer is in progress). Waits at most 3,000 ms.
    virtual bool StopFileReceivingThread(bool quiet) = 0;
    // FileReceivingState: 3 while a transfer is in progress.
    virtual int FileReceivingState() const = 0;
};

// What file serving asks of the main window: a stop before the window is up does nothing.
class ServingWindow {
public:
    virtual ~ServingWindow() = default;

    // Set once the first page exists.
    virtual bool GuiReady() = 0;
};

} // namespace ondara
