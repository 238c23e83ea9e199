#include <gtest/gtest.h>

#include <QAccessible>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <chrono>

#include "Foundation/WorkerRegistry.h"
#include "Kit/Views/DashboardSwitch.h"
#include "Kit/Views/DrawingHelpers.h"
#include "Kit/Views/GlassSurfaces.h"
#include "Kit/Views/KitControls.h"
#include "Kit/Views/LabeledFields.h"
#include "Kit/Views/SettingCards.h"
#include "Settings/Views/ProviderSettingsPage.h"
#include "SettingsViews/SettingsPagesTestSupport.h"
#include "support/FakeHttpServer.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::saveScreenshot;

double opacityOf(const QWidget& widget) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
    return effect == nullptr ? 1.0 : effect->opacity();
}

class ProviderSettingsPageTest : public testing::SettingsPageTest {
protected:
    std::unique_ptr<ProviderSettingsPage> open() { return shown(new ProviderSettingsPage(context())); }

    // Whether the success-coloured status dot is painted on the button's tile.
    static bool showsDot(ProviderIconButton& button) {
        const QImage image = button.grab().toImage();
        const QPoint centre = button.dotRect().center().toPoint() * image.devicePixelRatio();
        return testing::closeTo(image.pixelColor(centre), currentPalette().success, 24);
    }
};

TEST_F(ProviderSettingsPageTest, OpensOnTheRuleAndDotsOnlyTheProvidersThatAreOn) {
    struct Case {
        bool openAI, gemini, openRouter, ollama;
        Provider selected;
    };
    for (const Case& c : {Case{false, false, false, false, Provider::openai}, Case{true, false, true, false, Provider::openrouter},
                          Case{false, false, false, true, Provider::ollama}}) {
        change([&](AppSettings& s) {
            s.enableOpenAI = c.openAI;
            s.enableGemini = c.gemini;
            s.enableOpenRouter = c.openRouter;
            s.enableOllamaVision = c.ollama;
        });
        auto page = open();
        EXPECT_EQ(page->selection(), c.selected);
        const bool on[] = {c.ollama, c.openAI, c.gemini, c.openRouter};
        for (Provider provider : kAllProviders) {
            ProviderIconButton* button = page->button(provider);
            EXPECT_EQ(button->isSelected(), provider == c.selected);
            EXPECT_EQ(showsDot(*button), on[static_cast<int>(provider)]) << static_cast<int>(provider);
        }
    }
}

// Assistive tools read the picker's providers as radio buttons, the one whose section shows
// checked, after a press, Return, and a switch elsewhere that moves the page (the desktop tests hear
// the change announced over the accessibility bus).
TEST_F(ProviderSettingsPageTest, ThePickerSaysWhichProviderIsChosen) {
    change([](AppSettings& s) {
        s.enableOpenAI = false;
        s.enableGemini = false;
        s.enableOpenRouter = false;
        s.enableOllamaVision = false;
    });
    auto page = open();
    const auto chosen = [&](Provider expected) {
        for (Provider provider : kAllProviders) {
            ProviderIconButton* button = page->button(provider);
            SCOPED_TRACE(button->text().toStdString());
            QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->role(), QAccessible::RadioButton);
            EXPECT_EQ(face->text(QAccessible::Name), button->text());
            EXPECT_TRUE(face->state().checkable);
            EXPECT_EQ(face->state().checked, provider == expected);
            EXPECT_EQ(button->isSelected(), provider == expected);
        }
    };
    chosen(Provider::openai);
    QTest::mouseClick(page->button(Provider::gemini), Qt::LeftButton);
    settle();
    chosen(Provider::gemini);
    page->button(Provider::ollama)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(page->button(Provider::ollama), Qt::Key_Return);
    settle();
    chosen(Provider::ollama);
    // Switching OpenRouter on elsewhere moves the page to it.
    change([](AppSettings& s) { s.enableOpenRouter = true; });
    settle();
    chosen(Provider::openrouter);
}

TEST_F(ProviderSettingsPageTest, TheTitlesGlowInTheAccent) {
    auto page = open();
    const QList<QGraphicsDropShadowEffect*> glows = page->findChildren<QGraphicsDropShadowEffect*>();
    ASSERT_FALSE(glows.isEmpty());
    for (const QGraphicsDropShadowEffect* glow : glows) {
        EXPECT_EQ(glow->blurRadius(), 24);
        EXPECT_EQ(glow->offset(), QPointF(0, 0));
        EXPECT_EQ(glow->color(), withOpacity(currentPalette().accent, 0.4));
    }
}

