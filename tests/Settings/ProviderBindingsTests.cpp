#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "Foundation/Log.h"
#include "Foundation/ManualMainLoop.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Providers/PollinationsService.h"
#include "Settings/ProviderBindings.h"
#include "Storage/StorageManager.h"
#include "support/TempDir.h"

namespace corvanta {
namespace {

using testing::TempDir;
using SettingsSwitch = bool AppSettings::*;
using GatewaySwitch = bool GatewaySettings::*;

class ProviderBindingsTest : public ::testing::Test {
protected:
    const AppSettings& settings() const { return storage->settings(); }
    std::shared_ptr<const GatewaySettings> g() const { return gateway.settings(); }
    void change(const std::function<void(AppSettings&)>& edit) { storage->updateSettings(edit); }

    // The defaults file once the pending saves have run.
    std::string savedFile() {
        loop.advance(std::chrono::seconds(1));
        storage->flushSettings();
        return TempDir::read(storage->paths().defaultsFile());
    }

    TempDir folder;
    ManualMainLoop loop;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(StorageManager::Dependencies{
        StoragePaths::underBases(folder.path() / "config", folder.path() / "data"), loop, secrets, nullptr});
    PollinationsService gateway;
    ProviderBindings bindings{*storage, gateway};
};

TEST_F(ProviderBindingsTest, SelectionRule) {
    struct Case {
        bool ollama, openai, gemini, openrouter;
        Provider selected;
    };
    const Case cases[] = {
        {false, false, false, false, Provider::openai}, {true, false, false, false, Provider::ollama},
        {false, false, true, false, Provider::gemini},  {true, false, true, false, Provider::gemini},
        {false, true, true, false, Provider::openai},   {false, true, false, true, Provider::openrouter},
        {true, true, true, true, Provider::openrouter},
    };
    for (const Case& c : cases) {
        change([&](AppSettings& s) {
            s.enableOllamaVision = c.ollama;
            s.enableOpenAI = c.openai;
            s.enableGemini = c.gemini;
            s.enableOpenRouter = c.openrouter;
        });
        EXPECT_EQ(selectedProvider(settings()), c.selected);
    }
}

TEST_F(ProviderBindingsTest, EnablingOneSwitchesEveryOtherOffInSettingsAndGateway) {
    struct Other {
        SettingsSwitch setting;
        GatewaySwitch gateway;
    };
    const Other others[] = {
        {&AppSettings::enableOpenRouter, &GatewaySettings::openRouterEnabled},
        {&AppSettings::enableOpenAI, &GatewaySettings::openAIEnabled},
        {&AppSettings::enableGemini, &GatewaySettings::geminiEnabled},
        {&AppSettings::enableOllamaVision, &GatewaySettings::ollamaEnabled},
        {&AppSettings::enableNvidiaLocal, &GatewaySettings::nvidiaEnabled},
        {&AppSettings::enableCustomPollinations, &GatewaySettings::pollinationsCustomEnabled},
    };
    for (Provider provider : kAllProviders) {
        for (const Other& other : others) {
            for (bool otherOn : {false, true}) {
                SCOPED_TRACE(::testing::Message() << static_cast<int>(provider) << " other "
                                                  << (&other - others) << (otherOn ? " on" : " off"));
                change([](AppSettings& s) {
                    s.enableOpenRouter = s.enableOpenAI = s.enableGemini = s.enableOllamaVision = false;
                    s.enableNvidiaLocal = s.enableCustomPollinations = false;
                });
                gateway.update([](GatewaySettings& gs) {
                    gs.openRouterEnabled = gs.openAIEnabled = gs.geminiEnabled = gs.ollamaEnabled = false;
                    gs.nvidiaEnabled = gs.pollinationsCustomEnabled = false;
                    gs.nvidiaApiKey = "nv-key";
                });
                change([&](AppSettings& s) { s.*other.setting = otherOn; });
                // A gateway mirror that disagrees shows whether an already-off switch is touched.
                gateway.update([&](GatewaySettings& gs) { gs.*other.gateway = true; });

                int publishes = 0;
                Subscription counting = storage->subscribeChanges([&] { ++publishes; });
                bindings.setEnabled(provider, true);
                EXPECT_EQ(publishes, 1);
                EXPECT_TRUE(bindings.isEnabled(provider));
                EXPECT_EQ(selectedProvider(settings()), provider);

                const bool ownSwitch = (provider == Provider::openrouter && other.setting == &AppSettings::enableOpenRouter) ||
                                       (provider == Provider::openai && other.setting == &AppSettings::enableOpenAI) ||
                                       (provider == Provider::gemini && other.setting == &AppSettings::enableGemini) ||
                                       (provider == Provider::ollama && other.setting == &AppSettings::enableOllamaVision);
                if (ownSwitch) {
                    EXPECT_TRUE(settings().*other.setting);
                    EXPECT_TRUE(g().get()->*other.gateway);
                    continue;
                }
                EXPECT_FALSE(settings().*other.setting);
                // Cleared only when it was on; an off switch's mirror is left as it was.
                EXPECT_EQ(g().get()->*other.gateway, !otherOn);
                const bool nvidia = other.setting == &AppSettings::enableNvidiaLocal;
                EXPECT_EQ(g()->nvidiaApiKey.has_value(), !(nvidia && otherOn));
            }
        }
    }
}

TEST_F(ProviderBindingsTest, EnablingLoadsKeyAndModelsTrimmedDisablingKeepsThem) {
    bindings.setKey(ProviderKey::openAI, "  sk-typed \n");
    EXPECT_EQ(g()->openAIApiKey, std::nullopt);  // off: only stored
    bindings.setModel(ProviderModel::openAIText, " gpt-x ");
    bindings.setModel(ProviderModel::openAIImage, "   ");
    EXPECT_EQ(g()->openAITextModel, "gpt-x");  // models push whether on or off
    EXPECT_EQ(g()->openAIImageModel, std::nullopt);

    bindings.setEnabled(Provider::openai, true);
    EXPECT_TRUE(g()->openAIEnabled);
    EXPECT_EQ(g()->openAIApiKey, "sk-typed");
    EXPECT_EQ(bindings.key(ProviderKey::openAI), "  sk-typed \n");

    bindings.setKey(ProviderKey::openAI, "");
    EXPECT_EQ(g()->openAIApiKey, std::nullopt);
    EXPECT_EQ(bindings.key(ProviderKey::openAI), "");
    bindings.setKey(ProviderKey::openAI, "sk-2");
    bindings.setEnabled(Provider::openai, false);
    EXPECT_FALSE(settings().enableOpenAI);
    EXPECT_FALSE(g()->openAIEnabled);
    EXPECT_EQ(g()->openAIApiKey, "sk-2");
    EXPECT_EQ(g()->openAITextModel, "gpt-x");

    // Ollama keys always push; the switch loads nothing.
    bindings.setKey(ProviderKey::ollamaCloud, " oc ");
    bindings.setKey(ProviderKey::ollamaLocal, "ol");
    EXPECT_EQ(g()->ollamaCloudApiKey, "oc");
    EXPECT_EQ(g()->ollamaLocalApiKey, "ol");
    bindings.setModel(ProviderModel::ollamaLocalEndpoint, " http://127.0.0.1:1/api/chat ");
    EXPECT_EQ(settings().ollamaLocalEndpoint, " http://127.0.0.1:1/api/chat ");
    EXPECT_EQ(g()->ollamaLocalEndpoint, "http://127.0.0.1:1/api/chat");

    struct KeyCase {
        ProviderKey key;
        Provider owner;
        std::optional<std::string> GatewaySettings::*field;
    };
    for (const KeyCase& c : {KeyCase{ProviderKey::gemini, Provider::gemini, &GatewaySettings::geminiApiKey},
                             KeyCase{ProviderKey::openRouter, Provider::openrouter, &GatewaySettings::openRouterApiKey}}) {
        bindings.setKey(c.key, " k ");
        EXPECT_EQ(g().get()->*c.field, std::nullopt);
        bindings.setEnabled(c.owner, true);
        EXPECT_EQ(g().get()->*c.field, "k");
        bindings.setKey(c.key, " k2");
        EXPECT_EQ(g().get()->*c.field, "k2");
    }
}

TEST_F(ProviderBindingsTest, OllamaModeIsExactAndPushedThroughTheGateway) {
    for (const char* raw : {"Local", " local", "", "cloud"}) {
        change([&](AppSettings& s) { s.ollamaMode = raw; });
        EXPECT_EQ(bindings.ollamaMode(), OllamaMode::cloud) << raw;
    }
    bindings.setOllamaMode(OllamaMode::local);
    EXPECT_EQ(settings().ollamaMode, "local");
    EXPECT_EQ(bindings.ollamaMode(), OllamaMode::local);
    EXPECT_EQ(g()->ollamaMode, OllamaMode::local);
}

TEST_F(ProviderBindingsTest, KeysStayOutOfTheDefaultsFileAndTheLog) {
    ScopedLogCapture log;
    bindings.setKey(ProviderKey::openAI, "sk-secret-openai");
    bindings.setKey(ProviderKey::ollamaCloud, "oc-secret-cloud");
    bindings.setModel(ProviderModel::openRouter, "some/model");
    const std::string file = savedFile();
    EXPECT_EQ(file.find("sk-secret-openai"), std::string::npos);
    EXPECT_EQ(file.find("oc-secret-cloud"), std::string::npos);
    EXPECT_NE(file.find("some/model"), std::string::npos);
    EXPECT_EQ(secrets->stored("ostaveil.openAIApiKey"), "sk-secret-openai");
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace corvanta
