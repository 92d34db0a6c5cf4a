/*
 * Chooses, packet by packet, the size, the fill byte and the gap of generated traffic from the
 * mode the generator is set to. Size and delay share one int picker, while the fill byte repeats
 * the same modes in byte arithmetic. Each picker continues from a state the caller keeps between
 * calls, so the alternate and ramp sequences depend on passing the same state every time. The
 * SendContext overloads take settings and states from the context and forward to the functions
 * that do the work.
 */
#include "main_program/engine/packet_pickers.h"

#include "main_program/engine/generator_codes.h"
#include "main_program/engine/laws.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace ondara {

namespace {

// One picker over int values: fixed, random, alternated or ramp.
struct IntModeValues {
    std::int32_t mode;
    std::int32_t fixed;
    std::int32_t randomMin;
    std::int32_t randomMax;
    std::int32_t alternate1;
    std::int32_t alternate2;
    std::int32_t rampMin;
    std::int32_t rampMax;
    std::int32_t* rampStep; // written back when 0
};

// Reads and advances only the state fields its mode needs. An unusable range, or a mode without a
// case here such as Law, gives 0.
std::int32_t PickInt(const IntModeValues& v, PickerState& state) {
    switch (PickerModeOf(v.mode)) {
    case PickerMode::Fixed:
        return v.fixed;
    case PickerMode::Random: {
        if (v.randomMax <= v.randomMin)
            return 0;
        // The upper bound is exclusive: for 10 and 20 the span is 10, the remainder is at most 9
        // and the value at most 19. The 64-bit span cannot overflow, even between the int limits.
        const std::int64_t span = static_cast<std::int64_t>(v.randomMax) - v.randomMin;
        const std::int64_t value = v.randomMin + DrawRand() % span;
        return value < 0 ? 0 : static_cast<std::int32_t>(value);
    }
    case PickerMode::Alternate:
        // Only the last value is remembered, and anything other than alternate1 leads to
        // alternate1. Values 100 and 200 with a state of 200 give 100, 200, 100.
        state.lastAlternate = state.lastAlternate != v.alternate1 ? v.alternate1 : v.alternate2;
        return state.lastAlternate;
    case PickerMode::Ramp: {
        // A rampMin of 0 is refused because a rampValue of 0 means that the ramp has not started.
        if (v.rampMax <= v.rampMin || v.rampMin == 0)
            return 0;
        // With a step of 0 the ramp would repeat rampMin for ever.
        if (*v.rampStep == 0)
            *v.rampStep = 1;
        const std::int64_t step = *v.rampStep;
        if (state.rampValue == 0) {
            state.rampValue = v.rampMin;
            return state.rampValue;
        }
        std::int64_t value = state.rampValue;
        // Both ends are clamped and each is given once before the ramp turns: 10 to 25 by 10 runs
        // 10, 20, 25, 15, 10, 20.
        if (!state.rampDescending) {
            value += step;
            if (value >= v.rampMax) {
                value = v.rampMax;
                state.rampDescending = true;
            }
        } else {
            value -= step;
            if (value <= v.rampMin) {
                value = v.rampMin;
                state.rampDescending = false;
            }
        }
        state.rampValue = static_cast<std::int32_t>(value);
        return state.rampValue;
    }
    default:
        return 0;
    }
}

} // namespace

std::int32_t NextPacketSize(TrafficGeneratorParameters& g, PickerState& state, bool unitaryMode,
                            std::int32_t automaticPacketSize) {
    std::int32_t size = automaticPacketSize;
    if (unitaryMode) {
        size = PickInt({g.sizeMode, g.sizeFixed, g.sizeRandomMin, g.sizeRandomMax, g.sizeAlternate1,
                        g.sizeAlternate2, g.sizeRampMin, g.sizeRampMax, &g.sizeRampStep},
                       state);
    }
    // The clamp covers the automatic size as well as a picked one: 70000 becomes 65535 and a
    // negative size becomes 0.
    return std::clamp(size, 0, kLargestPacketSize);
}

