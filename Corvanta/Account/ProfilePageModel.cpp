#include "Account/ProfilePageModel.h"

#include "Account/SupabaseService.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Learning/RoleSourceText.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {

std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return failure.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string notConfiguredText() { return SupabaseError::notConfigured().what(); }

// Runs an account step; its failure (never a cancellation) comes back as the exception.
template <class Step>
Task<std::exception_ptr> attempt(Step step) {
    std::exception_ptr error;
    try {
        co_await step();
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        error = std::current_exception();
    }
    co_return error;
}

// What an account form sends: the trimmed account and the password.
struct Credentials {
    std::string account;
    std::string password;
};

// The first half of an account form's submit, for either form's state (each names its busy flag
// its own way): nothing while the form is busy; the required-fields error when the trimmed account
// or the password is empty; else the form turns busy without an error and gives its credentials.
template <class State, class Update>
std::optional<Credentials> beginAccountForm(const State& state, bool State::*busy, const Update& update) {
    if (state.*busy) return std::nullopt;
    Credentials credentials{text::trimmed(state.accountInput), state.passwordInput};
    if (credentials.account.empty() || credentials.password.empty()) {
        update([](State& s) { s.authError = uitext::usernameAndPasswordAreRequired(); });
        return std::nullopt;
    }
    update([busy](State& s) {
        s.*busy = true;
        s.authError.reset();
    });
    return credentials;
}

// The second half: runs the account service's step (without a service it fails as not
// configured); a failure shows its text on the form and ends its busy state. True on success,
// where the form is still busy for the caller to finish.
template <class State, class Update, class Step>
Task<bool> runAccountStep(std::shared_ptr<SupabaseService> service, bool State::*busy, Update update, Step step) {
    std::exception_ptr error;
    if (!service) {
        error = std::make_exception_ptr(SupabaseError::notConfigured());
    } else {
        auto run = [&]() { return step(*service); };
        error = co_await attempt(run);
    }
    if (!error) co_return true;
    update([&](State& s) {
        s.authError = errorText(error);
        s.*busy = false;
    });
    co_return false;
}

// Refreshes the signed-in user, which pushes the stored profile; a failure is only logged.
Task<void> pushProfile(std::shared_ptr<SupabaseService> account) {
    if (!account) co_return;
    auto step = [&]() { return account->refreshUser(); };
    const std::exception_ptr error = co_await attempt(step);
    if (error) log("Supabase", "profile push: " + errorText(error));
}

}  // namespace

bool isSyntheticSignInAddress(std::string_view email, std::string_view emailDomain) {
    if (emailDomain.empty()) return false;
    const std::string lower = text::lowercased(email);
    const std::string suffix = "@" + text::lowercased(emailDomain);
    return lower.starts_with(SupabaseService::kUsernameEmailPrefix) && lower.size() > suffix.size() &&
           lower.ends_with(suffix);
}

std::string profileAccountLine(const AppSettings& settings, bool isEnglish, std::string_view emailDomain) {
    if (!settings.userLoggedIn) return isEnglish ? "Guest" : "游客";
    if (settings.supabaseUserEmail.empty()) return isEnglish ? "Signed in" : "已登录";
    const std::string name = text::trimmed(settings.userDisplayName);
    if (isSyntheticSignInAddress(settings.supabaseUserEmail, emailDomain) && !name.empty()) return name;
    return settings.supabaseUserEmail;
}

std::string prefilledAccountInput(const AppSettings& settings, std::string_view emailDomain) {
    const std::string name = text::trimmed(settings.userDisplayName);
    if (isSyntheticSignInAddress(settings.supabaseUserEmail, emailDomain) && !name.empty() &&
        name != kDefaultDisplayName && name != "Ostaveil User") {
        return name;
    }
    return settings.supabaseUserEmail;
}

// ---- ProfilePageModel -----------------------------------------------------------------------

std::shared_ptr<ProfilePageModel> ProfilePageModel::create(Dependencies dependencies) {
    return std::shared_ptr<ProfilePageModel>(new ProfilePageModel(std::move(dependencies)));
}

ProfilePageModel::ProfilePageModel(Dependencies dependencies)
    : loop_(dependencies.loop), storage_(std::move(dependencies.storage)), account_(std::move(dependencies.account)) {}

Subscription ProfilePageModel::subscribe(std::function<void(const ProfilePageState&)> callback) {
    return state_.subscribe(std::move(callback));
}

void ProfilePageModel::update(const std::function<void(ProfilePageState&)>& change) {
    ProfilePageState next = state_.value();
    change(next);
    state_.set(std::move(next));
}

const AppSettings& ProfilePageModel::settings() const { return storage_->settings(); }
bool ProfilePageModel::isEnglish() const { return isEnglishInterface(settings()); }
bool ProfilePageModel::isSignedIn() const { return settings().userLoggedIn; }

std::optional<std::string> ProfilePageModel::accountNotice() const {
    if (account_ && account_->isConfigured()) return std::nullopt;
    return notConfiguredText();
}

