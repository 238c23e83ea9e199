#pragma once

#include "Capture/CapturedContext.h"
#include "Storage/SceneConfig.h"

#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// One scene that matched a context, with how well and why.
struct SceneCandidate {
    std::string id;       // new for every candidate
    std::string sceneID;  // the scene's id
    std::string sceneName;
    float score = 0;  // 0…1
    std::string matchReason;  // reasons joined by ", "
    SceneConfig config;
};

// Scores the enabled scenes against a captured context. Pure arithmetic over strings; used on
// one thread.
class SceneRouter {
public:
    SceneRouter();

    // Keeps the enabled scenes, highest priority first (stable for equal priorities).
    void updateScenes(const std::vector<SceneConfig>& scenes);

    // At most `limit` candidates, best first; the fallback candidate of the default scene
    // stands in when no scene qualifies.
    std::vector<SceneCandidate> route(const CapturedContext& context, int limit) const;

    const std::vector<SceneConfig>& sceneConfigs() const { return sceneConfigs_; }
    const SceneConfig& defaultScene() const { return defaultScene_; }

private:
    std::vector<SceneConfig> sceneConfigs_;
    SceneConfig defaultScene_;
};

// The content bonus of a scene for the request text (0 to 0.5).
float contentScore(std::string_view text, const SceneConfig& scene);

// The five built-in scenes, each with a new id.
std::vector<SceneConfig> defaultScenes();

}  // namespace corvanta
