#pragma once

// How a program brings one of its top-level windows forward without ever taking the focus after
// the user has acted: the rule alone, without any window.
//
// A window system holds an activation asked for a window it has not mapped yet and sends it once
// the program gets round to the window's map event. On a busy machine that can be after the
// user's next click, and the window manager grants it (the windows are the same program's): the
// window takes the focus back. A raise sent late puts it above the window clicked. A window
// manager stacks and activates a window it maps for a program by itself (a new one, or a minimized
// one restored), weighing that against the user's input, so the program raises a window and asks
// for the focus only where the window is on the screen already, and then at once.

namespace ondara {

// How the window stands when it is to come forward.
enum class WindowShowing {
    Hidden,    // not shown
    Minimized, // shown or not, minimized
    Mapping,   // shown, but the window system has not put it on the screen yet
    OnScreen,  // shown and on the screen (covered or not)
};

// What bringing it forward does, in this order.
struct ForwardSteps {
    bool show = false;     // show it: the window manager maps, stacks and activates it
    bool restore = false;  // show it restored: the window manager maps, stacks and activates it
    bool raise = false;    // above the other windows now
    bool activate = false; // ask the window manager for the focus now
};

ForwardSteps StepsToBringForward(WindowShowing showing);

} // namespace ondara
