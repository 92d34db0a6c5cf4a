#pragma once

// For tests that cannot include the configuration records (they see only the dialog openers).
namespace ondara::test {

// The live configuration image gets its defaults.
void ResetLiveContextToDefaults();

} // namespace ondara::test
