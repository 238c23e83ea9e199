#include "Notch/DesktopPetModel.h"

#include <vector>

#include "Localization/UIText.h"

namespace corvanta {

void handleCycleComplete(DesktopPetModel& model, RabbitAction completed) {
    if (model.action.value() == completed && isOneShotAction(completed)) model.action.set(RabbitAction::idle);
}

std::string petActionDisplayName(RabbitAction action, AppLanguage language) {
    static constexpr std::array<std::string_view, 12> kChinese = {
        "待机", "奔跑", "睡觉", "吃饭", "跳跃", "趴下", "爱心", "坐下", "惊讶", "散步", "挥手", "工作"};
    return uitext::resolve(rabbitActionTitle(action), kChinese.at(static_cast<std::size_t>(action)), language);
}

RabbitAction randomPetAction(RabbitAction current, std::mt19937& random) {
    std::vector<RabbitAction> others;
    for (const RabbitAction action : kAllRabbitActions)
        if (action != current) others.push_back(action);
    if (others.empty()) return RabbitAction::idle;
    std::uniform_int_distribution<std::size_t> pick(0, others.size() - 1);
    return others[pick(random)];
}

}  // namespace corvanta
