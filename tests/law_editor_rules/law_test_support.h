#pragma once

// A law table to edit.

#include "common/text_field.h"
#include "main_program/core/context_image.h"
#include "main_program/core/default_context.h"
#include "main_program/core/formatting.h"
#include "main_program/core/units.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ondara::test {

// A whole configuration image with its defaults, in decimal units.
inline std::unique_ptr<ContextImage> DefaultImage() {
    auto image = std::make_unique<ContextImage>();
    std::memset(image.get(), 0, sizeof(ContextImage));
    FillDefaultContext(*image, 0);
    return image;
}

// count Uniform laws named L0, L1 ... with the ranges i*10 to i*10 + 5, described as the editor
// describes them.
inline void FillNamedLaws(LawDefinition* laws, int count, LawKind kind) {
    std::memset(laws, 0, sizeof(LawTable));
    for (int i = 0; i < count; ++i) {
        CopyText(laws[i].name, "L" + std::to_string(i));
        laws[i].parameters = {kLawUniform, {}, i * 10.0, i * 10.0 + 5};
        FormatLawTitle(laws[i], kind, 0);
    }
}

inline std::vector<std::string> Names(const LawDefinition* laws, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(TextString(laws[i].name));
    }
    return names;
}

} // namespace ondara::test