std::string ProfilePageModel::emailDomain() const {
    return account_ ? account_->configuration().emailDomain : std::string();
}

std::string ProfilePageModel::text(const char* english, const char* chinese) const {
    return isEnglish() ? english : chinese;
}

std::optional<std::string> ProfilePageModel::displayedAvatarData() const {
    if (state().isEditingProfile && state().draftAvatarData) return state().draftAvatarData;
    return settings().userAvatarData;
}

std::string ProfilePageModel::accountLine() const { return profileAccountLine(settings(), isEnglish(), emailDomain()); }

void ProfilePageModel::setDraftName(std::string value) {
    update([&](ProfilePageState& s) { s.draftName = std::move(value); });
}
void ProfilePageModel::setAccountInput(std::string value) {
    update([&](ProfilePageState& s) { s.accountInput = std::move(value); });
}
void ProfilePageModel::setPasswordInput(std::string value) {
    update([&](ProfilePageState& s) { s.passwordInput = std::move(value); });
}
void ProfilePageModel::setImportingAvatar(bool importing) {
    update([&](ProfilePageState& s) { s.isImportingAvatar = importing; });
}
void ProfilePageModel::setShowingRegistration(bool shown) {
    update([&](ProfilePageState& s) { s.showingRegistration = shown; });
}
void ProfilePageModel::setShowCloneRoleManager(bool shown) {
    update([&](ProfilePageState& s) { s.showCloneRoleManager = shown; });
}

void ProfilePageModel::beginEditing() {
    if (!isSignedIn()) {
        update([](ProfilePageState& s) { s.statusMessage = uitext::logInToPersonalize(); });
        return;
    }
    loadDrafts();
    update([](ProfilePageState& s) { s.isEditingProfile = true; });
}

void ProfilePageModel::loadDrafts() {
    update([this](ProfilePageState& s) {
        s.draftName = settings().userDisplayName;
        s.draftAvatarData = settings().userAvatarData;
    });
}

void ProfilePageModel::saveProfile() {
    std::string name = text::trimmed(state().draftName);
    if (name.empty()) name = kDefaultDisplayName;
    const std::optional<std::string> avatar = state().draftAvatarData;
    storage_->updateSettings([&](AppSettings& s) {
        s.userDisplayName = name;
        s.userAvatarData = avatar;
    });
    storage_->saveSettings();
    update([this](ProfilePageState& s) {
        s.statusMessage = text("Profile updated.", "个人资料已更新。");
        s.isEditingProfile = false;
    });
    if (isSignedIn() && account_) spawn(loop_, pushProfile(account_));
}

void ProfilePageModel::cancelEditing() {
    update([](ProfilePageState& s) {
        s.isEditingProfile = false;
        s.statusMessage.reset();
    });
}

void ProfilePageModel::handleAvatarImport(PickedFiles result) {
    if (std::holds_alternative<std::string>(result)) {
        update([this](ProfilePageState& s) { s.statusMessage = text("Failed to import avatar.", "头像导入失败。"); });
        return;
    }
    const auto& files = std::get<std::vector<std::filesystem::path>>(result);
    if (files.empty()) return;
    spawn(loop_, importAvatar(shared_from_this(), files.front()));
}

Task<void> ProfilePageModel::importAvatar(std::shared_ptr<ProfilePageModel> self, std::filesystem::path file) {
    // nullopt: refused for its size; an exception: unreadable.
    auto read = [file]() -> std::optional<std::string> { return readFileUpTo(file, kMaxAvatarFileBytes); };
    std::optional<std::string> bytes;
    bool readable = true;
    try {
        bytes = co_await onWorker(std::move(read));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        readable = false;  // an unreadable file changes nothing and shows nothing
    }
    if (!readable) co_return;
    if (!bytes) {
        self->update([&](ProfilePageState& s) { s.statusMessage = self->text("Failed to import avatar.", "头像导入失败。"); });
        co_return;
    }
    self->update([&](ProfilePageState& s) { s.draftAvatarData = std::move(*bytes); });
}

void ProfilePageModel::prepareOnAppear() {
    if (state().isEditingProfile) loadDrafts();
    if (state().accountInput.empty()) {
        std::string prefill = prefilledAccountInput(settings(), emailDomain());
        if (!prefill.empty()) update([&](ProfilePageState& s) { s.accountInput = std::move(prefill); });
    }
}

void ProfilePageModel::submitSignIn() {
    std::optional<Credentials> credentials =
        beginAccountForm(state(), &ProfilePageState::isAuthBusy, [this](const auto& change) { update(change); });
    if (!credentials) return;
    spawn(loop_, signInTask(shared_from_this(), std::move(credentials->account), std::move(credentials->password)));
}

