#include <gtest/gtest.h>

#include "Storage/Personas.h"
#include "SettingsTestSupport.h"

namespace corvanta {
namespace {

using testing::referenceDate;

constexpr const char* kA = "AAAAAAAA-0000-4000-8000-000000000001";
constexpr const char* kB = "AAAAAAAA-0000-4000-8000-000000000002";
constexpr const char* kC = "AAAAAAAA-0000-4000-8000-000000000003";

CloneRole role(const char* id, const char* name, double date) {
    return CloneRole{id, name, std::string("prompt of ") + name, std::string("style of ") + name, referenceDate(date)};
}

// Three roles, none active, mirror empty, English interface.
class PersonaTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.followSystemLanguage = false;
        settings.appLanguage = "en";
        settings.cloneRoles = {role(kA, "A", 10), role(kB, "B", 20), role(kC, "C", 30)};
    }

    // The invariant every operation keeps: the mirror equals the active role, or is empty.
    void expectMirrorMatchesActiveRole() const {
        const std::optional<CloneRole> active = activeCloneRole(settings);
        EXPECT_EQ(settings.cloneSystemPrompt, active ? active->systemPrompt : "");
        EXPECT_EQ(settings.cloneLanguageStyle, active ? active->languageStyle : "");
        EXPECT_EQ(settings.cloneLanguageStyleUpdatedAt, active ? active->updatedAt : std::nullopt);
    }

    AppSettings settings;
};

TEST_F(PersonaTest, ActivateMirrorsTheRoleOrEmptiesForAnUnknownId) {
    activateCloneRole(settings, kB);
    EXPECT_EQ(settings.activeCloneRoleId, kB);
    EXPECT_EQ(settings.cloneSystemPrompt, "prompt of B");
    expectMirrorMatchesActiveRole();

    activateCloneRole(settings, "AAAAAAAA-0000-4000-8000-0000000000FF");
    EXPECT_FALSE(activeCloneRole(settings));
    EXPECT_EQ(settings.cloneSystemPrompt, "");
    expectMirrorMatchesActiveRole();

    activateCloneRole(settings, std::nullopt);
    EXPECT_FALSE(settings.activeCloneRoleId);
    expectMirrorMatchesActiveRole();
}

TEST_F(PersonaTest, DeletingTheActiveRoleActivatesTheFirstRemaining) {
    activateCloneRole(settings, kB);
    deleteCloneRole(settings, kB);
    EXPECT_EQ(settings.cloneRoles.size(), 2u);
    EXPECT_EQ(settings.activeCloneRoleId, kA);
    expectMirrorMatchesActiveRole();

    deleteCloneRole(settings, kC);  // not the active one: A stays active
    EXPECT_EQ(settings.activeCloneRoleId, kA);
    expectMirrorMatchesActiveRole();

    deleteCloneRole(settings, kA);  // the last role: no role is active, the mirror is emptied
    EXPECT_TRUE(settings.cloneRoles.empty());
    EXPECT_FALSE(settings.activeCloneRoleId);
    EXPECT_EQ(settings.cloneSystemPrompt, "");
    EXPECT_FALSE(settings.cloneLanguageStyleUpdatedAt);
}

TEST_F(PersonaTest, DeleteRemovesEveryRoleWithTheId) {
    settings.cloneRoles.push_back(role(kA, "A again", 40));
    deleteCloneRole(settings, kA);
    ASSERT_EQ(settings.cloneRoles.size(), 2u);
    EXPECT_EQ(settings.cloneRoles[0].id, kB);
}

TEST_F(PersonaTest, UpsertReplacesInPlaceOrAppendsAndMayActivate) {
    CloneRole changed = role(kB, "B2", 50);
    upsertCloneRole(settings, changed, false);
    EXPECT_EQ(settings.cloneRoles[1], changed);
    EXPECT_FALSE(settings.activeCloneRoleId);

    const CloneRole added = role("AAAAAAAA-0000-4000-8000-000000000004", "D", 60);
    upsertCloneRole(settings, added, true);
    EXPECT_EQ(settings.cloneRoles.back(), added);
    EXPECT_EQ(settings.activeCloneRoleId, added.id);
    expectMirrorMatchesActiveRole();
}

TEST_F(PersonaTest, UpsertWithoutActivatingStillMirrorsTheActiveRole) {
    activateCloneRole(settings, kA);
    upsertCloneRole(settings, role(kA, "A2", 80), false);
    EXPECT_EQ(settings.activeCloneRoleId, kA);
    EXPECT_EQ(settings.cloneSystemPrompt, "prompt of A2");
    expectMirrorMatchesActiveRole();
}

