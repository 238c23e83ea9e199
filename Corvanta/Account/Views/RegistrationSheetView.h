#pragma once

#include <QLabel>
#include <QWidget>

#include <memory>

#include "Account/ProfilePageModel.h"
#include "Foundation/Published.h"

namespace corvanta {

class LabeledField;
class LabeledSecureField;
class PillButton;
class Spinner;
class SymbolButton;

// The sheet that creates an account from a username and a password: 360 wide on a glass panel,
// with create and cancel buttons, a spinner while the sign-up runs and one message line.
class RegistrationSheetView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 360;

    explicit RegistrationSheetView(std::shared_ptr<RegistrationSheetModel> model, QWidget* parent = nullptr);

    RegistrationSheetModel& model() const { return *model_; }
    LabeledField* accountField() const { return account_; }
    LabeledSecureField* passwordField() const { return password_; }
    PillButton* createButton() const { return create_; }
    PillButton* cancelButton() const { return cancel_; }
    SymbolButton* closeButton() const { return close_; }
    Spinner* spinner() const { return spinner_; }
    QLabel* messageLabel() const { return message_; }

private:
    void render(const RegistrationSheetState& state);

    std::shared_ptr<RegistrationSheetModel> model_;
    LabeledField* account_;
    LabeledSecureField* password_;
    PillButton* create_;
    PillButton* cancel_;
    SymbolButton* close_;
    Spinner* spinner_;
    QLabel* message_;
    Subscription subscription_;
};

}  // namespace corvanta
