#include "AI/AgenticRun.h"

#include "AI/AgenticPlan.h"
#include "AI/ChartAction.h"
#include "AI/ChartRenderer.h"
#include "AI/ImagePrompts.h"
#include "AI/PlanCompletion.h"
#include "AI/PromptBuilder.h"
#include "AI/TextAction.h"
#include "AI/WrenfoldAIService.h"
#include "Foundation/Identifiers.h"
#include "Foundation/Log.h"
#include "Foundation/Text.h"
#include "Providers/ImageRequestDetection.h"
#include "Providers/PollinationsService.h"
#include "Providers/TextHelpers.h"

#include <algorithm>
#include <cstring>

namespace corvanta {

namespace {

constexpr const char* kLogTag = "AIService";
constexpr float kAgenticIntentConfidence = 0.7f;
constexpr int kImageSide = 1024;
constexpr std::string_view kImageQuality = "hd";
constexpr std::int64_t kSeedModulus = std::int64_t{1} << 31;
constexpr std::int64_t kMaxImagesPerAction = 4;

std::int64_t secureSeed() {
    const std::string bytes = secureRandomBytes(4);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return static_cast<std::int64_t>(value % static_cast<std::uint32_t>(kSeedModulus));
}

bool hasScreenshot(const std::optional<CapturedContext>& context) { return context && context->screenshotData; }

// The image count of an image action: its own count, else one named by its intent or prompt,
// else 1; at most 4.
std::int64_t plannedImageCount(const AgenticAction& action) {
    std::optional<std::int64_t> count = action.imageCount;
    if (!count) count = detectImageCount(action.intent);
    if (!count) count = detectImageCount(action.prompt);
    return std::clamp<std::int64_t>(count.value_or(1), 1, kMaxImagesPerAction);
}

// The request as the decision record of the edit shortcut reads it.
GenerationRequest routingRequestOf(const std::string& input, const std::optional<CapturedContext>& context) {
    GenerationRequest request;
    request.input = input;
    request.context = context;
    return request;
}

class AgenticRun {
public:
    AgenticRun(const AgenticServices& services, const AgenticRequest& request, std::stop_token stop)
        : services_(services), request_(request), stop_(std::move(stop)), input_(text::trimmed(request.input)),
          routingRequest_(routingRequestOf(input_, request.context)) {}

    AgenticRunResult run() {
        if (input_.empty()) throw ProcessingError::emptyInput();
        route();
        if (detectImageIntent(input_, request_.context, request_.editTriggers) && hasScreenshot(request_.context)) {
            return editScreenshot();
        }

        std::vector<AgenticAction> plan;
        try {
            plan = planAgenticActions(services_.gateway, input_, request_.context, stop_);
        } catch (const PollinationsError& error) {
            log(kLogTag, "Agentic planning failed, answering once: " + error.description());
            return fallback(true);
        } catch (const ProcessingError& error) {
            log(kLogTag, "Agentic planning failed, answering once: " + error.description());
            return fallback(true);
        }
        plan = removeSearchActions(std::move(plan));
        profile_ = agenticTargetProfile(request_.context);
        if (plan.empty()) return fallback(true);
        prepare(completeAgenticPlan(std::move(plan), input_, profile_.allowsImages));

        for (const AgenticAction& action : plan_) execute(action);
        if (outputs_.empty()) return fallback(false);
        return {outputs_, makeAgenticDecision(outputs_, scene_, style_, hasScreenshot(request_.context))};
    }

private:
    void route() {
        if (request_.context) {
            auto candidates = services_.sceneRouter.route(*request_.context, 3);
            if (!candidates.empty()) scene_ = std::move(candidates.front());
        }
        style_ = makeStyleParameters(scene_ ? std::optional(scene_->config.outputContract) : std::nullopt);
    }

