#include "Storage/SceneConfig.h"

#include "Storage/JsonFields.h"

namespace corvanta {

namespace {

std::optional<LengthRange> getLengthRange(const Json& object) {
    const Json* range = getArray(object, "lengthRange");
    if (!range || range->size() != 2) return std::nullopt;
    const std::optional<int> lower = asInt<int>((*range)[0]);
    const std::optional<int> upper = asInt<int>((*range)[1]);
    if (!lower || !upper || *lower > *upper) return std::nullopt;
    return LengthRange{*lower, *upper};
}

std::vector<std::string> stringList(const Json& object, std::string_view key) {
    return json_fields::getStringList(object, key).value_or(std::vector<std::string>{});
}

}  // namespace

Json toJSON(const OutputContract& contract) {
    Json object = Json::object();
    const auto same = [](const auto& value) { return Json(value); };
    json_fields::setIfPresent(object, "requiredFields", contract.requiredFields, same);
    json_fields::setIfPresent(object, "prohibitedTerms", contract.prohibitedTerms, same);
    json_fields::setIfPresent(object, "lengthRange", contract.lengthRange,
                              [](const LengthRange& range) { return Json::array({range.lower, range.upper}); });
    json_fields::setIfPresent(object, "tone", contract.tone, same);
    json_fields::setIfPresent(object, "format", contract.format, same);
    return object;
}

Json toJSON(const SceneConfig& scene) {
    return Json{
        {"id", scene.id},
        {"name", scene.name},
        {"isEnabled", scene.isEnabled},
        {"priority", scene.priority},
        {"appBundleIDs", scene.appBundleIDs},
        {"windowTitleKeywords", scene.windowTitleKeywords},
        {"domainPatterns", scene.domainPatterns},
        {"outputContract", toJSON(scene.outputContract)},
        {"allowScreenshot", scene.allowScreenshot},
        {"allowShare", scene.allowShare},
    };
}

Json toJSON(const std::vector<SceneConfig>& scenes) {
    return json_fields::listToJSON(scenes, [](const SceneConfig& scene) { return toJSON(scene); });
}

OutputContract outputContractFromJSON(const Json& value) {
    return OutputContract{
        .requiredFields = json_fields::getStringList(value, "requiredFields"),
        .prohibitedTerms = json_fields::getStringList(value, "prohibitedTerms"),
        .lengthRange = getLengthRange(value),
        .tone = getString(value, "tone"),
        .format = getString(value, "format"),
    };
}

std::optional<SceneConfig> sceneConfigFromJSON(const Json& value) {
    std::optional<std::string> id = json_fields::getUuid(value, "id");
    if (!id) return std::nullopt;
    const SceneConfig defaults;
    const Json* contract = getObject(value, "outputContract");
    return SceneConfig{
        .id = std::move(*id),
        .name = getString(value, "name", defaults.name),
        .isEnabled = getBool(value, "isEnabled", defaults.isEnabled),
        .priority = getInt(value, "priority", defaults.priority),
        .appBundleIDs = stringList(value, "appBundleIDs"),
        .windowTitleKeywords = stringList(value, "windowTitleKeywords"),
        .domainPatterns = stringList(value, "domainPatterns"),
        .outputContract = contract ? outputContractFromJSON(*contract) : OutputContract{},
        .allowScreenshot = getBool(value, "allowScreenshot", defaults.allowScreenshot),
        .allowShare = getBool(value, "allowShare", defaults.allowShare),
    };
}

std::optional<std::vector<SceneConfig>> sceneConfigsFromJSON(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<SceneConfig> scenes;
    for (const Json& element : value) {
        std::optional<SceneConfig> scene = sceneConfigFromJSON(element);
        if (!scene) return std::nullopt;
        scenes.push_back(std::move(*scene));
    }
    return scenes;
}

}  // namespace corvanta
