#include "Account/Views/RegistrationSheetView.h"

#include <QBoxLayout>

#include "Foundation/QtText.h"
#include "Kit/DashboardTheme.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitAccessibility.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/KitPainting.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/PillButton.h"
#include "Localization/UIText.h"

namespace corvanta {

RegistrationSheetView::RegistrationSheetView(std::shared_ptr<RegistrationSheetModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setObjectName(QStringLiteral("registrationSheet"));
    const bool english = model_->state().isEnglish;
    const DashboardThemePalette& palette = currentPalette();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->addWidget(wrappingColouredLabel(qt(uitext::createAccount()), dashboardTitleFont(), palette.textPrimary, content));
    header->addStretch(1);
    close_ = closeButtonIcon(18, content);
    header->addWidget(close_);
    column->addLayout(header);
    column->addWidget(wrappingColouredLabel(english ? QStringLiteral("Create a new account to sync your profile.")
                                            : QStringLiteral("创建账号以同步个人资料。"),
                                    dashboardCaptionFont(), palette.textSecondary, content));
    account_ = new LabeledField(qt(uitext::username()), QStringLiteral("username"), QString(), content);
    password_ = new LabeledSecureField(qt(uitext::password()), QStringLiteral("********"), QString(), content);
    column->addWidget(account_);
    column->addWidget(password_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    PillButton::Look createLook;
    createLook.font = withWeight(dashboardCaptionFont(), QFont::DemiBold);
    createLook.paddingY = 6;
    create_ = new PillButton(qt(uitext::createAccount()), createLook, content);
    PillButton::Look cancelLook;
    cancelLook.font = dashboardCaptionFont();
    cancelLook.color = &DashboardThemePalette::textMuted;
    cancelLook.background = false;
    cancelLook.paddingX = 0;
    cancelLook.paddingY = 0;
    cancel_ = new PillButton(english ? QStringLiteral("Cancel") : QStringLiteral("取消"), cancelLook, content);
    spinner_ = new Spinner(16, content);
    buttons->addWidget(create_);
    buttons->addWidget(cancel_);
    buttons->addWidget(spinner_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    message_ = wrappingColouredLabel(QString(), dashboardCaptionFont(), palette.textSecondary, content);
    column->addWidget(message_);

    auto* panel = new GlassPanel(18, content, this);
    panel->setFixedWidth(kPanelWidth + panel->contentsMargins().left() + panel->contentsMargins().right());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->addWidget(panel);

    connect(account_, &LabeledField::textEdited, this, [this](const QString& text) { model_->setAccountInput(text.toStdString()); });
    connect(password_, &LabeledField::textEdited, this,
            [this](const QString& text) { model_->setPasswordInput(text.toStdString()); });
    connect(create_, &QAbstractButton::clicked, this, [this] { model_->createAccount(); });
    connect(cancel_, &QAbstractButton::clicked, this, [this] { model_->close(); });
    connect(close_, &QAbstractButton::clicked, this, [this] { model_->close(); });
    subscription_ = model_->subscribe([this](const RegistrationSheetState& state) { render(state); });
}

void RegistrationSheetView::render(const RegistrationSheetState& state) {
    if (account_->text().toStdString() != state.accountInput) account_->setText(qt(state.accountInput));
    if (password_->text().toStdString() != state.passwordInput) password_->setText(qt(state.passwordInput));
    // While the account is made, the focus waits in the password field.
    setEnabledKeepingFocus(*create_, !state.isBusy, *password_->editor());
    spinner_->setVisible(state.isBusy);
    const DashboardThemePalette& palette = currentPalette();
    QPalette colours = message_->palette();
    if (state.authError) {
        colours.setColor(QPalette::WindowText, palette.danger);
        message_->setText(qt(*state.authError));
    } else if (state.statusMessage) {
        colours.setColor(QPalette::WindowText, palette.textSecondary);
        message_->setText(qt(*state.statusMessage));
    }
    message_->setPalette(colours);
    message_->setVisible(state.authError || state.statusMessage);
}

}  // namespace corvanta
