#include "main_program/app/startup_rules.h"

#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace ondara {

SystemVersion CurrentSystemVersion() {
    // Linux offers everything the newest supported system class stands for.
    return {6, 1, 7601, 2};
}

int OsClassOf(const SystemVersion& version) {
    if (version.major == 6 && version.minor == 1) {
        return 7;
    }
    if (version.major == 6 && version.minor == 0) {
        return 6;
    }
    if (version.major == 5 && version.minor == 2) {
        return 5;
    }
    if (version.major == 5 && version.minor == 1) {
        return 4;
    }
    return 0;
}

std::string VersionRefusalText() {
    return "Ondara V2 Vareveze is not designed for this version of system.\nPlease contact our technical "
           "team at support@corvane.example\nto get more details.";
}

DefaultFolders CreateDefaultFolders(const std::string& publicFolder) {
    DefaultFolders folders;
    if (publicFolder.empty()) {
        return folders;
    }
    const std::filesystem::path product = std::filesystem::path(publicFolder) / "Corvane" / "Ondara V2";
    std::error_code ignored;
    std::filesystem::create_directories(product / "Automation Tool Files", ignored);
    std::filesystem::create_directories(product / "Ondara V2 Files", ignored);
    folders.productFolder = product.string();
    folders.automationToolFiles = (product / "Automation Tool Files").string();
    folders.userFilesFolder = (product / "Ondara V2 Files").string();
    return folders;
}

std::string PublicShareFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation).toStdString();
}

StartContextPlan PlanStartContext(const CommandLineFlags& flags, const std::string& lastSessionContext) {
    StartContextPlan plan;
    if (!flags.commandLineContext.empty()) {
        plan.path = flags.commandLineContext;
    } else if (!flags.startContextPath.empty()) {
        plan.path = flags.startContextPath;
    } else {
        plan.path = lastSessionContext;
    }
    plan.interactive = !flags.startRequest && !flags.quietStart;
    return plan;
}

StartTab StartTabFor(const CommandLineFlags& flags) {
    if (flags.startAutomaticSwitch || flags.AnySenderSwitch()) {
        return StartTab::SenderStatistics;
    }
    if (flags.startReceiverSwitch) {
        return StartTab::Receiver;
    }
    return StartTab::SenderParameters;
}

bool ShowsGettingStarted(const CommandLineFlags& flags, bool startingMode) {
    return StartTabFor(flags) == StartTab::SenderParameters && !flags.startReceiverSwitch && !startingMode &&
           !flags.fromAutomationSwitch;
}

void ApplyStartSwitches(const CommandLineFlags& flags, const StartSwitchActions& actions) {
    if (flags.startReceiverSwitch && actions.startReceiver) {
        actions.startReceiver();
    }
    if (flags.startAutomaticSwitch) {
        if (actions.startAutomatic) {
            actions.startAutomatic();
        }
        return;
    }
    if (!flags.AnySenderSwitch()) {
        return;
    }
    if (actions.selectUnitaryMode) {
        actions.selectUnitaryMode();
    }
    for (int n = 0; n < kStartSwitchCount; ++n) {
        if (flags.startSenderSwitches[static_cast<std::size_t>(n)] && actions.startSenderIfReady) {
            actions.startSenderIfReady(n);
        }
    }
}

} // namespace ondara
