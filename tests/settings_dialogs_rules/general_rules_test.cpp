/*
 * Checks the general parameters: loading the numeric fields as texts, validating them, and
 * committing them to the context image, the unit switch and the user profile. Most tests start
 * from the default texts, change a few, and pass them to CommitGeneralParameters, then look at its
 * outcome, the image and the recorded messages. The fixture keeps an untouched copy of the image,
 * which serves both to prove that a refused commit wrote nothing and to restore the image between
 * cases.
 */
#include "main_program/core/default_context.h"
#include "main_program/core/settings.h"
#include "main_program/core/units.h"
#include "main_program/main_window/general_parameters_rules.h"
#include "main_program/resources/strings.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace ondara {
namespace {

using Texts = std::array<std::string, kGeneralFieldCount>;

class GeneralRules : public ::testing::Test {
protected:
    GeneralRules()
        : image(std::make_unique<ContextImage>()), before(std::make_unique<ContextImage>()),
          profile(dir.file("user.ini"), dir.file("machine.ini")) {
        // The defaults are filled in before the copy is taken, so both images start out equal and
        // the copy can be used for resets.
        FillDefaultContext(*image, 0);
        *before = *image;
    }

    Texts Defaults() const { return LoadGeneralValues(*image, 0).texts; }
    // Compares the raw bytes of the whole structure, so a stray write to an unrelated field is
    // noticed too.
    bool ImageUnchanged() const { return std::memcmp(image.get(), before.get(), sizeof(ContextImage)) == 0; }

    // Must stay declared before profile, whose two ini paths are built from it; it is then also
    // destroyed after profile.
    test::TempDir dir;
    std::unique_ptr<ContextImage> image;
    std::unique_ptr<ContextImage> before;
    std::atomic<std::uint32_t> usedUnit{0};
    platform::SettingsStore profile;
    test::RecordingPrompt prompt{test::RecordingPrompt::Otherwise::First};
};

TEST_F(GeneralRules, FieldsOpenWithTheContextValues) {
    // The second argument is the used unit: 1 selects binary units, 0 decimal ones.
    const GeneralValues v = LoadGeneralValues(*image, 1);
    EXPECT_EQ(v.texts, (Texts{"2", "5", "500", "700", "65535", "65535"}));
    EXPECT_TRUE(v.binaryUnits);
}

TEST_F(GeneralRules, EachFieldRefusesValuesOutsideItsRangeWithItsMessage) {
    for (const GeneralFieldSpec& spec : GeneralFieldSpecs()) {
        // The enum value doubles as the position in the texts array, so the order of the enum and
        // of the texts must agree.
        const auto index = static_cast<std::size_t>(spec.field);
        // Both bounds belong to the range and one step beyond either is refused: for the refresh
        // delay, 1 to 60, the texts 0 and 61 fail while 1 and 60 pass. The thirteen nines do not
        // fit in 32 bits and must not wrap round into the range.
        const struct {
            std::string text;
            bool accepted;
        } cases[] = {
            {std::to_string(spec.minimum - 1), false},
            {std::to_string(spec.minimum), true},
            {std::to_string(spec.maximum), true},
            {std::to_string(spec.maximum + 1), false},
            {"", false},
            {"9999999999999", false},
        };
        // An accepted case writes to the image and a refused one leaves a message, so both are
        // reset on each round. Without that, ImageUnchanged would trip over the value stored by
        // the case before.
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(spec.label) + " = '" + c.text + "'");
            *image = *before;
            prompt.Clear();
            Texts texts = Defaults();
            texts[index] = c.text;
            const GeneralOkOutcome outcome =
                CommitGeneralParameters(*image, usedUnit, texts, false, false, profile);
            EXPECT_EQ(outcome.close, c.accepted);
            if (c.accepted) {
                EXPECT_FALSE(outcome.failedField);
                EXPECT_TRUE(prompt.Requests().empty());
            } else {
                ASSERT_TRUE(outcome.failedField);
                EXPECT_EQ(*outcome.failedField, spec.field);
                ASSERT_EQ(prompt.Requests().size(), 1u);
                EXPECT_EQ(prompt.Requests()[0].text, LoadString(spec.messageId));
                EXPECT_EQ(prompt.Requests()[0].title, "Ondara V2 Vareveze");
                EXPECT_EQ(prompt.Requests()[0].icon, PromptIcon::Error);
                EXPECT_TRUE(ImageUnchanged());
            }
        }
    }
}

TEST_F(GeneralRules, TheFirstFieldOutOfRangeIsTheOneReported) {
    Texts texts = Defaults();
    texts[0] = "0";
    texts[1] = "61";
    texts[4] = "1";
    // Validation stops at the first bad field in array order, so two bad delays still give a
    // single message.
    const GeneralOkOutcome outcome = CommitGeneralParameters(*image, usedUnit, texts, false, false, profile);
    EXPECT_EQ(outcome.failedField, GeneralField::RefreshPeriod);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The refresh delay should be included between 1 and 60 seconds."});
    // 60 is the upper bound and passes, so the check moves on to the 61 in the next field.
    texts[0] = "60";
    prompt.Clear();
    EXPECT_EQ(CommitGeneralParameters(*image, usedUnit, texts, false, false, profile).failedField,
              GeneralField::SamplingPeriod);
    EXPECT_EQ(prompt.Texts(),
              std::vector<std::string>{"The sampling delay should be included between 1 and 60 seconds."});
}

