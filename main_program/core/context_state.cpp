/*
 * Detects unsaved changes by comparing whole images as bytes; copying live over saved makes the
 * next comparison equal.
 */
#include "main_program/core/context_state.h"

#include <cstring>

namespace ondara {

bool ContextModified(const ContextState& state) {
    return std::memcmp(&state.LiveContextImage, &state.SavedContextImage, sizeof(ContextImage)) != 0;
}

void MarkContextSaved(ContextState& state) {
    std::memcpy(&state.SavedContextImage, &state.LiveContextImage, sizeof(ContextImage));
}

} // namespace ondara
