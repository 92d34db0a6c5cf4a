#pragma once

// The rules of the validating edit (CMyEdit) without any window: which typed characters pass,
// how the range check decides, what the field fills in, and which colours it shows.

#include "common/widgets/color_ref.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ondara {

// The main program and Automation compile the same edit; a few rules differ between them.
enum class EditVariant { MainProgram, Automation };

// The edit's public members, written by the dialogs before the field's first check. -1 means
// "not set" for the three bounds. countedInvalid and markedInvalid are state that some dialogs
// keep themselves.
struct EditOptions {
    int keyFilter = 0;      // typed characters are filtered; Insert is ignored
    int charFilter = 0;     // the digit, real and hex filters act only with this set too
    int integerMode = 0;    // decimal digits; checked on Enter and on leaving the field
    int countedInvalid = 0; // the field is counted in the invalid-field table
    int realMode = 0;       // digits and one '.'; checked as a real number
    float minValue = -1.0f; // lower bound
    float maxValue = -1.0f; // upper bound
    int maxInteger = -1;    // second upper bound, compared as an integer
    std::uint8_t signalErrors = 0;
    std::uint8_t markedInvalid = 0; // drawn red until the next edit
    std::uint8_t arrowCursor = 0;
    std::uint8_t greyBackground = 0;
    std::uint8_t forwardToSender = 0;
    std::uint8_t forwardToReceiver = 0;
    std::uint8_t navyText = 0; // also: an emptied field is not refilled with "0"
    std::uint8_t ignoreClick = 0;
    std::uint8_t redText = 0;
    std::uint8_t greenText = 0;
    std::uint8_t hexMode = 0; // hexadecimal digits; an empty text becomes "00"
    std::uint8_t blackText = 0;
    std::uint8_t allowContextMenu = 0;
};

// Character codes as the edit sees them: printable characters and the control codes of
// Ctrl+letter (Ctrl+V is 22), backspace 8.
bool CharPasses(const EditOptions& options, std::string_view currentText, char32_t ch);
// A text put in at once (a paste) goes in only when each of its characters would pass typed in turn
// (`passes`, the field's own character rule): the clipboard is no way around a field's filter. A
// control character never passes.
bool InsertionPasses(std::string_view currentText, std::u32string_view inserted,
                     const std::function<bool(std::string_view text, char32_t ch)>& passes);
// A change of the whole text, from `before` to `after`, whatever brought it (typed, pasted, dropped,
// an input method's commit): the characters it brought in must pass as a paste into the rest.
// A change that only removes characters passes.
bool ChangePasses(std::u32string_view before, std::u32string_view after,
                  const std::function<bool(std::string_view text, char32_t ch)>& passes);

// The leading number of a text; text without one reads 0. Integers clamp to the 32-bit range.
std::int32_t LeadingInteger(std::string_view text);
double LeadingReal(std::string_view text);

// What a range check decided; the widget carries it out.
enum class RangeVerdict {
    NoCheck,           // no complete range: nothing but the closing scan
    InRange,           // clear the red mark, release the count
    OutOfRangeIgnored, // disabled field checked without an enable request
    Release,           // release the count and the mark, the value stays
    Mark,              // red, beep, count, OK disabled
};

struct RangeCheck {
    std::optional<std::string> fillText; // written into the field before the verdict is applied
    RangeVerdict verdict = RangeVerdict::NoCheck;
};

RangeCheck EvaluateRange(const EditOptions& options, EditVariant variant, std::string_view text, bool enabled,
                         bool enableRequest);

// Leaving the field: an emptied field with both float bounds becomes "0" (not for navy text).
std::optional<std::string> KillFocusFill(const EditOptions& options, std::string_view text);

// An empty hexadecimal field becomes "00".
std::optional<std::string> HexPadFill(std::string_view text);

// Rows of the connection and scenario pages alternate two backgrounds, light for #01, #03, ...
enum class RowShade { None, Light, Dark };
RowShade RowShadeOfRow(int row);

enum class EditBackground { White, ButtonFace, Window, LightRow, DarkRow };

struct EditLook {
    ColorRef text = kBlackText;
    EditBackground background = EditBackground::White;
};

EditLook ChooseLook(const EditOptions& options, EditVariant variant, RowShade shade, bool enabled);

} // namespace ondara
