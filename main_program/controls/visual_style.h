#pragma once

// The program draws with Qt's Fusion style: unlike desktop themes it honours the palette colours
// that the painted controls set, and it is asked afresh at every paint.

namespace ondara {

// Call once the application object exists; false when the style cannot be made.
bool UseProgramStyle();

} // namespace ondara
