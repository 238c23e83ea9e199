#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Foundation/ManualMainLoop.h"
#include "Foundation/WorkerRegistry.h"
#include "Providers/PollinationsService.h"
#include "Settings/OllamaCloudModels.h"
#include "support/FakeHttpServer.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::FakeHttpServer;

class OllamaCloudModelsTest : public ::testing::Test {
protected:
    std::shared_ptr<PollinationsService> makeGateway() {
        GatewaySettings base;
        base.endpoints.ollamaCloudTagsURL = server.baseURL() + "/api/tags";
        auto gateway = std::make_shared<PollinationsService>(base);
        gateway->update([](GatewaySettings& g) { g.ollamaCloudApiKey = "oc-key"; });
        return gateway;
    }
    bool settle(OllamaCloudModels& models) {
        return loop.runUntil([&] { return !models.state().loading; }, 10s);
    }

    FakeHttpServer server;
    ManualMainLoop loop;
    std::shared_ptr<PollinationsService> gateway = makeGateway();
};

TEST_F(OllamaCloudModelsTest, FirstOpenLoadsOnceRefreshLoadsAgainWithoutAKey) {
    server.on("GET", "/api/tags")
        .reply(200, "application/json", R"({"models":[{"name":" b "},{"name":"a"},{"name":"a"}]})")
        .reply(200, "application/json", R"({"models":[{"name":"c"}]})");
    OllamaCloudModels models(loop, gateway);
    int changes = 0;
    int listChanges = 0;
    models.onChanged = [&](bool listChanged) {
        ++changes;
        listChanges += listChanged ? 1 : 0;
    };

    EXPECT_TRUE(models.load(false));
    EXPECT_TRUE(models.state().loading);
    EXPECT_FALSE(models.load(false));  // one at a time
    EXPECT_FALSE(models.load(true));
    ASSERT_TRUE(settle(models));
    EXPECT_EQ(models.state().models, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(models.load(false));  // later opens reuse the list
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(server.requests()[0].hasHeader("Authorization"));

    EXPECT_TRUE(models.load(true));
    ASSERT_TRUE(settle(models));
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(models.state().models, (std::vector<std::string>{"c"}));
    EXPECT_EQ(listChanges, 2);
    EXPECT_EQ(changes, 4);
}

TEST_F(OllamaCloudModelsTest, AFailedRefreshKeepsTheListAndShowsTheDescription) {
    server.on("GET", "/api/tags")
        .reply(200, "application/json", R"({"models":["m1"]})")
        .reply(500, "text/plain", "down")
        .reply(200, "application/json", R"({"models":[]})");
    OllamaCloudModels models(loop, gateway);
    models.load(false);
    ASSERT_TRUE(settle(models));
    models.load(true);
    ASSERT_TRUE(settle(models));
    EXPECT_EQ(models.state().models, (std::vector<std::string>{"m1"}));
    EXPECT_EQ(models.state().error, "API error (500): down");

    models.load(true);
    EXPECT_EQ(models.state().error, std::nullopt);  // cleared when the load starts
    ASSERT_TRUE(settle(models));
    EXPECT_EQ(models.state().error, "Parse error: No Ollama models found");
    EXPECT_EQ(models.state().models, (std::vector<std::string>{"m1"}));
}

TEST_F(OllamaCloudModelsTest, DestroyedMidLoadStopsAndDropsTheResult) {
    server.on("GET", "/api/tags").reply(200, "application/json", R"({"models":["late"]})").delay(300ms);
    auto models = std::make_unique<OllamaCloudModels>(loop, gateway);
    int changes = 0;
    models->onChanged = [&](bool) { ++changes; };
    models->load(false);
    loop.runUntilIdle();
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    models.reset();
    // Whatever the worker hands back once it has ended reaches nobody.
    EXPECT_TRUE(WorkerRegistry::shared().waitForAll(30s).empty());
    loop.runUntilIdle();
    EXPECT_EQ(changes, 1);
    gateway.reset();  // the worker may still hold its own reference
}

}  // namespace
}  // namespace corvanta
