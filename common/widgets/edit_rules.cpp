/*
 * Takes the decisions of a validating edit as plain functions: options and text go in, a verdict,
 * a fill text or a look comes out, and no state is kept between calls. A change of text is
 * narrowed by ChangePasses to the characters that came in, which InsertionPasses then feeds one by
 * one to the field's character rule. The range check reads its number with LeadingInteger or
 * LeadingReal, which never fail but fall back to 0, so text without a number is judged as 0.
 */
#include "common/widgets/edit_rules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace ondara {

namespace {

bool IsDigit(char32_t ch) {
    return ch >= '0' && ch <= '9';
}

bool IsHexDigit(char32_t ch) {
    return IsDigit(ch) || (ch >= 'A' && ch <= 'F') || (ch >= 'a' && ch <= 'f');
}

// The exact comparison is sound because -1 has an exact float form; it also means that -1 itself
// cannot serve as a bound.
bool IsSet(float bound) {
    return bound != -1.0f;
}

std::size_t SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f')) {
        ++i;
    }
    return i;
}

} // namespace

// Each active filter can only refuse, so with several set a character must satisfy them all:
// integer and hex together let through just the decimal digits. Control codes other than 8 and 12
// are filtered like any character, so 22 is refused in an integer field.
bool CharPasses(const EditOptions& options, std::string_view currentText, char32_t ch) {
    if (options.keyFilter == 0 || ch == 8 || ch == 12) {
        return true;
    }
    if (options.charFilter == 0) {
        return true;
    }
    if (options.integerMode != 0 && !IsDigit(ch)) {
        return false;
    }
    if (options.realMode != 0) {
        if (!IsDigit(ch) && ch != '.') {
            return false;
        }
        if (ch == '.' && currentText.find('.') != std::string_view::npos) {
            return false;
        }
    }
    if (options.hexMode != 0 && !IsHexDigit(ch)) {
        return false;
    }
    return true;
}

bool InsertionPasses(std::string_view currentText, std::u32string_view inserted,
                     const std::function<bool(std::string_view text, char32_t ch)>& passes) {
    // The copy grows with each accepted character so that the rule sees the earlier ones: "1.2.3"
    // put into an empty real field fails at its second point. Characters are appended at the end
    // wherever they really go, so the rule must not depend on position.
    std::string text(currentText);
    for (const char32_t ch : inserted) {
        if (ch < 0x20 || ch == 0x7F || !passes(text, ch)) {
            return false;
        }
        // Only ASCII characters (a point, a digit) count in a filter's view of the text.
        text.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
    }
    return true;
}

// From "1234" to "1294" the common start is "12" and the common end "4", so "9" is tested against
// the kept text "124".
bool ChangePasses(std::u32string_view before, std::u32string_view after,
                  const std::function<bool(std::string_view text, char32_t ch)>& passes) {
    // What both texts start and end with stayed; what lies between in `after` came in. Where a
    // repeated character makes the place ambiguous, the characters that came in are the same.
    std::size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) {
        ++start;
    }
    std::size_t end = 0;
    // The end may use only what the start left over in both texts. From "11" to "111" the start
    // takes two characters; counting the same ones again as the end would make the length of the
    // inserted part wrap below zero.
    while (end < before.size() - start && end < after.size() - start &&
           before[before.size() - 1 - end] == after[after.size() - 1 - end]) {
        ++end;
    }
    const std::u32string_view inserted = after.substr(start, after.size() - start - end);
    if (inserted.empty()) {
        return true;
    }
    // Removed characters are left out, so replacing "1.5" by ".7" passes in a real field: the old
    // point no longer counts.
    std::string kept;
    for (const std::u32string_view part : {before.substr(0, start), before.substr(before.size() - end)}) {
        for (const char32_t ch : part) {
            kept.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
        }
    }
    return InsertionPasses(kept, inserted, passes);
}

