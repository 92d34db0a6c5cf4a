/*
 * Binds two namespace-level names to the images inside the state that TransitionalContextState()
 * returns.
 */
#include "main_program/core/context_image.h"

#include "main_program/core/context_state.h"

namespace ondara {

ContextImage& LiveContextImage = TransitionalContextState().LiveContextImage;
ContextImage& SavedContextImage = TransitionalContextState().SavedContextImage;

} // namespace ondara
