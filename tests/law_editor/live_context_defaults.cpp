/*
 * Builds a heap-allocated configuration image, fills it with its defaults and hands ownership to
 * the caller.
 */
#include "tests/law_editor/live_context_defaults.h"

#include "main_program/core/context_image.h"
#include "main_program/core/default_context.h"

namespace ondara::test {

std::unique_ptr<ContextImage> DefaultContextImage() {
    auto image = std::make_unique<ContextImage>();
    FillDefaultContext(*image, 0);
    return image;
}

} // namespace ondara::test
