#include "main_program/core/context_image.h"

#include <cstring>

namespace ondara {

ContextImage LiveContextImage{};
ContextImage SavedContextImage{};

bool ContextModified() {
    return std::memcmp(&LiveContextImage, &SavedContextImage, sizeof(ContextImage)) != 0;
}

void MarkContextSaved() {
    std::memcpy(&SavedContextImage, &LiveContextImage, sizeof(ContextImage));
}

} // namespace ondara