std::uint8_t NextFillByte(TrafficGeneratorParameters& g, FillPickerState& state, bool unitaryMode) {
    // This is the character '0', not the zero byte that an invalid setting gives.
    if (!unitaryMode)
        return '0';
    // Values and ramp arithmetic are bytes and wrap at 256.
    switch (PickerModeOf(g.contentMode)) {
    case PickerMode::Fixed:
        return static_cast<std::uint8_t>(g.contentFixed);
    case PickerMode::Random: {
        if (g.contentRandomMax <= g.contentRandomMin)
            return 0;
        const std::int64_t span = static_cast<std::int64_t>(g.contentRandomMax) - g.contentRandomMin;
        return static_cast<std::uint8_t>(g.contentRandomMin + DrawRand() % span);
    }
    case PickerMode::Alternate: {
        const auto a = static_cast<std::uint8_t>(g.contentAlternate1);
        const auto b = static_cast<std::uint8_t>(g.contentAlternate2);
        state.lastAlternate = state.lastAlternate != a ? a : b;
        return state.lastAlternate;
    }
    case PickerMode::Ramp: {
        const auto low = static_cast<std::uint8_t>(g.contentRampMin);
        const auto high = static_cast<std::uint8_t>(g.contentRampMax);
        // The lower bound is tested for 0 after narrowing to a byte, since a rampValue of 0 marks
        // a ramp not yet started.
        if (g.contentRampMax <= g.contentRampMin || low == 0)
            return 0;
        if (g.contentRampStep == 0)
            g.contentRampStep = 1;
        const auto step = static_cast<std::uint8_t>(g.contentRampStep);
        if (state.rampValue == 0) {
            state.rampValue = low;
            return low;
        }
        std::uint8_t value = state.rampValue;
        if (!state.rampDescending) {
            // The sum is narrowed before the comparison, so one past 255 looks small: with high at
            // 250, 245 + 20 becomes 9 and the ramp goes on rising from there.
            value = static_cast<std::uint8_t>(value + step);
            if (value >= high) {
                value = high;
                state.rampDescending = true;
            }
        } else {
            value = static_cast<std::uint8_t>(value - step);
            if (value <= low) {
                value = low;
                state.rampDescending = false;
            }
        }
        state.rampValue = value;
        return value;
    }
    default:
        return 0;
    }
}

std::int32_t NextInterPacketDelay(TrafficGeneratorParameters& g, PickerState& state, bool unitaryMode,
                                  const std::array<LawParameters, kLawCount>& delayLaws) {
    if (!unitaryMode)
        return 0;
    if (PickerModeOf(g.delayMode) == PickerMode::Law) {
        // An index outside the table uses the nearest law: -1 takes the first one.
        const LawParameters& law =
            delayLaws[static_cast<std::size_t>(std::clamp(g.delayLaw, 0, kLawCount - 1))];
        // DrawLawValue is never negative; a value beyond the int range is the longest delay.
        const double value = std::trunc(DrawLawValue(law));
        // The comparison comes before the cast because converting a double beyond the int range is
        // undefined.
        return value >= static_cast<double>(INT_MAX) ? INT_MAX
                                                     : static_cast<std::int32_t>(std::max(value, 0.0));
    }
    return PickInt({g.delayMode, g.delayFixed, g.delayRandomMin, g.delayRandomMax, g.delayAlternate1,
                    g.delayAlternate2, g.delayRampMin, g.delayRampMax, &g.delayRampStep},
                   state);
}

std::int32_t NextPacketSize(SendContext& ctx) {
    return NextPacketSize(ctx.Generator(), ctx.sizePicker, ctx.settings.unitaryMode,
                          ctx.settings.automaticPacketSize);
}

std::uint8_t NextFillByte(SendContext& ctx) {
    return NextFillByte(ctx.Generator(), ctx.fillPicker, ctx.settings.unitaryMode);
}

std::int32_t NextInterPacketDelay(SendContext& ctx) {
    return NextInterPacketDelay(ctx.Generator(), ctx.delayPicker, ctx.settings.unitaryMode,
                                ctx.settings.delayLaws);
}

// Judges by the mode alone: a random or ramp delay with an invalid range also gives 0 but answers
// false here. A negative fixed delay counts as zero, just as PacketPacer::Next adds nothing for a
// budget of 0 or less.
bool DelayIsAlwaysZero(const SendContext& ctx) {
    if (!ctx.settings.unitaryMode)
        return true;
    const TrafficGeneratorParameters& g = ctx.Generator();
    return PickerModeOf(g.delayMode) == PickerMode::Fixed && g.delayFixed <= 0;
}

} // namespace ondara
