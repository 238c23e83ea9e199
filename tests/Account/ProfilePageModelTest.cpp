#include <QBuffer>
#include <QImage>

#include <fstream>

#include "Account/AccountFixture.h"
#include "Account/ProfilePageModel.h"
#include "Foundation/Text.h"
#include "Foundation/WorkerRegistry.h"
#include "Localization/UIText.h"

namespace corvanta::testing {
namespace {

// The profile page's model over the account service of the fixture.
class ProfilePageTest : public AccountTest {
protected:
    ProfilePageTest() : account(makeService(server.baseURL()).release()) {
        page = ProfilePageModel::create({loop, storage, account});
    }

    void runUntil(const std::function<bool()>& done) { ASSERT_TRUE(loop.runUntil(done, 20s)); }
    void answerSignIn() {
        server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
        server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-1","email":"a@example.com"}])");
        server.on("GET", "/auth/v1/user").reply(200, "application/json", R"({"id":"user-1","user_metadata":{}})");
        server.on("POST", "/rest/v1/profiles").reply(201);
        server.on("PUT", "/auth/v1/user").reply(200, "application/json", R"({"id":"user-1"})");
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::shared_ptr<SupabaseService> account;
    std::shared_ptr<ProfilePageModel> page;
};

TEST_F(ProfilePageTest, TheLogInFormValidatesBeforeSendingAnything) {
    struct Case {
        std::string account;
        std::string password;
    };
    for (const Case& c : {Case{"   ", "secret"}, Case{"alice", ""}, Case{"\n", ""}}) {
        page->setAccountInput(c.account);
        page->setPasswordInput(c.password);
        page->submitSignIn();
        EXPECT_EQ(page->state().authError, uitext::usernameAndPasswordAreRequired()) << c.account;
        EXPECT_FALSE(page->state().isAuthBusy);
    }
    loop.runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ProfilePageTest, ARefusedPasswordShowsTheServiceTextAndKeepsBothFields) {
    server.on("POST", "/auth/v1/token")
        .reply(400, "application/json", R"({"error_description":"Invalid login credentials"})");
    page->setAccountInput(" alice ");
    page->setPasswordInput(" wrong ");
    page->submitSignIn();
    EXPECT_TRUE(page->state().isAuthBusy);
    page->submitSignIn();  // a second press while busy does nothing
    runUntil([&] { return !page->state().isAuthBusy; });
    ASSERT_TRUE(page->state().authError);
    EXPECT_NE(page->state().authError->find("Invalid login credentials"), std::string::npos);
    EXPECT_EQ(page->state().passwordInput, " wrong ");
    EXPECT_EQ(page->state().accountInput, " alice ");
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(settings().userLoggedIn);
}

TEST_F(ProfilePageTest, ASuccessfulLogInClearsThePasswordAndPushesTheProfile) {
    answerSignIn();
    page->setAccountInput("alice");
    page->setPasswordInput("secret");
    page->submitSignIn();
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_EQ(page->state().authError, std::nullopt);
    EXPECT_EQ(page->state().passwordInput, "");
    EXPECT_EQ(page->state().accountInput, "alice");
    EXPECT_EQ(page->state().statusMessage, "Signed in.");
    EXPECT_TRUE(page->isSignedIn());
    runUntil([&] {
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "PUT" && request.path == "/auth/v1/user") return true;
        }
        return false;
    });
}

TEST_F(ProfilePageTest, SignOutWhileEditingEndsEditingAndKeepsTheForm) {
    signInLocally();
    server.on("POST", "/auth/v1/logout").reply(204);
    page->setAccountInput("dana");
    page->beginEditing();
    ASSERT_TRUE(page->state().isEditingProfile);
    page->signOut();
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_FALSE(page->state().isEditingProfile);
    EXPECT_EQ(page->state().statusMessage, "Signed out.");
    EXPECT_EQ(page->state().accountInput, "dana");
    EXPECT_FALSE(settings().userLoggedIn);
}