Task<void> ProfilePageModel::signInTask(std::shared_ptr<ProfilePageModel> self, std::string account,
                                        std::string password) {
    const std::shared_ptr<SupabaseService> service = self->account_;
    // Named before the co_await: the update lambda owns `self` (see the compiler pitfall in Task.h).
    auto signIn = [&](SupabaseService& accountService) { return accountService.signIn(account, password); };
    auto update = [self](const auto& change) { self->update(change); };
    const bool signedIn = co_await runAccountStep(service, &ProfilePageState::isAuthBusy, update, signIn);
    if (!signedIn) co_return;
    self->update([&](ProfilePageState& s) {
        s.passwordInput.clear();
        s.statusMessage = self->text("Signed in.", "已登录。");
        s.isAuthBusy = false;
    });
    co_await pushProfile(service);
}

void ProfilePageModel::startGoogleSignIn() {
    if (state().isAuthBusy) return;
    googleRunning_ = true;
    update([](ProfilePageState& s) {
        s.isAuthBusy = true;
        s.authError.reset();
    });
    spawn(loop_, googleTask(shared_from_this()));
}

void ProfilePageModel::cancelGoogleSignIn() {
    if (googleRunning_ && account_) account_->cancelWebSignIn();
}

Task<void> ProfilePageModel::googleTask(std::shared_ptr<ProfilePageModel> self) {
    const std::shared_ptr<SupabaseService> service = self->account_;
    auto signIn = [](SupabaseService& accountService) { return accountService.signInWithGoogle(); };
    // A failure shows on a page whose Google run has already ended (its Cancel button goes).
    auto update = [self](const auto& change) {
        self->googleRunning_ = false;
        self->update(change);
    };
    const bool signedIn = co_await runAccountStep(service, &ProfilePageState::isAuthBusy, update, signIn);
    self->googleRunning_ = false;
    if (!signedIn) co_return;
    self->update([&](ProfilePageState& s) {
        s.statusMessage = self->text("Signed in with Google.", "Google 登录成功。");
        s.isAuthBusy = false;
    });
    co_await pushProfile(service);
}

void ProfilePageModel::signOut() {
    update([](ProfilePageState& s) { s.isAuthBusy = true; });
    spawn(loop_, signOutTask(shared_from_this()));
}

Task<void> ProfilePageModel::signOutTask(std::shared_ptr<ProfilePageModel> self) {
    if (const std::shared_ptr<SupabaseService> service = self->account_) {
        auto step = [&]() { return service->logout(); };
        const std::exception_ptr error = co_await attempt(step);
        if (error) log("Supabase", "sign-out: " + errorText(error));
    }
    self->update([&](ProfilePageState& s) {
        s.statusMessage = self->text("Signed out.", "已退出登录。");
        s.isEditingProfile = false;
        s.isAuthBusy = false;
    });
}

// ---- RegistrationSheetModel -----------------------------------------------------------------

std::shared_ptr<RegistrationSheetModel> RegistrationSheetModel::create(Dependencies dependencies) {
    return std::shared_ptr<RegistrationSheetModel>(new RegistrationSheetModel(std::move(dependencies)));
}

RegistrationSheetModel::RegistrationSheetModel(Dependencies dependencies)
    : loop_(dependencies.loop), account_(std::move(dependencies.account)), dismiss_(std::move(dependencies.dismiss)),
      state_(std::move(dependencies.initial)) {}

Subscription RegistrationSheetModel::subscribe(std::function<void(const RegistrationSheetState&)> callback) {
    return state_.subscribe(std::move(callback));
}

void RegistrationSheetModel::update(const std::function<void(RegistrationSheetState&)>& change) {
    RegistrationSheetState next = state_.value();
    change(next);
    state_.set(std::move(next));
}

void RegistrationSheetModel::setAccountInput(std::string value) {
    update([&](RegistrationSheetState& s) { s.accountInput = std::move(value); });
}
void RegistrationSheetModel::setPasswordInput(std::string value) {
    update([&](RegistrationSheetState& s) { s.passwordInput = std::move(value); });
}

void RegistrationSheetModel::close() {
    if (dismiss_) dismiss_();
}

void RegistrationSheetModel::createAccount() {
    std::optional<Credentials> credentials =
        beginAccountForm(state(), &RegistrationSheetState::isBusy, [this](const auto& change) { update(change); });
    if (!credentials) return;
    spawn(loop_, signUpTask(shared_from_this(), std::move(credentials->account), std::move(credentials->password)));
}

Task<void> RegistrationSheetModel::signUpTask(std::shared_ptr<RegistrationSheetModel> self, std::string account,
                                              std::string password) {
    const std::shared_ptr<SupabaseService> service = self->account_;
    auto signUp = [&](SupabaseService& accountService) { return accountService.signUp(account, password); };
    auto update = [self](const auto& change) { self->update(change); };
    const bool signedUp = co_await runAccountStep(service, &RegistrationSheetState::isBusy, update, signUp);
    if (!signedUp) co_return;
    self->update([](RegistrationSheetState& s) {
        s.passwordInput.clear();
        s.statusMessage = s.isEnglish ? "Account created." : "注册成功。";
        s.isBusy = false;
    });
    self->close();
    co_await pushProfile(service);
}

}  // namespace corvanta
