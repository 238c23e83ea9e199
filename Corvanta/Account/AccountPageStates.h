#pragma once

#include <optional>
#include <string>

namespace corvanta {

// The view state of the profile page as the dashboard builds it for its profile tab: nothing
// typed, no avatar draft, no messages, not busy, no sheet shown.
struct ProfilePageState {
    bool isEditingProfile = false;
    std::string draftName;
    std::optional<std::string> draftAvatarData;  // image bytes
    bool isImportingAvatar = false;
    std::optional<std::string> statusMessage;
    std::string accountInput;
    std::string passwordInput;
    std::optional<std::string> authError;
    bool isAuthBusy = false;
    bool showingRegistration = false;
    bool showCloneRoleManager = false;

    friend bool operator==(const ProfilePageState&, const ProfilePageState&) = default;
};

// The view state of the registration sheet. It opens with the account name already typed on the
// profile page and an empty password.
struct RegistrationSheetState {
    bool isEnglish = true;  // fixed for the sheet's life
    std::string accountInput;
    std::string passwordInput;
    std::optional<std::string> statusMessage;
    std::optional<std::string> authError;
    bool isBusy = false;

    static RegistrationSheetState opening(bool isEnglish, std::string accountInput) {
        RegistrationSheetState state;
        state.isEnglish = isEnglish;
        state.accountInput = std::move(accountInput);
        return state;
    }
    // The sheet the profile page presents: its language and what its account field holds.
    static RegistrationSheetState openedFrom(const ProfilePageState& page, bool isEnglish) {
        return opening(isEnglish, page.accountInput);
    }

    friend bool operator==(const RegistrationSheetState&, const RegistrationSheetState&) = default;
};

}  // namespace corvanta
