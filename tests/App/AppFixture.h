#pragma once

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

#include "App/AppState.h"
#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeFrontmostApplication.h"
#include "Platform/Fake/FakeGlobalInputSource.h"
#include "Platform/Fake/FakeInputMethod.h"
#include "Platform/Fake/FakeKeyboardState.h"
#include "Platform/Fake/FakeKeySynthesizer.h"
#include "Platform/Fake/FakeNotesScripting.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/FakeScreenCapture.h"
#include "Platform/Fake/FakeScreenProvider.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Fake/FakeUrlOpener.h"

namespace corvanta::testing {

// The process's one QApplication, on the offscreen platform.
inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "corvanta_app_tests";
    static char* argv[] = {name, nullptr};
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
    return app;
}

// Platform services made of fakes; the global input source and the speech engine are the
// caller's, so a test can drive them.
inline PlatformServices fakePlatform(MainLoop& loop, StoragePaths paths, std::shared_ptr<FakeGlobalInputSource> input,
                                     std::shared_ptr<FakeSpeechEngine> speech) {
    PlatformServices platform(loop, std::move(paths));
    platform.accessibility = std::make_shared<FakeAccessibility>();
    platform.keys = std::make_shared<FakeKeySynthesizer>(loop);
    platform.pasteboard = std::make_shared<FakePasteboard>();
    platform.frontmost = std::make_shared<FakeFrontmostApplication>();
    platform.screens = std::make_shared<FakeScreenCapture>();
    platform.speech = std::move(speech);
    platform.inputMethod = std::make_shared<FakeInputMethod>();
    platform.globalInput = std::move(input);
    platform.keyboardState = std::make_shared<FakeKeyboardState>(FakeKeyboardState::usLayout());
    platform.urlOpener = std::make_shared<FakeUrlOpener>();
    platform.notesScripting = std::make_shared<FakeNotesScripting>();
    platform.screenProvider = std::make_shared<FakeScreenProvider>(QRectF(0, 0, 1512, 982));
    return platform;
}

// Sends the gateway's default, NVIDIA, GLM and OpenAI chat requests to a local server at `base`,
// under the paths "/pollinations", "/nvidia", "/glm" and "/openai".
inline void pointGatewayAt(PlatformServices& platform, const std::string& base) {
    platform.gatewayBase.endpoints.defaultServiceBaseURL = base + "/pollinations";
    platform.gatewayBase.endpoints.nvidiaChatCompletionsURL = base + "/nvidia/v1/chat/completions";
    platform.gatewayBase.endpoints.glmBaseURL = base + "/glm/api/paas/v4";
    platform.gatewayBase.endpoints.openAIChatCompletionsURL = base + "/openai/v1/chat/completions";
    platform.gatewayBase.builtInNvidiaApiKey = "nvidia-built-in";
}

}  // namespace corvanta::testing