TEST_F(PersonaTest, UpdateMirrorsOnlyTheActiveRoleAndIgnoresUnknownIds) {
    activateCloneRole(settings, kA);
    updateCloneRole(settings, role(kC, "C2", 70));
    EXPECT_EQ(settings.cloneRoles[2].name, "C2");
    EXPECT_EQ(settings.cloneSystemPrompt, "prompt of A");

    CloneRole cleared = settings.cloneRoles[0];
    cleared.systemPrompt.clear();
    cleared.languageStyle.clear();
    cleared.updatedAt.reset();
    updateCloneRole(settings, cleared);
    expectMirrorMatchesActiveRole();
    EXPECT_EQ(settings.cloneSystemPrompt, "");

    const auto before = settings.cloneRoles;
    updateCloneRole(settings, role("AAAAAAAA-0000-4000-8000-0000000000EE", "ghost", 1));
    EXPECT_EQ(settings.cloneRoles, before);
}

TEST_F(PersonaTest, EnsurePrimaryRoleAdoptsAnOlderSinglePersona) {
    settings.cloneRoles.clear();
    settings.cloneSystemPrompt = "Be terse.";
    settings.cloneLanguageStyle = "";
    settings.cloneLanguageStyleUpdatedAt = std::nullopt;

    const TimePoint now = referenceDate(999);
    EXPECT_TRUE(ensurePrimaryCloneRole(settings, now));
    ASSERT_EQ(settings.cloneRoles.size(), 1u);
    const CloneRole& primary = settings.cloneRoles[0];
    EXPECT_EQ(primary.name, "Primary Role");
    EXPECT_EQ(primary.systemPrompt, "Be terse.");
    EXPECT_EQ(primary.updatedAt, now);
    EXPECT_EQ(settings.activeCloneRoleId, primary.id);
    expectMirrorMatchesActiveRole();

    // A second call finds a role and does nothing.
    const AppSettings after = settings;
    EXPECT_FALSE(ensurePrimaryCloneRole(settings, referenceDate(2000)));
    EXPECT_EQ(settings, after);
}

TEST_F(PersonaTest, EnsurePrimaryRoleKeepsTheStoredDateAndNamesItInChinese) {
    settings.cloneRoles.clear();
    settings.appLanguage = "zh";
    settings.cloneLanguageStyle = "简洁";
    settings.cloneLanguageStyleUpdatedAt = referenceDate(500);
    EXPECT_TRUE(ensurePrimaryCloneRole(settings, referenceDate(999)));
    EXPECT_EQ(settings.cloneRoles[0].name, "默认角色");
    EXPECT_EQ(settings.cloneRoles[0].updatedAt, referenceDate(500));
}

TEST_F(PersonaTest, EnsurePrimaryRoleIgnoresBlankMirrorTexts) {
    settings.cloneRoles.clear();
    settings.cloneSystemPrompt = " \n";
    settings.cloneLanguageStyle = "\t";
    const AppSettings before = settings;
    EXPECT_FALSE(ensurePrimaryCloneRole(settings, referenceDate(1)));
    EXPECT_EQ(settings, before);
}

TEST_F(PersonaTest, UpdateActiveRoleCreatesAPrimaryRoleWhenNoneIsActive) {
    updateActiveCloneRole(settings, "learned prompt", "", referenceDate(300));
    ASSERT_EQ(settings.cloneRoles.size(), 4u);
    const CloneRole& created = settings.cloneRoles.back();
    EXPECT_EQ(created.name, "Primary Role");
    EXPECT_EQ(created.systemPrompt, "learned prompt");
    EXPECT_EQ(created.languageStyle, "");
    EXPECT_EQ(settings.activeCloneRoleId, created.id);
    expectMirrorMatchesActiveRole();
}

TEST_F(PersonaTest, UpdateActiveRoleKeepsTextsThatAreNotGiven) {
    activateCloneRole(settings, kC);
    updateActiveCloneRole(settings, std::nullopt, "new style", referenceDate(400));
    EXPECT_EQ(settings.cloneRoles[2].systemPrompt, "prompt of C");
    EXPECT_EQ(settings.cloneRoles[2].languageStyle, "new style");
    EXPECT_EQ(settings.cloneRoles[2].updatedAt, referenceDate(400));
    EXPECT_EQ(settings.cloneRoles.size(), 3u);
    expectMirrorMatchesActiveRole();
}

}  // namespace
}  // namespace corvanta
