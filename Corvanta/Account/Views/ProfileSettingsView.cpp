#include "Account/Views/ProfileSettingsView.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QImageReader>
#include <QPainter>
#include <QShortcut>

#include "Account/Views/GoogleLogoMark.h"
#include "Account/Views/ProfileAvatarView.h"
#include "Account/Views/RegistrationSheetView.h"
#include "Foundation/QtText.h"
#include "Foundation/Text.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PageScaffold.h"
#include "Kit/Views/PillButton.h"
#include "Kit/Views/SettingCards.h"
#include "Kit/Views/SheetDialog.h"
#include "Learning/Views/CloneRoleManagerSheet.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"

namespace corvanta {

namespace {


QLabel* colouredLabel(const QString& text, const QFont& font, PaletteColor color, QWidget* parent) {
    return wrappingColouredLabel(text, font, currentPalette().*color, parent);
}

// A 1 px borderSoft line that stretches.
class HairLine : public QWidget {
public:
    explicit HairLine(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), currentPalette().borderSoft); }
};

PillButton::Look plainText(const QFont& font, PaletteColor color) {
    PillButton::Look look;
    look.font = font;
    look.color = color;
    look.background = false;
    look.paddingX = 0;
    look.paddingY = 0;
    return look;
}

void setTextIfChanged(LabeledField& field, const std::string& text) {
    if (field.text().toStdString() != text) field.setText(qt(text));
}

}  // namespace

// ---- AvatarButton -----------------------------------------------------------------------------

