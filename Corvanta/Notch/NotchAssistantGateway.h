#pragma once

#include <memory>

#include "Notch/NotchAssistantPipeline.h"

namespace corvanta {

class HistoryManager;
class PollinationsService;
class WrenfoldAIService;

// The notch assistant's services over the application's AI service, model gateway and history.
// The Vodiro run is the composition root's, shared with the immersive panel.
NotchAssistantServices makeNotchAssistantServices(std::shared_ptr<WrenfoldAIService> ai,
                                                  std::shared_ptr<PollinationsService> gateway,
                                                  std::shared_ptr<HistoryManager> history);

}  // namespace corvanta
