#pragma once

#include <random>

#include "Foundation/Published.h"
#include "Notch/PetSprites.h"
#include "Storage/AppLanguage.h"

namespace corvanta {

// The pet's state, owned by the island for the life of its panel and shown by the pet views.
// Main-loop only.
struct DesktopPetModel {
    Published<RabbitAction> action{RabbitAction::idle};
    Published<bool> isFlipped{false};
    Published<double> scale{1.0};
};

// A completed cycle of `completed`: a one-shot action that is still playing returns to idle;
// a late report of an action that was replaced changes nothing.
void handleCycleComplete(DesktopPetModel& model, RabbitAction completed);

// The action's name in the interface language (English, Simplified Chinese, Traditional by
// transform, Japanese/Korean/Spanish from the translation table or English).
std::string petActionDisplayName(RabbitAction action, AppLanguage language);

// One of the eleven actions other than `current`, uniformly from `random`.
RabbitAction randomPetAction(RabbitAction current, std::mt19937& random);

}  // namespace corvanta
