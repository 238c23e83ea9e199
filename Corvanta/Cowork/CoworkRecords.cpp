#include "Cowork/CoworkRecords.h"

namespace corvanta::cowork {

void to_json(nlohmann::json& json, const CoworkStepSummary& summary) {
    json = nlohmann::json{{"index", summary.index},
                          {"action", summary.action},
                          {"arguments", summary.arguments},
                          {"output", summary.output}};
}

void from_json(const nlohmann::json& json, CoworkStepSummary& summary) {
    const auto& index = json.at("index");
    if (!index.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, "\"index\" must be an integer", &json);
    }
    CoworkStepSummary read;
    read.index = index.get<int>();
    // get<std::string>() throws a type_error for any value that is not a string.
    read.action = json.at("action").get<std::string>();
    read.arguments = json.at("arguments").get<std::string>();
    read.output = json.at("output").get<std::string>();
    summary = std::move(read);
}

}  // namespace corvanta::cowork