TEST_F(GeneralRules, NewValuesAreStored) {
    // Six different numbers, so a text stored in the wrong field would be noticed.
    const Texts texts{"10", "30", "9999", "1", "1024", "2048"};
    ASSERT_TRUE(CommitGeneralParameters(*image, usedUnit, texts, false, false, profile).close);
    EXPECT_EQ(image->refreshPeriod, 10);
    EXPECT_EQ(image->samplingPeriod, 30);
    EXPECT_EQ(image->tcpEchoWait, 9999);
    EXPECT_EQ(image->udpEchoWait, 1);
    EXPECT_EQ(image->receiveBufferSize, 1024);
    EXPECT_EQ(image->sendBufferSize, 2048);
    EXPECT_TRUE(prompt.Requests().empty());
}

TEST_F(GeneralRules, RestartMessageOnlyWhenABufferChangesWhileTheReceiverReceives) {
    // The message needs both a Receiver that is receiving and a size that differs from the stored
    // 65535. The last row changes both sizes while nothing is received and stays silent.
    const struct {
        const char* rcv;
        const char* snd;
        bool receiving;
        bool message;
    } cases[] = {
        {"65535", "65535", true, false}, // unchanged
        {"4096", "65535", true, true},
        {"65535", "4096", true, true},
        {"4096", "4096", false, false},
    };
    const std::string restart = LoadString(kStringRestartReceiver);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rcv) + "/" + c.snd + (c.receiving ? " receiving" : ""));
        *image = *before;
        prompt.Clear();
        Texts texts = Defaults();
        texts[4] = c.rcv;
        texts[5] = c.snd;
        ASSERT_TRUE(CommitGeneralParameters(*image, usedUnit, texts, false, c.receiving, profile).close);
        EXPECT_EQ(prompt.Texts(), c.message ? std::vector<std::string>{restart} : std::vector<std::string>{});
        // The new sizes are stored in every case, whether or not the message appears.
        EXPECT_EQ(std::to_string(image->receiveBufferSize), c.rcv);
        EXPECT_EQ(std::to_string(image->sendBufferSize), c.snd);
    }
    EXPECT_EQ(restart,
              "You should restart the Receiver part of Ondara V2 to take the new sizes into account.");
}

TEST_F(GeneralRules, UnitsSwitchEveryUnitNameAndTheProfileButNotTheContext) {
    const UnitWord words[] = {UnitWord::KiloBitRate, UnitWord::MegaBitRate, UnitWord::GigaBitRate,
                              UnitWord::TeraBitRate, UnitWord::KiloByte,    UnitWord::MegaByte,
                              UnitWord::GigaByte,    UnitWord::TeraByte};
    // Both name tables run parallel to words: entry i is the text for words[i], so a new unit has
    // to be added at the same place in all three.
    const char* binary[] = {"Kib/s", "Mib/s", "Gib/s", "Tib/s", "KiB", "MiB", "GiB", "TiB"};
    const char* decimal[] = {"kb/s", "Mb/s", "Gb/s", "Tb/s", "kB", "MB", "GB", "TB"};

    ASSERT_TRUE(CommitGeneralParameters(*image, usedUnit, Defaults(), true, false, profile).close);
    // The default texts write back the values already there, and the unit choice goes to usedUnit
    // and the profile only, so the image stays equal byte for byte.
    EXPECT_TRUE(ImageUnchanged());
    EXPECT_EQ(profile.ReadDword(kSettingsSection, "UsedUnit"), 1u);
    // The base follows the names: 1024 with Kib/s and KiB, 1000 with kb/s and kB.
    EXPECT_EQ(UnitBase(usedUnit), 1024.0);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        EXPECT_EQ(UnitText(words[i], usedUnit), binary[i]);
    }

    ASSERT_TRUE(CommitGeneralParameters(*image, usedUnit, Defaults(), false, false, profile).close);
    EXPECT_EQ(profile.ReadDword(kSettingsSection, "UsedUnit"), 0u);
    EXPECT_EQ(UnitBase(usedUnit), 1000.0);
    for (std::size_t i = 0; i < std::size(words); ++i) {
        EXPECT_EQ(UnitText(words[i], usedUnit), decimal[i]);
    }
    EXPECT_TRUE(ImageUnchanged());
}

TEST(GeneralFieldValue, DigitsOnly) {
    // Empty text gives the value 0, not a missing value; a sign or a trailing space gives no value
    // at all.
    EXPECT_EQ(GeneralFieldValue(""), 0);
    EXPECT_EQ(GeneralFieldValue("0042"), 42);
    EXPECT_FALSE(GeneralFieldValue("-1"));
    EXPECT_FALSE(GeneralFieldValue("12 "));
    // Twenty nines do not even fit in 64 bits. The result must still come out large, because a
    // wrapped number could land inside a field's range.
    EXPECT_GT(*GeneralFieldValue("99999999999999999999"), 65535);
}

} // namespace
} // namespace ondara