    AgenticRunResult editScreenshot() {
        const CapturedContext& context = *request_.context;
        const std::string source = services_.prepareEditSourceImage(*context.screenshotData, input_,
                                                                    context.isUserProvidedImage, stop_);
        const std::string editPrompt = services_.prepareEditPrompt(input_, request_.enhanceImagePrompt, stop_);
        const std::string safePrompt = safeImagePrompt(editPrompt);
        std::string image = services_.gateway.editImage(safePrompt, source, kImageSide, kImageSide, std::nullopt, false,
                                                        kImageQuality, stop_);
        const RoutedRequest routed{routingRequest_, input_, scene_, style_, std::nullopt};
        DecisionObject decision =
            makeDecisionObject(routed, "image_edit", "edit", kAgenticIntentConfidence, OutputType::image,
                               ResultContent::image(ImageSpec{safePrompt, ImageSize::medium, std::nullopt, std::nullopt}));
        return {agenticOutputs(GenerationResult{std::nullopt, std::move(image), std::nullopt}), std::move(decision)};
    }

    // Fallback A (with the trigger lists) or B (without): one ordinary generation.
    AgenticRunResult fallback(bool withTriggers) const {
        GenerationRequest generation;
        generation.input = input_;
        generation.context = request_.context;
        generation.userStyle = request_.userStyle;
        generation.languageStyle = request_.languageStyle;
        generation.cloneSystemPrompt = request_.cloneSystemPrompt;
        generation.userVoice = request_.userVoice;
        generation.enhanceImagePrompt = request_.enhanceImagePrompt;
        generation.fullPrompt = true;
        if (withTriggers) {
            generation.imageTriggers = request_.imageTriggers;
            generation.editTriggers = request_.editTriggers;
        }
        GenerationResult result = services_.generate(generation, stop_);
        return {agenticOutputs(result), std::move(result.decisionObject)};
    }

    void prepare(std::vector<AgenticAction> plan) {
        plan_ = std::move(plan);
        planHasChart_ = std::any_of(plan_.begin(), plan_.end(),
                                    [](const AgenticAction& action) { return action.type == AgenticActionType::chart; });
        imageBudget_ = detectImageCount(input_);
        if (profile_.allowsImages) {
            for (const AgenticAction& action : plan_) {
                if (action.type != AgenticActionType::image) continue;
                ++imageActionCount_;
                plannedImageTotal_ += plannedImageCount(action);
            }
        }
        baseSeed_ = services_.randomSeed ? services_.randomSeed() : secureSeed();
    }

    void execute(const AgenticAction& action) {
        const std::string prompt = actionPrompt(action, input_);
        switch (action.type) {
            case AgenticActionType::text: runText(action, prompt); break;
            case AgenticActionType::image: runImage(action, prompt); break;
            case AgenticActionType::chart: runChart(action, prompt); break;
            case AgenticActionType::search: break;
        }
    }

    void runText(const AgenticAction& action, const std::string& prompt) {
        TextActionInput input;
        input.prompt = prompt;
        input.context = request_.context;
        input.scene = scene_;
        input.persona = PersonaOptions{request_.userStyle, request_.languageStyle, request_.cloneSystemPrompt,
                                       request_.userVoice, std::nullopt};
        input.includeDataset = wantsChartData(action, planHasChart_);
        input.dataFormat = profile_.dataFormat;
        std::string text = runTextAction(services_.gateway, input, stop_);
        if (parseChartDataText(text).size() >= 2) chartDataShown_ = true;
        outputs_.push_back(AgenticOutput{AgenticOutputKind::text, text, std::nullopt});
        lastText_ = std::move(text);
    }

    void runImage(const AgenticAction& action, const std::string& prompt) {
        if (!profile_.allowsImages) return;
        ++imageOrdinal_;
        const std::string base = resolveImagePrompt(services_.gateway, action, prompt, lastText_,
                                                    request_.enhanceImagePrompt, stop_);
        std::int64_t count = plannedImageCount(action);
        if (imageBudget_) {
            if (*imageBudget_ <= 0) return;
            const std::int64_t laterActions = std::max<std::int64_t>(0, imageActionCount_ - imageOrdinal_);
            count = std::min(count, std::max<std::int64_t>(1, *imageBudget_ - laterActions));
            *imageBudget_ -= count;
        }
        std::string imagePrompt = collapseWhitespace(stripSafetySuffix(base));
        if (imagePrompt.empty()) imagePrompt = prompt;
        if (imagePrompt.empty()) imagePrompt = input_;

        const auto variants = generateImagePromptVariants(services_.gateway, imagePrompt, action, count,
                                                          request_.enhanceImagePrompt, stop_);
        for (const std::string& variant : variants) {
            std::optional<int> seed;
            if (plannedImageTotal_ >= 2) {
                seed = static_cast<int>((baseSeed_ + imageSerial_) % kSeedModulus);
                ++imageSerial_;
            }
            std::string image = services_.gateway.generateImage(safeImagePrompt(variant), kImageSide, kImageSide, seed,
                                                                false, kImageQuality, stop_);
            outputs_.push_back(AgenticOutput{AgenticOutputKind::image, std::nullopt, std::move(image)});
        }
    }