TEST_F(ProviderSettingsPageTest, EachSectionOffIsDimmedWithoutWarningsOnShowsThem) {
    const std::pair<Provider, const char*> sections[] = {
        {Provider::openai, "openai"}, {Provider::gemini, "gemini"}, {Provider::openrouter, "openrouter"}};
    for (const auto& [provider, name] : sections) {
        SCOPED_TRACE(name);
        change([](AppSettings& s) {
            s.openAITextModel = "";
            s.geminiImageModel = "";
            s.openRouterModel = "";
        });
        auto page = open();
        page->select(provider);  // a tap shows the section; the provider stays off
        auto* section = qobject_cast<ProviderSection*>(page->section());
        ASSERT_NE(section, nullptr);
        EXPECT_FALSE(page->bindings().isEnabled(provider));
        EXPECT_FALSE(section->card()->isEnabled());
        EXPECT_DOUBLE_EQ(opacityOf(*section->card()), 0.6);
        EXPECT_TRUE(section->visibleWarnings().isEmpty());
        EXPECT_TRUE(section->enableToggle()->isEnabled());
        saveScreenshot(*page, std::string("provider-") + name + "-off");

        section->enableToggle()->control()->click();
        settle();
        section = qobject_cast<ProviderSection*>(page->section());
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->provider(), provider);
        EXPECT_TRUE(section->card()->isEnabled());
        EXPECT_DOUBLE_EQ(opacityOf(*section->card()), 1.0);
        EXPECT_FALSE(section->visibleWarnings().isEmpty());
        EXPECT_TRUE(section->visibleWarnings().front().contains(QStringLiteral("API key is required")));
        saveScreenshot(*page, std::string("provider-") + name + "-on-warnings");

        QTest::keyClicks(section->keyField()->editor(), "key-1");
        for (LabeledField* field : section->modelFields()) QTest::keyClicks(field->editor(), "m");
        settle();
        EXPECT_TRUE(section->visibleWarnings().isEmpty());
        saveScreenshot(*page, std::string("provider-") + name + "-on");

        QTest::mouseClick(section->keyPageLink(), Qt::LeftButton);
        ASSERT_FALSE(urlOpener->urls.empty());
        EXPECT_EQ(urlOpener->urls.back().rfind("https://", 0), 0u);
        change([](AppSettings& s) { s.enableOpenAI = s.enableGemini = s.enableOpenRouter = false; });
    }
}

