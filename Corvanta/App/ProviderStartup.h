#pragma once

#include "Providers/PollinationsService.h"
#include "Storage/StorageManager.h"

namespace corvanta {

// Makes the stored provider switches exclusive: the first switch found on, in the order OpenRouter,
// OpenAI, Gemini, custom default service, NVIDIA local, decides and the switches after it are
// cleared (each written by itself), then one save is scheduled. OpenRouter, OpenAI and Gemini
// always write and save; the custom default service and NVIDIA local only when a switch they clear
// was on. Returns whether a save was scheduled.
bool makeProviderSwitchesExclusive(StorageManager& storage);

// Copies the provider switches, models and preferences of `settings` and the per-provider keys of
// the user defaults into the gateway, then rebuilds its model lists for the vision preference.
// Texts are trimmed and a blank one counts as no value; the NVIDIA key is passed only while NVIDIA
// local is on. Nothing is written back.
void applyProviderSettings(const AppSettings& settings, const StorageManager::UserDefaults& defaults,
                           PollinationsService& gateway);

}  // namespace corvanta
