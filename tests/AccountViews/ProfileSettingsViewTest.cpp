#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QTest>

#include <fstream>

#include "Account/AccountFixture.h"
#include "Account/ProfilePageModel.h"
#include "Account/Views/ProfileSettingsView.h"
#include "Account/Views/RegistrationSheetView.h"
#include "Dashboard/Views/DashboardView.h"
#include "Dashboard/Views/SidebarItems.h"
#include "Foundation/Identifiers.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/SettingCards.h"
#include "Learning/Views/CloneRoleManagerSheet.h"
#include "Localization/UIText.h"
#include "Kit/Views/PageScaffold.h"
#include "support/SurfacesViewTestSupport.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

// The profile page offscreen over the account service of the fixture.
class ProfileViewTest : public AccountTest {
protected:
    ProfileViewTest() : account(makeService(server.baseURL()).release()) {
        ensureWidgetApplication();
        context.storage = storage;
        context.account = account;
        context.loop = &loop;
        page = ProfilePageModel::create({loop, storage, account});
    }
    std::unique_ptr<ProfileSettingsView> makeView() {
        auto view = std::make_unique<ProfileSettingsView>(page, context);
        view->resize(640, 900);
        view->show();
        QApplication::processEvents();
        return view;
    }
    void runUntil(const std::function<bool()>& done) {
        ASSERT_TRUE(loop.runUntil(
            [&] {
                QApplication::processEvents();
                return done();
            },
            20s));
    }
    static void type(LabeledField& field, const QString& text) {
        field.editor()->setFocus();
        field.editor()->selectAll();
        QTest::keyClicks(field.editor(), text);
    }

    std::shared_ptr<SupabaseService> account;
    DashboardContext context;
    std::shared_ptr<ProfilePageModel> page;
};

TEST_F(ProfileViewTest, SignedOutShowsTheFormAndARefusalUnderIt) {
    server.on("POST", "/auth/v1/token")
        .reply(400, "application/json", R"({"error_description":"Invalid login credentials"})")
        .delay(300ms);
    auto view = makeView();
    EXPECT_TRUE(view->loginForm()->isVisible());
    EXPECT_FALSE(view->editButton()->isVisible());
    EXPECT_EQ(view->accountLine()->text(), "Guest");
    EXPECT_FALSE(view->noticeLabel()->isVisible());
    saveScreenshot(*view, "profile_signed_out");

    type(*view->accountField(), "alice");
    type(*view->passwordField(), "wrong");
    EXPECT_EQ(view->passwordField()->editor()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(view->signInButton(), Qt::LeftButton, {}, view->signInButton()->pillRect().center().toPoint());
    EXPECT_TRUE(page->state().isAuthBusy);
    EXPECT_FALSE(view->signInButton()->isEnabled());
    EXPECT_FALSE(view->googleButton()->isEnabled());
    EXPECT_TRUE(view->spinner()->isVisible());
    EXPECT_FALSE(view->cancelGoogleButton()->isVisible());
    saveScreenshot(*view, "profile_busy");
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_TRUE(view->authErrorLabel()->isVisible());
    EXPECT_TRUE(view->authErrorLabel()->text().contains("Invalid login credentials"));
    EXPECT_EQ(view->passwordField()->text(), "wrong");
    saveScreenshot(*view, "profile_error");
}

TEST_F(ProfileViewTest, TheTitleGlowsInTheAccent) {
    auto view = makeView();
    const QList<QGraphicsDropShadowEffect*> glows = view->findChildren<QGraphicsDropShadowEffect*>();
    ASSERT_EQ(glows.size(), 1);
    EXPECT_EQ(glows[0]->blurRadius(), 24);
    EXPECT_EQ(glows[0]->offset(), QPointF(0, 0));
    EXPECT_EQ(glows[0]->color(), withOpacity(currentPalette().accent, 0.4));
}

// The page lies on the look's background in dark looks as in light ones, and its text fields show
// the field glass under them, not a native white box.
TEST_F(ProfileViewTest, ThePageAndItsFieldsTakeTheLook) {
    for (const DashboardThemeStyle style :
         {DashboardThemeStyle::graphite, DashboardThemeStyle::noir, DashboardThemeStyle::mist}) {
        const DashboardThemePalette look = DashboardThemePalette::palette(style);
        SCOPED_TRACE(themeDisplayName(style).toStdString());
        setCurrentPalette(look);
        auto view = makeView();
        // What the page draws over the look's background (its own background left out).
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(look.backgroundTop);
        view->QWidget::render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        saveScreenshot(image, "profile-look-" + themeDisplayName(style).toStdString());
        // The column's left inset, under the title and below the last block.
        for (const QPoint point : {QPoint(6, 60), QPoint(6, view->height() - 6)}) {
            EXPECT_LE(testing::distance(image.pixelColor(point), look.backgroundTop), 2) << point.x() << "," << point.y();
        }
        for (LabeledField* field : std::initializer_list<LabeledField*>{view->accountField(), view->passwordField()}) {
            // Inside the editor past its text, and just right of it on the field's glass.
            const QRect editor(field->editor()->mapTo(view.get(), QPoint(0, 0)), field->editor()->size());
            const QColor inside = image.pixelColor(editor.right() - 3, editor.center().y());
            const QColor glass = image.pixelColor(editor.right() + 4, editor.center().y());
            EXPECT_LE(testing::distance(inside, glass), 4) << field->caption()->text().toStdString();
        }
    }
    setCurrentPalette(DashboardThemePalette::palette(DashboardThemeStyle::mist));
}

TEST_F(ProfileViewTest, ASuccessfulLogInTurnsThePageSignedIn) {
    server.on("POST", "/auth/v1/token").reply(200, "application/json", tokenReply("access-2"));
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-1","email":"a@example.com"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", R"({"id":"user-1","user_metadata":{}})");
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    auto view = makeView();
    type(*view->accountField(), "alice");
    type(*view->passwordField(), "secret");
    view->signInButton()->click();
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_FALSE(view->loginForm()->isVisible());
    EXPECT_TRUE(view->editButton()->isVisible());
    EXPECT_TRUE(view->signOutButton()->isVisible());
    EXPECT_EQ(view->statusLabel()->text(), "Signed in.");
    EXPECT_EQ(view->passwordField()->text(), "");
    EXPECT_EQ(view->accountLine()->text(), "a@example.com");
    saveScreenshot(*view, "profile_signed_in");
}

