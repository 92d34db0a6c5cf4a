#pragma once

// What the readiness check needs of file serving; the program hands the process's file serving
// (ProcessFileServingServices) to the automation server.

namespace ondara {

class FileServingServices {
public:
    virtual ~FileServingServices() = default;

    // Stops serving; false when it goes on (a transfer is in progress). Waits at most 3,000 ms.
    virtual bool StopFileReceivingThread(bool quiet) = 0;
    // FileReceivingState: 3 while a transfer is in progress.
    virtual int FileReceivingState() = 0;
};

} // namespace ondara