TEST_F(ProviderSettingsPageTest, SwitchingGeminiOnWhileOpenAIIsOnMovesThePage) {
    change([](AppSettings& s) { s.enableOpenAI = true; });
    auto page = open();
    ASSERT_EQ(page->selection(), Provider::openai);
    ASSERT_TRUE(showsDot(*page->button(Provider::openai)));
    QTest::mouseClick(page->button(Provider::gemini), Qt::LeftButton);
    EXPECT_EQ(page->selection(), Provider::gemini);
    auto* section = qobject_cast<ProviderSection*>(page->section());
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(section->enableToggle()->control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection(), Provider::gemini);
    EXPECT_FALSE(settings().enableOpenAI);
    EXPECT_FALSE(sharedGateway->settings()->openAIEnabled);
    EXPECT_FALSE(showsDot(*page->button(Provider::openai)));
    EXPECT_TRUE(showsDot(*page->button(Provider::gemini)));

    // Switched off with nothing else on: back to OpenAI.
    section = qobject_cast<ProviderSection*>(page->section());
    QTest::mouseClick(section->enableToggle()->control(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->selection(), Provider::openai);
}

TEST_F(ProviderSettingsPageTest, TypingAKeyStoresItRawPushesItTrimmedAndKeepsTheCursor) {
    change([](AppSettings& s) { s.enableOpenRouter = true; });
    auto page = open();
    auto* section = qobject_cast<ProviderSection*>(page->section());
    ASSERT_NE(section, nullptr);
    QLineEdit* editor = section->keyField()->editor();
    EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    editor->setFocus();
    QTest::keyClicks(editor, "  sk-or-abc ");
    settle();
    EXPECT_EQ(page->bindings().key(ProviderKey::openRouter), "  sk-or-abc ");
    EXPECT_EQ(sharedGateway->settings()->openRouterApiKey, "sk-or-abc");
    EXPECT_EQ(page->section(), section);  // no rebuild
    EXPECT_EQ(section->keyField()->editor(), editor);
    EXPECT_TRUE(editor->hasFocus() || QApplication::focusWidget() == nullptr);
    EXPECT_EQ(editor->cursorPosition(), 12);
    editor->setCursorPosition(4);
    QTest::keyClick(editor, Qt::Key_X);
    settle();
    EXPECT_EQ(editor->cursorPosition(), 5);
    EXPECT_EQ(page->bindings().key(ProviderKey::openRouter), "  skx-or-abc ");
    EXPECT_TRUE(editor->toolTip().isEmpty());
    EXPECT_EQ(editor->accessibleName().indexOf(QStringLiteral("sk")), -1);
}

class OllamaSectionTest : public ProviderSettingsPageTest {
protected:
    OllamaSectionTest() {
        GatewaySettings base;
        base.endpoints.ollamaCloudTagsURL = server.baseURL() + "/api/tags";
        sharedGateway = std::make_shared<PollinationsService>(base);
        change([](AppSettings& s) { s.enableOllamaVision = true; });
    }
    OllamaSettingsSection* ollama(ProviderSettingsPage& page) {
        return qobject_cast<OllamaSettingsSection*>(page.section());
    }
    void openMenu(OllamaSettingsSection& section) {
        emit section.modelMenu()->aboutToShow();
        QApplication::processEvents();
    }
    bool loaded(OllamaSettingsSection& section) {
        return loop.runUntil([&] { return !section.cloudModels().state().loading; }, 10s);
    }

    testing::FakeHttpServer server;
};

TEST_F(OllamaSectionTest, CloudListLoadsOnFirstOpenRefreshesAndKeepsItOnFailure) {
    server.on("GET", "/api/tags")
        .reply(200, "application/json", R"({"models":[{"name":"llava"},{"name":"gemma3"}]})")
        .delay(150ms)
        .reply(503, "text/plain", "busy");
    auto page = open();
    OllamaSettingsSection* section = ollama(*page);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->showsCloudCard());
    EXPECT_EQ(section->menuItems(), QStringList{QStringLiteral("No models loaded")});
    EXPECT_EQ(section->modelMenuButton()->label(), QStringLiteral("Select model"));
    EXPECT_TRUE(section->visibleWarnings().contains(QStringLiteral("Cloud model is empty. Built-in models will be used.")));
    saveScreenshot(*page, "provider-ollama-cloud-not-loaded");

    openMenu(*section);
    EXPECT_EQ(section->menuItems(), QStringList{QStringLiteral("Loading models...")});
    saveScreenshot(*page, "provider-ollama-cloud-loading");
    ASSERT_TRUE(loaded(*section));
    EXPECT_EQ(section->menuItems(), (QStringList{QStringLiteral("gemma3"), QStringLiteral("llava")}));
    openMenu(*section);
    ASSERT_TRUE(loaded(*section));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));

    section->modelMenu()->actions()[1]->trigger();
    settle();
    EXPECT_EQ(settings().ollamaCloudModel, "llava");
    EXPECT_EQ(sharedGateway->settings()->ollamaCloudModel, "llava");
    EXPECT_EQ(section->modelMenuButton()->label(), QStringLiteral("llava"));
    saveScreenshot(*page, "provider-ollama-cloud-loaded");

    section->refreshButton()->click();
    ASSERT_TRUE(loaded(*section));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(section->visibleWarnings().contains(QStringLiteral("API error (503): busy")));
    EXPECT_EQ(section->menuItems(), (QStringList{QStringLiteral("gemma3"), QStringLiteral("llava")}));
    saveScreenshot(*page, "provider-ollama-cloud-failed");

    // Switched off: the cards dim and the two cloud warnings go; the load error stays.
    section->enableToggle()->control()->click();
    settle();
    page->select(Provider::ollama);
    section = ollama(*page);
    ASSERT_NE(section, nullptr);
    EXPECT_DOUBLE_EQ(opacityOf(*section->providerCard()), 0.6);
    EXPECT_FALSE(section->modeCard()->isEnabled());
    EXPECT_TRUE(section->visibleWarnings().isEmpty());  // a fresh section: no error, no warnings
}

TEST_F(OllamaSectionTest, LocalModeShowsTheLocalCardAndADestroyedSectionEndsClean) {
    server.on("GET", "/api/tags").reply(200, "application/json", R"({"models":["late"]})").delay(300ms);
    auto page = open();
    OllamaSettingsSection* section = ollama(*page);
    ASSERT_NE(section, nullptr);
    openMenu(*section);
    loop.runUntilIdle();  // the load starts on the next loop turn
    ASSERT_TRUE(server.waitForRequests(1, 5s));

    QTest::mouseClick(section->modePicker(), Qt::LeftButton, {}, section->modePicker()->segmentRect(1).center().toPoint());
    settle();
    EXPECT_EQ(settings().ollamaMode, "local");
    EXPECT_EQ(sharedGateway->settings()->ollamaMode, OllamaMode::local);
    EXPECT_FALSE(section->showsCloudCard());
    ASSERT_NE(section->endpointField(), nullptr);
    QTest::keyClicks(section->localKeyField()->editor(), " lk ");
    settle();
    EXPECT_EQ(sharedGateway->settings()->ollamaLocalApiKey, "lk");
    saveScreenshot(*page, "provider-ollama-local");

    // Leaving Ollama while the load runs: the section goes, its late result reaches nobody.
    page->select(Provider::openai);
    settle();
    // Nothing shows once the load has ended and its late result has reached the loop.
    EXPECT_TRUE(WorkerRegistry::shared().waitForAll(30s).empty());
    settle();
    EXPECT_EQ(page->selection(), Provider::openai);
}

}  // namespace
}  // namespace corvanta
