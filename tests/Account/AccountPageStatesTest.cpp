#include <gtest/gtest.h>

#include "Account/AccountPageStates.h"

namespace corvanta {
namespace {

TEST(AccountPageStates, ProfileStartsEmptyAndTheSheetTakesTheTypedAccount) {
    const ProfilePageState fresh;
    EXPECT_FALSE(fresh.isEditingProfile || fresh.isImportingAvatar || fresh.isAuthBusy || fresh.showingRegistration ||
                 fresh.showCloneRoleManager);
    EXPECT_TRUE(fresh.draftName.empty() && fresh.accountInput.empty() && fresh.passwordInput.empty());
    EXPECT_FALSE(fresh.draftAvatarData || fresh.statusMessage || fresh.authError);

    ProfilePageState typed;
    typed.accountInput = "ada";
    typed.passwordInput = "secret";
    const RegistrationSheetState sheet = RegistrationSheetState::openedFrom(typed, false);
    EXPECT_EQ(sheet.accountInput, "ada");
    EXPECT_TRUE(sheet.passwordInput.empty());  // the page's password is not carried over
    EXPECT_FALSE(sheet.isEnglish);
    EXPECT_FALSE(sheet.isBusy || sheet.statusMessage || sheet.authError);
}

}  // namespace
}  // namespace corvanta