TEST_F(ProfileViewTest, EditingTheProfileStoresTheNameAndAvatarAndTheSidebarShowsIt) {
    signInLocally();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(QColor(30, 160, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const std::filesystem::path file = dir.path() / "me.png";
    std::ofstream(file, std::ios::binary) << png.toStdString();

    // The page inside the dashboard, so the sidebar's profile item follows the saved avatar.
    DashboardView dashboard(context, DashboardTab::profile);
    dashboard.resize(920, 600);
    dashboard.show();
    QApplication::processEvents();
    auto* view = qobject_cast<ProfileSettingsView*>(dashboard.page());
    ASSERT_NE(view, nullptr);
    view->avatarButton()->click();
    ASSERT_TRUE(view->editingBlock()->isVisible());
    EXPECT_EQ(view->nameField()->text(), "Dana");
    type(*view->nameField(), "Robin");
    view->avatarImportButton()->click();
    auto* picker = view->findChild<QFileDialog*>(QStringLiteral("avatarPicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(view->model().state().isImportingAvatar);
    picker->selectFile(QString::fromStdString(file.string()));
    static_cast<QDialog*>(picker)->accept();  // the Open button
    runUntil([&] { return view->model().state().draftAvatarData.has_value(); });
    saveScreenshot(*view, "profile_editing");
    view->saveButton()->click();
    EXPECT_FALSE(view->editingBlock()->isVisible());
    EXPECT_EQ(settings().userDisplayName, "Robin");
    EXPECT_EQ(settings().userAvatarData, png.toStdString());
    EXPECT_EQ(view->statusLabel()->text(), "Profile updated.");
    EXPECT_EQ(dashboard.sidebar()->profileButton()->firstLine(), "Robin");
    const QImage sidebar = dashboard.sidebar()->profileButton()->grab().toImage();
    const QPointF centre = dashboard.sidebar()->profileButton()->avatarRect().center();
    const QColor sampled = sidebar.pixelColor((centre * sidebar.devicePixelRatio()).toPoint());
    EXPECT_LT(std::abs(sampled.green() - 160), 30);
    EXPECT_LT(std::abs(sampled.red() - 30), 30);
}

TEST_F(ProfileViewTest, TheSwitchCardsAndTheActiveRoleLine) {
    auto view = makeView();
    storage->updateSettings([](AppSettings& s) { s.enableHistory = true; });
    view->historyCard()->control()->click();
    EXPECT_FALSE(settings().enableHistory);
    view->historyCard()->control()->click();
    EXPECT_TRUE(settings().enableHistory);
    const bool learning = settings().enableProfileLearning;
    view->learningCard()->control()->click();
    EXPECT_EQ(settings().enableProfileLearning, !learning);

    struct Case {
        std::optional<std::string> name;  // none: no active role
        QString line;
    };
    for (const Case& c : {Case{std::nullopt, QString()}, Case{"   ", "Active role: Untitled Role"},
                          Case{"  Muse \n", "Active role: Muse"}}) {
        storage->updateSettings([](AppSettings& s) {
            s.cloneRoles.clear();
            s.activeCloneRoleId.reset();
        });
        if (c.name) storage->upsertCloneRole(CloneRole{makeUuid(), *c.name, "p", "s", std::nullopt}, true);
        EXPECT_EQ(view->activeRoleLabel()->isVisible(), c.name.has_value());
        if (c.name) {
            EXPECT_EQ(view->activeRoleLabel()->text(), c.line);
        }
    }
    EXPECT_TRUE(view->roleManagerButton()->isVisible());
    view->roleManagerButton()->click();
    ASSERT_NE(view->roleManagerDialog(), nullptr);
    EXPECT_TRUE(view->roleManagerDialog()->isVisible());
    EXPECT_EQ(view->roleManagerDialog()->windowModality(), Qt::WindowModal);
    EXPECT_NE(view->roleManagerDialog()->findChild<CloneRoleManagerSheet*>(), nullptr);
    view->roleManagerDialog()->reject();
    EXPECT_FALSE(page->state().showCloneRoleManager);
}

TEST_F(ProfileViewTest, GoogleCancelAndTheNotConfiguredNotice) {
    auto view = makeView();
    view->googleButton()->click();
    runUntil([&] { return web->pending(); });
    EXPECT_TRUE(view->cancelGoogleButton()->isVisible());
    QTest::keyClick(view->accountField()->editor(), Qt::Key_Escape);
    runUntil([&] { return !page->state().isAuthBusy; });
    EXPECT_EQ(view->authErrorLabel()->text().toStdString(), std::string(SupabaseError::oauthCanceled().what()));
    EXPECT_FALSE(view->cancelGoogleButton()->isVisible());

    std::shared_ptr<SupabaseService> unconfigured(makeService("", "", "").release());
    DashboardContext offline = context;
    offline.account = unconfigured;
    ProfileSettingsView page2(ProfilePageModel::create({loop, storage, unconfigured}), offline);
    page2.resize(640, 900);
    page2.show();
    QApplication::processEvents();
    EXPECT_TRUE(page2.noticeLabel()->isVisible());
    EXPECT_EQ(page2.noticeLabel()->text().toStdString(), std::string(SupabaseError::notConfigured().what()));
}

TEST_F(ProfileViewTest, TheRegistrationSheetOpensWithTheTypedNameAndClosesOnSuccess) {
    server.on("POST", "/auth/v1/signup")
        .reply(200, "application/json",
               R"({"user":{"id":"user-9","email":"x@y"},"session":)" +
                   tokenReply("access-9", "refresh-9", 3600, {{"id", "user-9"}}) + "}")
        .delay(200ms);
    server.on("GET", "/rest/v1/profiles").reply(200, "application/json", R"([{"id":"user-9","display_name":"Bob"}])");
    server.on("GET", "/auth/v1/user").reply(200, "application/json", "{}");
    server.on("POST", "/rest/v1/profiles").reply(201);
    server.on("PUT", "/auth/v1/user").reply(200, "application/json", "{}");
    auto view = makeView();
    type(*view->accountField(), "bob");
    view->createAccountButton()->click();
    QPointer<QDialog> dialog = view->registrationDialog();
    ASSERT_NE(dialog, nullptr);
    auto* sheet = dialog->findChild<RegistrationSheetView*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->accountField()->text(), "bob");
    EXPECT_EQ(sheet->passwordField()->text(), "");
    QApplication::processEvents();
    saveScreenshot(*dialog, "registration_sheet");

    sheet->createButton()->click();  // no password
    EXPECT_EQ(sheet->messageLabel()->text().toStdString(), uitext::usernameAndPasswordAreRequired());
    type(*sheet->passwordField(), "pw");
    sheet->createButton()->click();
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    EXPECT_TRUE(sheet->spinner()->isVisible());
    runUntil([&] { return dialog.isNull() || !dialog->isVisible(); });
    EXPECT_FALSE(page->state().showingRegistration);
    EXPECT_TRUE(settings().userLoggedIn);
}

TEST_F(ProfileViewTest, SettingsPublishesLeaveAFieldBeingTypedInAlone) {
    auto view = makeView();
    QLineEdit* editor = view->accountField()->editor();
    type(*view->accountField(), "alic");
    editor->setCursorPosition(2);
    storage->updateSettings([](AppSettings& s) { s.userDisplayName = "Someone"; });
    storage->updateSettings([](AppSettings& s) { s.enableHistory = !s.enableHistory; });
    EXPECT_EQ(view->accountField()->editor(), editor);
    EXPECT_EQ(editor->text(), "alic");
    EXPECT_EQ(editor->cursorPosition(), 2);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(view->nameButton()->text(), "Someone");
    EXPECT_EQ(view->historyCard()->isOn(), settings().enableHistory);
}

}  // namespace
}  // namespace corvanta::testing
