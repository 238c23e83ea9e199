#include "Learning/KnowledgeBase.h"

#include <stdexcept>
#include <utility>

#include "Foundation/Identifiers.h"

namespace corvanta {

void KnowledgeBase::append(std::string text, LearningSource source, TimePoint now) {
    entries.push_back(KnowledgeEntry{makeUuid(), std::move(text), source, now});
    if (entries.size() > kMaxEntries) {
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(entries.size() - kMaxEntries));
    }
}

Json encodeKnowledgeBase(const KnowledgeBase& base) {
    Json entries = Json::array();
    for (const KnowledgeEntry& entry : base.entries) {
        entries.push_back(Json{{"id", entry.id},
                               {"text", entry.text},
                               {"source", rawValue(entry.source)},
                               {"createdAt", toReferenceSeconds(entry.createdAt)}});
    }
    return Json{{"entries", std::move(entries)}};
}

KnowledgeBase decodeKnowledgeBase(const Json& json) {
    const Json* entries = getArray(json, "entries");
    if (entries == nullptr) throw std::runtime_error("\"entries\" is missing or not an array");
    KnowledgeBase base;
    base.entries.reserve(entries->size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const Json& item = (*entries)[i];
        const auto fault = [i](const std::string& what) {
            return std::runtime_error("entry " + std::to_string(i) + ": " + what);
        };
        const std::optional<std::string> id = getString(item, "id");
        const std::optional<std::string> uuid = id ? parseUuid(*id) : std::nullopt;
        if (!uuid) throw fault("\"id\" is missing or not a UUID");
        std::optional<std::string> text = getString(item, "text");
        if (!text) throw fault("\"text\" is missing or not a string");
        const std::optional<std::string> sourceName = getString(item, "source");
        if (!sourceName) throw fault("\"source\" is missing or not a string");
        const std::optional<LearningSource> source = learningSourceFromRaw(*sourceName);
        if (!source) throw fault("unknown source \"" + *sourceName + "\"");
        const std::optional<TimePoint> createdAt = getDate(item, "createdAt");
        if (!createdAt) throw fault("\"createdAt\" is missing or not a date");
        base.entries.push_back(KnowledgeEntry{*uuid, std::move(*text), *source, *createdAt});
    }
    return base;
}

}  // namespace corvanta