std::int32_t LeadingInteger(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; i < text.size() && IsDigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once past the limit the value stops growing while the remaining digits are still
        // skipped. It never exceeds 21474836489, so 64 bits cannot overflow however long the text
        // is, and the clamping below still sees that it was too large.
        if (value <= kLimit) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

double LeadingReal(std::string_view text) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Only a plain decimal number counts: "inf" or "nan" would slip through every comparison.
    if (i >= text.size() || !(IsDigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        return 0.0;
    }
    double value = 0.0;
    // An exponent is accepted, so "1e3" reads 1000, and the decimal separator is the point in
    // every locale.
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    // from_chars leaves the value untouched here; without this a number too large for a double
    // would read 0 and could pass as in range.
    if (ec == std::errc::result_out_of_range) {
        value = HUGE_VAL;
    } else if (ec != std::errc() || end == text.data() + i) {
        return 0.0;
    }
    return negative ? -value : value;
}

RangeCheck EvaluateRange(const EditOptions& options, EditVariant variant, std::string_view text, bool enabled,
                         bool enableRequest) {
    RangeCheck result;
    const bool minSet = IsSet(options.minValue);
    const bool maxSet = IsSet(options.maxValue);
    const bool maxIntSet = options.maxInteger != -1;

    if (variant == EditVariant::Automation) {
        // Automation's pages treat an empty field as valid and leave it empty.
        if (text.empty()) {
            result.verdict = RangeVerdict::Release;
            return result;
        }
    } else if (text.empty() && minSet && (maxSet || maxIntSet)) {
        const float low = options.minValue;
        long long whole = 0;
        // Both limits are tested before the cast, since converting a float that the integer type
        // cannot hold is undefined. Other bounds lose their fraction: 2.5 fills in "2".
        if (low >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
            whole = std::numeric_limits<std::int32_t>::max();
        } else if (low <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
            whole = std::numeric_limits<std::int32_t>::min();
        } else {
            whole = static_cast<long long>(low);
        }
        result.fillText = std::to_string(whole);
    }

    // A check needs the lower bound and at least one upper bound; either upper bound will do.
    if (!minSet || !(maxSet || maxIntSet)) {
        result.verdict = RangeVerdict::NoCheck;
        return result;
    }

    bool outOfRange = false;
    // A real field is marked whatever the variant or the enabled state; the exceptions further
    // down concern integer fields.
    if (options.realMode != 0) {
        const double v = LeadingReal(text);
        // The upper float bound is compared even when unset: a real field needs both bounds.
        outOfRange = v < options.minValue || v > options.maxValue;
        result.verdict = outOfRange ? RangeVerdict::Mark : RangeVerdict::InRange;
        return result;
    }

    const std::int32_t v = LeadingInteger(text);
    // Float holds every integer exactly only up to 16777216, so a larger upper limit is precise
    // only through maxInteger, which is compared as an integer.
    outOfRange = static_cast<float>(v) < options.minValue ||
                 (maxSet && static_cast<float>(v) > options.maxValue) ||
                 (maxIntSet && v > options.maxInteger);
    if (!outOfRange) {
        result.verdict = RangeVerdict::InRange;
    } else if (variant == EditVariant::Automation) {
        result.verdict = RangeVerdict::Mark;
    } else if (!enabled && !enableRequest) {
        // In the main program a disabled field is left alone unless enabling is requested. An
        // enabled field already counted as invalid is released on such a request; the remaining
        // cases, such as an enabled field without a request, are marked.
        result.verdict = RangeVerdict::OutOfRangeIgnored;
    } else if (enabled && enableRequest && options.countedInvalid != 0) {
        result.verdict = RangeVerdict::Release;
    } else {
        result.verdict = RangeVerdict::Mark;
    }
    return result;
}

std::optional<std::string> KillFocusFill(const EditOptions& options, std::string_view text) {
    // Unlike the range check, this ignores maxInteger: a field limited only by it stays empty.
    if (text.empty() && options.navyText == 0 && IsSet(options.minValue) && IsSet(options.maxValue)) {
        return std::string("0");
    }
    return std::nullopt;
}

// Only an empty text is filled; a single digit such as "A" is not padded.
std::optional<std::string> HexPadFill(std::string_view text) {
    if (text.empty()) {
        return std::string("00");
    }
    return std::nullopt;
}

RowShade RowShadeOfRow(int row) {
    // Rows count from 0, so row 0 is the light #01.
    return row % 2 == 0 ? RowShade::Light : RowShade::Dark;
}

// The order of the tests is the priority of the colours, with the invalid mark first. Automation
// and shaded rows know only red, navy and black and ignore the enabled state; green, forced black
// and the grey of a disabled field apply to unshaded fields of the main program.
EditLook ChooseLook(const EditOptions& options, EditVariant variant, RowShade shade, bool enabled) {
    EditLook look;
    if (variant == EditVariant::Automation) {
        look.text = options.markedInvalid != 0 ? kRedText : options.navyText != 0 ? kNavyText : kBlackText;
        look.background = EditBackground::Window;
        return look;
    }
    if (shade != RowShade::None) {
        look.text = options.markedInvalid != 0 ? kRedText : options.navyText != 0 ? kNavyText : kBlackText;
        look.background = shade == RowShade::Light ? EditBackground::LightRow : EditBackground::DarkRow;
        return look;
    }
    if (options.markedInvalid != 0 || options.redText != 0) {
        look.text = kRedText;
    } else if (options.greenText != 0) {
        look.text = kGreenText;
    } else if (options.blackText != 0) {
        look.text = kBlackText;
    } else if (options.navyText != 0) {
        look.text = kNavyText;
    } else {
        look.text = kBlackText;
    }
    look.background =
        (options.greyBackground != 0 || !enabled) ? EditBackground::ButtonFace : EditBackground::White;
    return look;
}

} // namespace ondara
