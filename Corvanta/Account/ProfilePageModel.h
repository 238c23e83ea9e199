#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Account/AccountPageStates.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"

namespace corvanta {

class StorageManager;
class SupabaseService;
struct AppSettings;

// The display name stored when a saved name is blank.
inline constexpr std::string_view kDefaultDisplayName = "Corvanta User";

// Whether an account's e-mail is the address the account service derived from a username: it
// starts with the username prefix and ends with "@" and the configured domain (letter case aside).
bool isSyntheticSignInAddress(std::string_view email, std::string_view emailDomain);
// The second line under the name on the profile page: "Guest" while signed out, "Signed in"
// without an e-mail, the display name for a username account that has one, else the e-mail.
std::string profileAccountLine(const AppSettings& settings, bool isEnglish, std::string_view emailDomain);
// The username the log-in form starts with: the display name of a username account unless it is
// blank or a default name, else the stored e-mail (possibly empty).
std::string prefilledAccountInput(const AppSettings& settings, std::string_view emailDomain);

// What a file picker answered: the picked files, or its error text.
using PickedFiles = std::variant<std::vector<std::filesystem::path>, std::string>;

// The profile page's state and actions: editing the name and avatar, the log-in form, Google
// sign-in, sign-out and the sheets it presents. The account work runs as tasks on the loop that
// hold the model: they finish (the session is stored, the profile pushed) even when the page is
// gone, and their state writes then reach no view. Main loop only.
class ProfilePageModel : public std::enable_shared_from_this<ProfilePageModel> {
public:
    // A bigger avatar file is refused with the import-failure text.
    static constexpr std::uintmax_t kMaxAvatarFileBytes = 10u * 1024u * 1024u;

    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<StorageManager> storage;
        // May be null: every account action then fails as not configured.
        std::shared_ptr<SupabaseService> account;
    };
    static std::shared_ptr<ProfilePageModel> create(Dependencies dependencies);

    const ProfilePageState& state() const { return state_.value(); }
    // Called at once and after every change of the page's state.
    [[nodiscard]] Subscription subscribe(std::function<void(const ProfilePageState&)> callback);

    const AppSettings& settings() const;
    StorageManager& storage() const { return *storage_; }
    bool isEnglish() const;
    bool isSignedIn() const;
    // The account service's not-configured text while it has no configuration.
    std::optional<std::string> accountNotice() const;
    // A Google sign-in waits for the browser (the form offers to cancel it).
    bool isGoogleSignInRunning() const { return googleRunning_; }

    std::optional<std::string> displayedAvatarData() const;
    std::string accountLine() const;

    // Typing.
    void setDraftName(std::string text);
    void setAccountInput(std::string text);
    void setPasswordInput(std::string text);
    void setImportingAvatar(bool importing);
    void setShowingRegistration(bool shown);
    void setShowCloneRoleManager(bool shown);

    // Profile editing.
    void beginEditing();
    void loadDrafts();
    void saveProfile();
    void cancelEditing();
    // The avatar picker's answer. The file is read on a worker.
    void handleAvatarImport(PickedFiles result);
    // Each time the page comes on screen.
    void prepareOnAppear();

    // Account actions. A press while sign-in runs does nothing.
    void submitSignIn();
    void startGoogleSignIn();
    // Ends a Google sign-in that waits for the browser; it fails with the cancellation text.
    void cancelGoogleSignIn();
    void signOut();

private:
    explicit ProfilePageModel(Dependencies dependencies);
    void update(const std::function<void(ProfilePageState&)>& change);
    std::string emailDomain() const;
    std::string text(const char* english, const char* chinese) const;
    static Task<void> signInTask(std::shared_ptr<ProfilePageModel> self, std::string account, std::string password);
    static Task<void> googleTask(std::shared_ptr<ProfilePageModel> self);
    static Task<void> signOutTask(std::shared_ptr<ProfilePageModel> self);
    static Task<void> importAvatar(std::shared_ptr<ProfilePageModel> self, std::filesystem::path file);

    MainLoop& loop_;
    std::shared_ptr<StorageManager> storage_;
    std::shared_ptr<SupabaseService> account_;
    Published<ProfilePageState> state_;
    bool googleRunning_ = false;
};

// The registration sheet's state and its create action. Main loop only; a sign-up started here
// finishes (and pushes the profile) when the sheet is gone.
class RegistrationSheetModel : public std::enable_shared_from_this<RegistrationSheetModel> {
public:
    struct Dependencies {
        MainLoop& loop;
        std::shared_ptr<SupabaseService> account;  // may be null (not configured)
        RegistrationSheetState initial;
        // Closes the sheet (the presenter's flag); called on success and by the close buttons.
        std::function<void()> dismiss;
    };
    static std::shared_ptr<RegistrationSheetModel> create(Dependencies dependencies);

    const RegistrationSheetState& state() const { return state_.value(); }
    [[nodiscard]] Subscription subscribe(std::function<void(const RegistrationSheetState&)> callback);

    void setAccountInput(std::string text);
    void setPasswordInput(std::string text);
    // Validates, then signs up; a press while busy does nothing.
    void createAccount();
    void close();

private:
    explicit RegistrationSheetModel(Dependencies dependencies);
    void update(const std::function<void(RegistrationSheetState&)>& change);
    static Task<void> signUpTask(std::shared_ptr<RegistrationSheetModel> self, std::string account,
                                 std::string password);

    MainLoop& loop_;
    std::shared_ptr<SupabaseService> account_;
    std::function<void()> dismiss_;
    Published<RegistrationSheetState> state_;
};

}  // namespace corvanta