    void runChart(const AgenticAction& action, const std::string& prompt) {
        ChartStepInput step{action, prompt, request_.context, action.chartTypeHint, std::nullopt, std::nullopt};
        if (!step.hint && action.chartSpec) step.hint = action.chartSpec->chartType;
        step.assistantBlock = assistantDataBlock(lastText_, std::nullopt);

        if (lastText_ && parseChartDataText(*lastText_).size() >= 2) {
            step.dataText = lastText_;
        } else {
            try {
                step.dataText = generateChartDataset(services_.gateway, prompt, request_.context, step.assistantBlock,
                                                     step.hint, profile_.dataFormat, stop_);
            } catch (const PollinationsError& error) {
                log(kLogTag, "Chart dataset request failed: " + error.description());
            }
        }
        if (step.dataText && !step.dataText->empty() && !chartDataShown_) {
            outputs_.push_back(AgenticOutput{AgenticOutputKind::text, step.dataText, std::nullopt});
            lastText_ = step.dataText;
            chartDataShown_ = true;
        }
        if (!profile_.allowsImages) return;
        if (auto png = runChartStep(services_.gateway, services_.chartRenderer, step, stop_)) {
            outputs_.push_back(AgenticOutput{AgenticOutputKind::chart, std::nullopt, std::move(png)});
        }
    }

    const AgenticServices& services_;
    const AgenticRequest& request_;
    std::stop_token stop_;
    const std::string input_;
    const GenerationRequest routingRequest_;  // what the edit decision reads of the request

    std::optional<SceneCandidate> scene_;
    StyleParameters style_;
    AgenticTargetProfile profile_;
    std::vector<AgenticAction> plan_;
    bool planHasChart_ = false;
    std::int64_t imageActionCount_ = 0;
    std::int64_t plannedImageTotal_ = 0;
    std::int64_t baseSeed_ = 0;

    std::vector<AgenticOutput> outputs_;
    std::optional<std::string> lastText_;
    bool chartDataShown_ = false;
    std::int64_t imageOrdinal_ = 0;
    std::int64_t imageSerial_ = 0;
    std::optional<std::int64_t> imageBudget_;
};

}  // namespace

AgenticRunResult runAgentic(const AgenticServices& services, const AgenticRequest& request, std::stop_token stop) {
    return AgenticRun(services, request, std::move(stop)).run();
}

std::optional<DecisionObject> makeAgenticDecision(const std::vector<AgenticOutput>& outputs,
                                                  const std::optional<SceneCandidate>& scene,
                                                  const StyleParameters& style, bool needsScreenshot) {
    if (outputs.empty()) return std::nullopt;
    const auto any = [&](AgenticOutputKind kind) {
        return std::any_of(outputs.begin(), outputs.end(), [kind](const AgenticOutput& output) { return output.kind == kind; });
    };
    const std::string intent = any(AgenticOutputKind::chart) ? "chart" : any(AgenticOutputKind::image) ? "image" : "reply";
    OutputType outputType = OutputType::richPaste;
    if (outputs.size() == 1) outputType = outputs.front().kind == AgenticOutputKind::text ? OutputType::text : OutputType::image;
    ResultContent result = outputs.front().kind == AgenticOutputKind::text
                               ? ResultContent::text(outputs.front().text.value_or(""))
                               : ResultContent::image(ImageSpec{intent, ImageSize::medium, std::nullopt, std::nullopt});

    const GenerationRequest noRequest;
    const RoutedRequest routed{noRequest, {}, scene, style, std::nullopt};
    DecisionObject decision =
        makeDecisionObject(routed, "agentic", intent, kAgenticIntentConfidence, outputType, std::move(result));
    decision.needsScreenshot = needsScreenshot;
    return decision;
}

}  // namespace corvanta
