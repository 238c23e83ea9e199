#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Account/ProfilePageModel.h"
#include "Dashboard/DashboardContext.h"
#include "Foundation/Published.h"

namespace corvanta {

class GlassCardBackground;
class IconPillButton;
class LabeledField;
class LabeledSecureField;
class PillButton;
class ProfileAvatarView;
class SettingCardToggle;
class Spinner;

// The round avatar as a button.
class AvatarButton : public QAbstractButton {
    Q_OBJECT

public:
    AvatarButton(std::optional<std::string> avatarData, double size, QWidget* parent = nullptr);
    ProfileAvatarView* avatar() const { return avatar_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ProfileAvatarView* avatar_;
};

// The dashboard's profile page: avatar and name (editable while signed in), the log-in form with
// Google sign-in and account creation, sign-out, the history and self-learning switches, the
// active persona and the entry to the role manager, and a status line. It paints the page model and
// the settings in place (a field being typed in is never rewritten) and forwards input.
class ProfileSettingsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kAvatarSize = 54;
    static constexpr int kCardPadding = 16;

    ProfileSettingsView(std::shared_ptr<ProfilePageModel> model, DashboardContext context, QWidget* parent = nullptr);
    ~ProfileSettingsView() override;

    ProfilePageModel& model() const { return *model_; }

    AvatarButton* avatarButton() const { return avatar_; }
    PillButton* nameButton() const { return name_; }
    QLabel* accountLine() const { return accountLine_; }
    PillButton* editButton() const { return edit_; }
    PillButton* signOutButton() const { return signOut_; }
    QWidget* loginForm() const { return loginForm_; }
    LabeledField* accountField() const { return accountField_; }
    LabeledSecureField* passwordField() const { return passwordField_; }
    PillButton* signInButton() const { return signIn_; }
    PillButton* createAccountButton() const { return createAccount_; }
    PillButton* googleButton() const { return google_; }
    PillButton* cancelGoogleButton() const { return cancelGoogle_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* authErrorLabel() const { return authError_; }
    QLabel* noticeLabel() const { return notice_; }
    QWidget* editingBlock() const { return editing_; }
    LabeledField* nameField() const { return nameField_; }
    IconPillButton* avatarImportButton() const { return avatarImport_; }
    PillButton* saveButton() const { return save_; }
    PillButton* cancelButton() const { return cancel_; }
    SettingCardToggle* historyCard() const { return history_; }
    SettingCardToggle* learningCard() const { return learning_; }
    QLabel* activeRoleLabel() const { return activeRole_; }
    PillButton* roleManagerButton() const { return openRoles_; }
    QLabel* statusLabel() const { return status_; }
    QDialog* registrationDialog() const { return registration_; }
    QDialog* roleManagerDialog() const { return roleManager_; }

    // Opens the avatar picker (a non-static dialog, opened with open()).
    void openAvatarPicker();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildProfileCard(QWidget* parent);
    QWidget* buildLoginForm(QWidget* parent);
    QWidget* buildRoleSection(QWidget* parent);
    void render();
    void presentSheets(const ProfilePageState& state);

    std::shared_ptr<ProfilePageModel> model_;
    DashboardContext context_;

    AvatarButton* avatar_ = nullptr;
    PillButton* name_ = nullptr;
    QLabel* accountLine_ = nullptr;
    PillButton* edit_ = nullptr;
    PillButton* signOut_ = nullptr;
    QLabel* loginPrompt_ = nullptr;
    QWidget* loginForm_ = nullptr;
    LabeledField* accountField_ = nullptr;
    LabeledSecureField* passwordField_ = nullptr;
    PillButton* signIn_ = nullptr;
    PillButton* createAccount_ = nullptr;
    PillButton* google_ = nullptr;
    PillButton* cancelGoogle_ = nullptr;
    Spinner* spinner_ = nullptr;
    QLabel* authError_ = nullptr;
    QLabel* notice_ = nullptr;
    QWidget* editing_ = nullptr;
    LabeledField* nameField_ = nullptr;
    IconPillButton* avatarImport_ = nullptr;
    PillButton* save_ = nullptr;
    PillButton* cancel_ = nullptr;
    SettingCardToggle* history_ = nullptr;
    SettingCardToggle* learning_ = nullptr;
    QLabel* activeRole_ = nullptr;
    PillButton* openRoles_ = nullptr;
    QLabel* status_ = nullptr;
    QPointer<QDialog> registration_;
    QPointer<QDialog> roleManager_;
    Subscription state_;
    Subscription settings_;
};

}  // namespace corvanta
