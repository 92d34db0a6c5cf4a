#pragma once

// What the serving thread shows while another instance downloads one of this PC's files. The
// progress window implements it and queues every call to the GUI thread; the serving thread never
// waits on the window.

#include <string>

namespace ondara {

// The five value fields, by the ids of the window's statics.
enum class ServingField : int {
    RemoteAddress = 17032,
    Port = 17042,
    FileName = 17052,
    VolumeToSend = 17062,
    RemainingVolume = 17072,
};

class ServingProgress {
public:
    virtual ~ServingProgress() = default;
    // The window object exists but its window may still be in creation.
    virtual bool HasWindow() = 0;
    virtual void ClearFields() = 0;
    // Shows the window, gives it the focus and brings it to the top.
    virtual void ShowOnTop() = 0;
    virtual void Hide() = 0;
    virtual void SetField(ServingField field, const std::string& text) = 0;
};

} // namespace ondara