TEST_F(ProfilePageTest, CancellingTheBrowserSignInShowsTheCancelText) {
    page->startGoogleSignIn();
    runUntil([&] { return web->pending(); });
    EXPECT_TRUE(page->isGoogleSignInRunning());
    page->startGoogleSignIn();  // busy: nothing new starts
    // The page that shows the error no longer offers to cancel the run.
    std::optional<bool> runningWhenTheErrorShowed;
    const Subscription watch = page->subscribe([&](const ProfilePageState& state) {
        if (state.authError && !runningWhenTheErrorShowed) runningWhenTheErrorShowed = page->isGoogleSignInRunning();
    });
    page->cancelGoogleSignIn();
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_EQ(page->state().authError, std::string(SupabaseError::oauthCanceled().what()));
    EXPECT_FALSE(page->isGoogleSignInRunning());
    EXPECT_EQ(runningWhenTheErrorShowed, false);
    EXPECT_EQ(web->startedURLs.size(), 1u);
}

TEST_F(ProfilePageTest, WithoutConfigurationTheFormSaysSoAndTheRestWorks) {
    std::shared_ptr<SupabaseService> unconfigured(makeService("", "", "").release());
    auto offline = ProfilePageModel::create({loop, storage, unconfigured});
    const std::string text = SupabaseError::notConfigured().what();
    EXPECT_EQ(offline->accountNotice(), text);
    EXPECT_EQ(page->accountNotice(), std::nullopt);
    offline->setAccountInput("alice");
    offline->setPasswordInput("secret");
    offline->submitSignIn();
    runUntil([&] { return !offline->state().isAuthBusy; });
    EXPECT_EQ(offline->state().authError, text);
    offline->beginEditing();
    EXPECT_EQ(offline->state().statusMessage, uitext::logInToPersonalize());
}

TEST_F(ProfilePageTest, AccountLineAndPrefillFollowTheStoredAccount) {
    const std::string synthetic = std::string("u_0123456789abcdef@") + kDomain;
    struct Case {
        bool signedIn;
        std::string email;
        std::string name;
        std::string line;
        std::string prefill;
    };
    const Case cases[] = {
        {false, "", "Dana", "Guest", ""},
        {true, "", "Dana", "Signed in", ""},
        {true, synthetic, "  Dana ", "Dana", "Dana"},
        {true, synthetic, "Corvanta User", "Corvanta User", synthetic},
        {true, synthetic, " Ostaveil User ", "Ostaveil User", synthetic},
        {true, synthetic, "  ", synthetic, synthetic},
        {true, "dana@example.com", "Dana", "dana@example.com", "dana@example.com"},
        {true, "U_ABC@" + text::uppercased(kDomain), "Dana", "Dana", "Dana"},
    };
    for (const Case& c : cases) {
        storage->updateSettings([&](AppSettings& s) {
            s.userLoggedIn = c.signedIn;
            s.supabaseUserEmail = c.email;
            s.userDisplayName = c.name;
        });
        EXPECT_EQ(page->accountLine(), c.line) << c.email << " / " << c.name;
        EXPECT_EQ(prefilledAccountInput(settings(), kDomain), c.prefill) << c.email << " / " << c.name;
    }
    // The prefill fills an empty field only.
    page->setAccountInput("typed");
    page->prepareOnAppear();
    EXPECT_EQ(page->state().accountInput, "typed");
    page->setAccountInput("");
    page->prepareOnAppear();
    EXPECT_EQ(page->state().accountInput, "Dana");
}

TEST_F(ProfilePageTest, AnImportedAvatarIsStoredByteExactOnSaveAndDroppedOnCancel) {
    signInLocally();
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    const std::string bytes = png.toStdString() + std::string("\0tail", 5);  // kept as they are
    const std::filesystem::path file = writeFile("avatar.png", bytes);

    page->beginEditing();
    page->handleAvatarImport(std::vector<std::filesystem::path>{file});
    runUntil([&] { return page->state().draftAvatarData.has_value(); });
    EXPECT_EQ(page->displayedAvatarData(), bytes);
    page->cancelEditing();
    EXPECT_EQ(page->displayedAvatarData(), std::nullopt);
    EXPECT_EQ(settings().userAvatarData, std::nullopt);

    page->beginEditing();
    page->handleAvatarImport(std::vector<std::filesystem::path>{file});
    runUntil([&] { return page->state().draftAvatarData.has_value(); });
    page->setDraftName("   ");
    page->saveProfile();
    EXPECT_EQ(settings().userAvatarData, bytes);
    EXPECT_EQ(settings().userDisplayName, "Corvanta User");
    EXPECT_EQ(page->state().statusMessage, "Profile updated.");
    EXPECT_FALSE(page->state().isEditingProfile);
}

