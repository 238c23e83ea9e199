#pragma once

#include <memory>

#include "Notch/NotchAssistantPipeline.h"

namespace corvanta {

class HistoryManager;
class PollinationsService;
class StorageManager;
class WrenfoldAIService;
namespace cowork {
class CoworkService;
}

// The notch assistant's services over the application's AI service, model gateway, Vodiro
// service and history. The Vodiro service must outlive every run started through it.
NotchAssistantServices makeNotchAssistantServices(std::shared_ptr<WrenfoldAIService> ai,
                                                  std::shared_ptr<PollinationsService> gateway,
                                                  cowork::CoworkService* cowork, std::shared_ptr<StorageManager> storage,
                                                  std::shared_ptr<HistoryManager> history);

}  // namespace corvanta
