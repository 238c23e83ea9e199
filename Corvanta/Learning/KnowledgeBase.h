#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Foundation/Dates.h"
#include "Foundation/Json.h"
#include "Learning/LearningSamples.h"

namespace corvanta {

// One accepted sample with where it came from.
struct KnowledgeEntry {
    std::string id;  // UUID, canonical text form
    std::string text;
    LearningSource source = LearningSource::unknown;
    TimePoint createdAt;

    friend bool operator==(const KnowledgeEntry&, const KnowledgeEntry&) = default;
};

// The durable record of the persona learner's accepted samples, oldest first. Only the learner
// writes it; nothing reads it back.
struct KnowledgeBase {
    static constexpr std::size_t kMaxEntries = 500;

    std::vector<KnowledgeEntry> entries;

    // Appends a new entry (new UUID, now) and drops the oldest beyond kMaxEntries.
    void append(std::string text, LearningSource source, TimePoint now);

    friend bool operator==(const KnowledgeBase&, const KnowledgeBase&) = default;
};

// {"entries": [{"id", "text", "source", "createdAt"}, ...]}.
Json encodeKnowledgeBase(const KnowledgeBase& base);
// Every key is required, ids must be UUIDs and sources one of the four names; any fault rejects the
// whole file (std::runtime_error naming it).
KnowledgeBase decodeKnowledgeBase(const Json& json);

}  // namespace corvanta