TEST_F(ProfilePageTest, AvatarImportFailures) {
    signInLocally();
    page->beginEditing();
    // The picker's own error.
    page->handleAvatarImport(std::string("picker failed"));
    EXPECT_EQ(page->state().statusMessage, "Failed to import avatar.");
    page->cancelEditing();
    page->beginEditing();

    // A file above the cap is refused before it is read.
    const std::filesystem::path big = dir.path() / "big.png";
    std::ofstream(big, std::ios::binary).close();
    std::filesystem::resize_file(big, ProfilePageModel::kMaxAvatarFileBytes + 1);
    page->handleAvatarImport(std::vector<std::filesystem::path>{big});
    runUntil([&] { return page->state().statusMessage.has_value(); });
    EXPECT_EQ(page->state().statusMessage, "Failed to import avatar.");
    EXPECT_EQ(page->state().draftAvatarData, std::nullopt);

    // An unreadable file changes nothing and shows nothing.
    page->cancelEditing();
    page->beginEditing();
    page->handleAvatarImport(std::vector<std::filesystem::path>{dir.path() / "missing.png"});
    // The read has ended and its result has been handled.
    EXPECT_TRUE(WorkerRegistry::shared().waitForAll(30s).empty());
    loop.runUntilIdle();
    EXPECT_EQ(page->state().statusMessage, std::nullopt);
    EXPECT_EQ(page->state().draftAvatarData, std::nullopt);
}

// ---- Registration ----

class RegistrationTest : public ProfilePageTest {
protected:
    std::shared_ptr<RegistrationSheetModel> sheet(std::string account = "") {
        return RegistrationSheetModel::create({loop, account_, RegistrationSheetState::opening(true, std::move(account)),
                                               [this] { ++dismissals; }});
    }
    std::shared_ptr<SupabaseService>& account_ = account;
    int dismissals = 0;
};

TEST_F(RegistrationTest, ValidationRefusesBlankAccountsAndEmptyPasswords) {
    for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{{"  ", "x"}, {"bob", ""}}) {
        auto model = sheet(name);
        model->setPasswordInput(password);
        model->createAccount();
        EXPECT_EQ(model->state().authError, uitext::usernameAndPasswordAreRequired());
        EXPECT_FALSE(model->state().isBusy);
    }
    loop.runUntilIdle();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(dismissals, 0);
}

TEST_F(RegistrationTest, SuccessClosesThenPushesTheProfile) {
    server.on("POST", "/auth/v1/signup")
        .reply(200, "application/json",
               R"({"user":{"id":"user-9","email":"x@y"},"session":)" +
                   tokenReply("access-9", "refresh-9", 3600, {{"id", "user-9"}}) + "}")
        .delay(100ms);
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-9","display_name":"Bob"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    auto model = sheet(" bob\n");
    model->setPasswordInput(" pw ");
    model->createAccount();
    EXPECT_TRUE(model->state().isBusy);
    model->createAccount();  // busy: ignored
    runUntil([&] { return dismissals > 0; });
    EXPECT_EQ(model->state().passwordInput, "");
    EXPECT_EQ(model->state().statusMessage, "Account created.");
    EXPECT_FALSE(model->state().isBusy);
    std::size_t signUps = 0;
    for (const RecordedRequest& request : server.requests()) signUps += request.path == "/auth/v1/signup";
    EXPECT_EQ(signUps, 1u);
    EXPECT_EQ(nlohmann::json::parse(server.requests().front().body)["email"], account->authEmail("bob").email);
    runUntil([&] {
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "PUT" && request.path == "/auth/v1/user") return true;
        }
        return false;
    });
}

TEST_F(RegistrationTest, AFailedSignUpKeepsTheSheetAndTheFields) {
    server.on("POST", "/auth/v1/signup").reply(422, "application/json", R"({"msg":"User already registered"})");
    auto model = sheet("bob");
    model->setPasswordInput("pw");
    model->createAccount();
    runUntil([&] { return !model->state().isBusy; });
    ASSERT_TRUE(model->state().authError);
    EXPECT_NE(model->state().authError->find("User already registered"), std::string::npos);
    EXPECT_EQ(model->state().passwordInput, "pw");
    EXPECT_EQ(dismissals, 0);
}

}  // namespace
}  // namespace corvanta::testing