AvatarButton::AvatarButton(std::optional<std::string> avatarData, double size, QWidget* parent)
    : QAbstractButton(parent), avatar_(new ProfileAvatarView(std::move(avatarData), size, this)) {
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(qt(uitext::avatar()));
    makeKeyboardButton(*this);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize AvatarButton::sizeHint() const { return avatar_->sizeHint(); }
void AvatarButton::paintEvent(QPaintEvent*) {}
void AvatarButton::resizeEvent(QResizeEvent*) { avatar_->setGeometry(rect()); }

// ---- ProfileSettingsView ------------------------------------------------------------------------

ProfileSettingsView::ProfileSettingsView(std::shared_ptr<ProfilePageModel> model, DashboardContext context,
                                         QWidget* parent)
    : QWidget(parent), model_(std::move(model)), context_(std::move(context)) {
    setObjectName(QStringLiteral("profilePage"));
    // Its labels and fields take the look's colours when built.
    markBuiltForLook(*this);
    PageScroll* scroll = PageScroll::filling(*this, 20, QMargins(24, 24, 24, 24));
    QWidget* body = scroll->column();
    QVBoxLayout* column = scroll->columnLayout();

    auto* title = colouredLabel(qt(uitext::profile()), dashboardTitleFont(), &DashboardThemePalette::textPrimary, body);
    addAccentGlow(*title, 12);
    column->addWidget(title);
    column->addWidget(colouredLabel(qt(uitext::manageYourAvatar()), dashboardCaptionFont(),
                                    &DashboardThemePalette::textSecondary, body));
    column->addWidget(buildProfileCard(body));

    const bool english = model_->isEnglish();
    (void)english;
    const AppSettings& settings = model_->settings();
    history_ = new SettingCardToggle(settings.enableHistory,
                                     CardTexts{.title = qt(uitext::saveHistory()),
                                               .subtitle = qt(uitext::keepRecentSessionsForPersonalization())},
                                     "clock.arrow.circlepath", QColor::fromRgbF(0.55f, 0.85f, 0.75f), body);
    learning_ = new SettingCardToggle(settings.enableProfileLearning,
                                      CardTexts{.title = qt(uitext::selfLearning()),
                                                .subtitle = qt(uitext::continuouslyLearnsFromVoiceText())},
                                      "brain.head.profile", currentPalette().accent, body);
    column->addWidget(history_);
    column->addWidget(learning_);
    const std::shared_ptr<StorageManager> storage = context_.storage;
    connect(history_, &SettingCardToggle::toggled, this, [storage](bool on) {
        storage->updateSettings([on](AppSettings& s) { s.enableHistory = on; });
        storage->saveSettings();
    });
    connect(learning_, &SettingCardToggle::toggled, this, [storage](bool on) {
        storage->updateSettings([on](AppSettings& s) { s.enableProfileLearning = on; });
        storage->saveSettings();
    });
    column->addWidget(buildRoleSection(body));
    status_ = colouredLabel(QString(), dashboardCaptionFont(), &DashboardThemePalette::textSecondary, body);
    column->addWidget(status_);
    column->addStretch(1);

    // Escape ends a Google sign-in that waits for the browser.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { model_->cancelGoogleSignIn(); });

    state_ = model_->subscribe([this](const ProfilePageState& state) {
        render();
        presentSheets(state);
    });
    settings_ = context_.storage->subscribeSettings([this](const AppSettings&) { render(); });
}

ProfileSettingsView::~ProfileSettingsView() {
    state_.reset();
    settings_.reset();
    delete registration_.data();
    delete roleManager_.data();
}

QWidget* ProfileSettingsView::buildProfileCard(QWidget* parent) {
    const bool english = model_->isEnglish();
    auto* card = new GlassCardBackground(18, false, parent);
    card->setObjectName(QStringLiteral("profileCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column->setSpacing(16);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    avatar_ = new AvatarButton(model_->displayedAvatarData(), kAvatarSize, card);
    top->addWidget(avatar_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new PillButton(QString(), plainText(avenirNextFont(14, QFont::DemiBold), &DashboardThemePalette::textPrimary), card);
    accountLine_ = colouredLabel(QString(), dashboardCaptionFont(), &DashboardThemePalette::textMuted, card);
    names->addWidget(name_, 0, Qt::AlignLeft);
    names->addWidget(accountLine_);
    top->addLayout(names, 1);
    edit_ = primaryPillLabel(qt(uitext::editProfile()), 10, card);
    signOut_ = secondaryPillLabel(qt(uitext::signOut()), 10, card);
    top->addWidget(edit_);
    top->addWidget(signOut_);
    column->addLayout(top);

    loginPrompt_ = colouredLabel(qt(uitext::logInToPersonalize()), dashboardCaptionFont(),
                                 &DashboardThemePalette::textSecondary, card);
    column->addWidget(loginPrompt_);
    column->addWidget(buildLoginForm(card));

    editing_ = new QWidget(card);
    auto* editingColumn = new QVBoxLayout(editing_);
    editingColumn->setContentsMargins(0, 0, 0, 0);
    editingColumn->setSpacing(16);
    nameField_ = new LabeledField(qt(uitext::name()), english ? QStringLiteral("Your name") : QStringLiteral("你的名字"),
                                  QString(), editing_);
    editingColumn->addWidget(nameField_);
    auto* editRow = new QHBoxLayout;
    editRow->setSpacing(12);
    avatarImport_ = iconPillLabel(QStringLiteral("photo"), qt(uitext::avatar()), 6, editing_);
    PillButton::Look saveLook;
    saveLook.font = avenirNextFont(14, QFont::DemiBold);
    saveLook.outlined = true;
    save_ = new PillButton(english ? QStringLiteral("Save") : QStringLiteral("保存"), saveLook, editing_);
    cancel_ = new PillButton(english ? QStringLiteral("Cancel") : QStringLiteral("取消"),
                             plainText(dashboardCaptionFont(), &DashboardThemePalette::textMuted), editing_);
    editRow->addWidget(avatarImport_);
    editRow->addWidget(save_);
    editRow->addWidget(cancel_);
    editRow->addStretch(1);
    editingColumn->addLayout(editRow);
    column->addWidget(editing_);

    connect(avatar_, &QAbstractButton::clicked, this, [this] { model_->beginEditing(); });
    connect(name_, &QAbstractButton::clicked, this, [this] { model_->beginEditing(); });
    connect(edit_, &QAbstractButton::clicked, this, [this] { model_->beginEditing(); });
    connect(signOut_, &QAbstractButton::clicked, this, [this] { model_->signOut(); });
    connect(nameField_, &LabeledField::textEdited, this, [this](const QString& text) { model_->setDraftName(text.toStdString()); });
    connect(avatarImport_, &QAbstractButton::clicked, this, [this] { openAvatarPicker(); });
    connect(save_, &QAbstractButton::clicked, this, [this] { model_->saveProfile(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_->cancelEditing(); });
    return card;
}

QWidget* ProfileSettingsView::buildLoginForm(QWidget* parent) {
    const bool english = model_->isEnglish();
    loginForm_ = new QWidget(parent);
    loginForm_->setObjectName(QStringLiteral("loginForm"));
    auto* column = new QVBoxLayout(loginForm_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    accountField_ = new LabeledField(qt(uitext::username()), QStringLiteral("username"), QString(), loginForm_);
    passwordField_ = new LabeledSecureField(qt(uitext::password()), QStringLiteral("********"), QString(), loginForm_);
    column->addWidget(accountField_);
    column->addWidget(passwordField_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    signIn_ = primaryPillLabel(qt(uitext::signIn()), 12, loginForm_);
    createAccount_ = secondaryPillLabel(qt(uitext::createAccount()), 12, loginForm_);
    spinner_ = new Spinner(16, loginForm_);
    cancelGoogle_ = new PillButton(english ? QStringLiteral("Cancel") : QStringLiteral("取消"),
                                   plainText(dashboardCaptionFont(), &DashboardThemePalette::textMuted), loginForm_);
    buttons->addWidget(signIn_);
    buttons->addWidget(createAccount_);
    buttons->addStretch(1);
    buttons->addWidget(spinner_);
    buttons->addWidget(cancelGoogle_);
    column->addLayout(buttons);

    auto* divider = new QHBoxLayout;
    divider->setSpacing(12);
    divider->addWidget(new HairLine(loginForm_), 1);
    divider->addWidget(colouredLabel(qt(uitext::orSeparator()), dashboardCaptionFont(), &DashboardThemePalette::textMuted,
                                     loginForm_));
    divider->addWidget(new HairLine(loginForm_), 1);
    column->addLayout(divider);

    PillButton::Look googleLook;
    googleLook.font = avenirNextFont(12, QFont::DemiBold);
    googleLook.spacing = 8;
    googleLook.markSize = 14;
    googleLook.mark = [](QPainter& painter, const QRectF& square) { GoogleLogoMark::paintMark(painter, square); };
    googleLook.stretches = true;
    google_ = new PillButton(qt(uitext::continueWithGoogle()), googleLook, loginForm_);
    column->addWidget(google_);
    authError_ = colouredLabel(QString(), dashboardCaptionFont(), &DashboardThemePalette::danger, loginForm_);
    notice_ = colouredLabel(QString(), dashboardCaptionFont(), &DashboardThemePalette::textSecondary, loginForm_);
    column->addWidget(authError_);
    column->addWidget(notice_);

    connect(accountField_, &LabeledField::textEdited, this,
            [this](const QString& text) { model_->setAccountInput(text.toStdString()); });
    connect(passwordField_, &LabeledField::textEdited, this,
            [this](const QString& text) { model_->setPasswordInput(text.toStdString()); });
    connect(signIn_, &QAbstractButton::clicked, this, [this] { model_->submitSignIn(); });
    connect(createAccount_, &QAbstractButton::clicked, this, [this] { model_->setShowingRegistration(true); });
    connect(google_, &QAbstractButton::clicked, this, [this] { model_->startGoogleSignIn(); });
    connect(cancelGoogle_, &QAbstractButton::clicked, this, [this] { model_->cancelGoogleSignIn(); });
    return loginForm_;
}

QWidget* ProfileSettingsView::buildRoleSection(QWidget* parent) {
    const bool english = model_->isEnglish();
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(colouredLabel(qt(uitext::roleManagement()), dashboardTitleFont(), &DashboardThemePalette::textPrimary,
                                    section));
    column->addWidget(colouredLabel(qt(uitext::learnAPersonaProfile()), dashboardCaptionFont(),
                                    &DashboardThemePalette::textSecondary, section));
    activeRole_ = colouredLabel(QString(), dashboardCaptionFont(), &DashboardThemePalette::textSecondary, section);
    column->addWidget(activeRole_);
    PillButton::Look look;
    look.symbol = QStringLiteral("person.2.circle");
    look.font = avenirNextFont(14, QFont::DemiBold);
    look.spacing = 8;
    look.paddingX = 14;
    look.paddingY = 9;
    look.cornerRadius = 12;
    look.outlined = true;
    openRoles_ = new PillButton(english ? QStringLiteral("Open Role Manager") : QStringLiteral("打开角色管理小窗口"), look,
                                section);
    column->addWidget(openRoles_, 0, Qt::AlignLeft);
    connect(openRoles_, &QAbstractButton::clicked, this, [this] { model_->setShowCloneRoleManager(true); });
    return section;
}

void ProfileSettingsView::render() {
    const ProfilePageState& state = model_->state();
    const AppSettings& settings = model_->settings();
    const bool english = model_->isEnglish();
    const bool signedIn = settings.userLoggedIn;

    avatar_->avatar()->setAvatarData(model_->displayedAvatarData());
    name_->setTitle(qt(settings.userDisplayName));
    accountLine_->setText(qt(model_->accountLine()));
    edit_->setVisible(signedIn);
    signOut_->setVisible(signedIn);

    loginPrompt_->setVisible(!signedIn);
    loginForm_->setVisible(!signedIn);
    setTextIfChanged(*accountField_, state.accountInput);
    setTextIfChanged(*passwordField_, state.passwordInput);
    // While a sign-in runs, the focus waits in the password field.
    for (QWidget* button :
         {static_cast<QWidget*>(signIn_), static_cast<QWidget*>(createAccount_), static_cast<QWidget*>(google_)}) {
        setEnabledKeepingFocus(*button, !state.isAuthBusy, *passwordField_->editor());
    }
    spinner_->setVisible(state.isAuthBusy);
    cancelGoogle_->setVisible(model_->isGoogleSignInRunning());
    authError_->setVisible(state.authError.has_value());
    authError_->setText(qt(state.authError.value_or("")));
    const std::optional<std::string> notice = model_->accountNotice();
    notice_->setVisible(notice.has_value());
    notice_->setText(qt(notice.value_or("")));

    editing_->setVisible(state.isEditingProfile);
    setTextIfChanged(*nameField_, state.draftName);

    if (history_->isOn() != settings.enableHistory) history_->setOn(settings.enableHistory);
    if (learning_->isOn() != settings.enableProfileLearning) learning_->setOn(settings.enableProfileLearning);
    if (const std::optional<CloneRole> role = context_.storage->activeCloneRole()) {
        std::string name = text::trimmed(role->name);
        if (name.empty()) name = english ? "Untitled Role" : "未命名角色";
        activeRole_->setText((english ? QStringLiteral("Active role: ") : QStringLiteral("当前启用：")) + qt(name));
        activeRole_->setVisible(true);
    } else {
        activeRole_->setVisible(false);
    }
    status_->setVisible(state.statusMessage.has_value());
    status_->setText(qt(state.statusMessage.value_or("")));
}

void ProfileSettingsView::presentSheets(const ProfilePageState& state) {
    const std::weak_ptr<ProfilePageModel> page = model_;
    if (state.showingRegistration && !registration_) {
        auto sheetModel = RegistrationSheetModel::create({
            .loop = *context_.loop,
            .account = context_.account,
            .initial = RegistrationSheetState::openedFrom(state, model_->isEnglish()),
            .dismiss = [page] {
                if (const auto alive = page.lock()) alive->setShowingRegistration(false);
            },
        });
        auto* sheet = new RegistrationSheetView(std::move(sheetModel));
        registration_ = openSheet(this, sheet, sheet->sizeHint(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        registration_->setObjectName(QStringLiteral("registrationDialog"));
        connect(registration_, &QDialog::finished, this, [this] { model_->setShowingRegistration(false); });
    } else if (!state.showingRegistration && registration_) {
        QDialog* dialog = registration_;
        registration_ = nullptr;
        dialog->close();
    }
    if (state.showCloneRoleManager && !roleManager_) {
        auto* sheet = new CloneRoleManagerSheet(context_);
        roleManager_ = openSheet(this, sheet, CloneRoleManagerSheet::kIdealSize, CloneRoleManagerSheet::kMaximumSize);
        roleManager_->setObjectName(QStringLiteral("roleManagerDialog"));
        QDialog* dialog = roleManager_;
        connect(sheet, &CloneRoleManagerSheet::closeRequested, dialog, &QDialog::reject);
        connect(dialog, &QDialog::finished, this, [this] { model_->setShowCloneRoleManager(false); });
    } else if (!state.showCloneRoleManager && roleManager_) {
        QDialog* dialog = roleManager_;
        roleManager_ = nullptr;
        dialog->close();
    }
}

void ProfileSettingsView::openAvatarPicker() {
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    auto* dialog = new QFileDialog(this, QString(), QString(), QStringLiteral("(%1)").arg(patterns.join(u' ')));
    dialog->setObjectName(QStringLiteral("avatarPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    model_->setImportingAvatar(true);
    const std::weak_ptr<ProfilePageModel> page = model_;
    connect(dialog, &QFileDialog::fileSelected, this, [page](const QString& file) {
        if (const auto alive = page.lock()) {
            alive->handleAvatarImport(std::vector<std::filesystem::path>{std::filesystem::path(file.toStdString())});
        }
    });
    connect(dialog, &QDialog::finished, this, [page] {
        if (const auto alive = page.lock()) alive->setImportingAvatar(false);
    });
    dialog->open();
}

void ProfileSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->prepareOnAppear();
}

}  // namespace corvanta
