#include "TextSelection/CustomToolEditor.h"

#include <QPointer>

#include <algorithm>
#include <utility>

#include "Foundation/Identifiers.h"
#include "Foundation/Text.h"
#include "Localization/UIText.h"

namespace corvanta {

namespace {

constexpr std::string_view kEnglishDefaultName = "New Tool";
constexpr std::string_view kChineseDefaultName = "新工具";

// Runs the blocking request on a worker; a free function, so that its parameters live in the
// coroutine frame rather than in a lambda that is gone before the task ends.
Task<ToolPromptSuggestion> suggestOnWorker(BlockingToolPromptSuggester suggest, std::stop_token stop,
                                           std::string toolName, bool isEnglish) {
    auto request = [suggest = std::move(suggest), stop, toolName = std::move(toolName), isEnglish] {
        return suggest(toolName, isEnglish, stop);
    };
    co_return co_await onWorker(std::move(request));
}

// The first tool with that id in `tools`, or their end.
template <class Tools>
auto findByID(Tools& tools, const std::string& toolID) {
    return std::find_if(tools.begin(), tools.end(), [&](const auto& tool) { return tool.id == toolID; });
}

// Replaces the first tool with that id and writes the list back; nothing when no tool has it.
bool writeTool(const CustomToolList& list, const std::string& toolID,
               const std::function<void(TextSelectionToolboxItem&)>& change) {
    std::vector<TextSelectionToolboxItem> tools = list.read();
    const auto found = findByID(tools, toolID);
    if (found == tools.end()) return false;
    change(*found);
    list.write(std::move(tools));
    return true;
}

std::string oneLine(std::string text) {
    text = text::replacingAll(std::move(text), "\r\n", " ");
    text = text::replacingAll(std::move(text), "\n", " ");
    return text::replacingAll(std::move(text), "\r", " ");
}

}  // namespace

ToolPromptGenerator toolPromptGeneratorOnWorker(BlockingToolPromptSuggester suggest, std::stop_token stop) {
    return [suggest = std::move(suggest), stop](std::string toolName, bool isEnglish) {
        return suggestOnWorker(suggest, stop, std::move(toolName), isEnglish);
    };
}

std::string_view defaultToolName(bool isEnglish) { return isEnglish ? kEnglishDefaultName : kChineseDefaultName; }

bool shouldReplaceToolTitle(std::string_view title, bool isEnglish) {
    const std::string name = text::trimmed(title);
    return name.empty() || name == defaultToolName(isEnglish);
}

TextSelectionToolboxItem withSuggestion(TextSelectionToolboxItem tool, const ToolPromptSuggestion& suggestion,
                                        bool isEnglish) {
    std::string title = text::trimmed(suggestion.title);
    if (shouldReplaceToolTitle(tool.title, isEnglish) && !title.empty()) tool.title = std::move(title);
    tool.prompt = suggestion.prompt;
    return tool;
}

std::string badgeFieldText(std::string_view typed) { return text::graphemePrefix(text::trimmed(typed), 2); }

std::string toolLimitHint(std::size_t toolCount, std::size_t maxTools, bool isEnglish) {
    if (toolCount < maxTools) return {};
    return isEnglish ? "Up to 9 tools total." : "最多 9 个工具。";
}

TextSelectionToolListRow makeToolListRow(const TextSelectionToolboxItem& tool, bool isSelected, bool isEnglish) {
    TextSelectionToolListRow row;
    const std::string title = text::trimmed(tool.title);
    const std::string prompt = text::trimmed(tool.prompt);
    row.title = title.empty() ? std::string(defaultToolName(isEnglish)) : title;
    row.isPromptMissing = prompt.empty();
    row.subtitle = row.isPromptMissing ? uitext::noDefinitionYet() : oneLine(prompt);
    if (const std::optional<std::string> badge = tool.badgeText()) {
        row.badge = *badge;
    } else if (!title.empty()) {
        row.badge = text::graphemePrefix(title, 1);
    } else {
        row.badge = "?";
    }
    row.isSelected = isSelected;
    return row;
}

TextSelectionToolboxItem makeNewTool(std::string_view name) {
    TextSelectionToolboxItem tool;
    tool.id = makeUuid();
    tool.title = text::trimmed(name);
    tool.useProfileStyle = true;
    return tool;
}

// ---- One tool's card -----------------------------------------------------------------------

TextSelectionToolCardState::TextSelectionToolCardState(std::string toolID, TextSelectionToolboxEditorModel& editor,
                                                       CustomToolList list, ToolPromptGenerator generatePrompt,
                                                       MainLoop& loop, bool isEnglish)
    : QObject(&editor),
      toolID_(std::move(toolID)),
      editor_(editor),
      list_(std::move(list)),
      generatePrompt_(std::move(generatePrompt)),
      loop_(loop),
      isEnglish_(isEnglish) {}

const TextSelectionToolboxItem* TextSelectionToolCardState::currentTool() const { return editor_.findTool(toolID_); }

bool TextSelectionToolCardState::canRequestDefinition() const {
    const auto tool = currentTool();
    return tool && !text::trimmed(tool->title).empty() && !isGeneratingPrompt_;
}

void TextSelectionToolCardState::requestDefinition() {
    const TextSelectionToolboxItem* tool = currentTool();
    if (tool == nullptr) return;
    std::string name = text::trimmed(tool->title);
    if (name.empty() || isGeneratingPrompt_) return;
    isGeneratingPrompt_ = true;
    generationError_.reset();
    emit changed();
    if (!generatePrompt_) {
        finishRequest(uitext::failedToGenerateDefinition());
        return;
    }
    // The result goes into the tool by its id, through the list (which outlives this card); this
    // card's own state is reached only while it still exists.
    spawn(loop_, generatePrompt_(std::move(name), isEnglish_),
          [card = QPointer<TextSelectionToolCardState>(this), list = list_, toolID = toolID_,
           isEnglish = isEnglish_](Outcome<ToolPromptSuggestion> outcome) {
              if (outcome.succeeded()) {
                  const ToolPromptSuggestion& suggestion = outcome.value();
                  // Edits typed meanwhile reach the list first; the suggestion then meets the tool as
                  // the user left it. (Without a card the editor is gone and has written them.)
                  if (card) card->editor_.writePendingEdits();
                  writeTool(list, toolID, [&](TextSelectionToolboxItem& tool) {
                      tool = withSuggestion(std::move(tool), suggestion, isEnglish);
                  });
                  if (card) {
                      card->editor_.listDidChange();  // seen at once, with or without observers
                      card->finishRequest(std::nullopt);
                  }
              } else if (card) {
                  card->finishRequest(outcome.cancelled() ? std::nullopt
                                                          : std::optional(uitext::failedToGenerateDefinition()));
              }
          });
}

void TextSelectionToolCardState::finishRequest(std::optional<std::string> error) {
    isGeneratingPrompt_ = false;
    generationError_ = std::move(error);
    emit changed();
}

void TextSelectionToolCardState::autoGenerateIfNeeded() {
    if (didAutoGenerate_) return;
    const TextSelectionToolboxItem* tool = currentTool();
    if (tool == nullptr || !text::trimmed(tool->prompt).empty() || text::trimmed(tool->title).empty()) return;
    didAutoGenerate_ = true;
    requestDefinition();
}

// ---- The list editor -----------------------------------------------------------------------

TextSelectionToolboxEditorModel::TextSelectionToolboxEditorModel(CustomToolList list, bool isEnglish,
                                                                 ToolPromptGenerator generatePrompt, MainLoop& loop,
                                                                 std::size_t maxTools, QObject* parent)
    : QObject(parent),
      list_(std::move(list)),
      isEnglish_(isEnglish),
      generatePrompt_(std::move(generatePrompt)),
      loop_(loop),
      maxTools_(maxTools),
      tools_(list_.read()) {
    if (list_.observe) listSubscription_ = list_.observe([this] { listDidChange(); });
}

TextSelectionToolboxEditorModel::~TextSelectionToolboxEditorModel() {
    // Nothing is announced from here: its own write comes back through the list's observers no
    // more, and the views that listen may be going with it.
    listSubscription_.reset();
    blockSignals(true);
    writePendingEdits();
    dropPendingWrite();
}

const TextSelectionToolboxItem* TextSelectionToolboxEditorModel::findTool(const std::string& toolID) const {
    const auto found = findByID(tools_, toolID);
    return found == tools_.end() ? nullptr : &*found;
}

std::vector<TextSelectionToolListRow> TextSelectionToolboxEditorModel::rows() const {
    std::vector<TextSelectionToolListRow> rows;
    rows.reserve(tools_.size());
    for (const TextSelectionToolboxItem& tool : tools_) {
        rows.push_back(makeToolListRow(tool, selectedToolID_ == tool.id, isEnglish_));
    }
    return rows;
}

std::string TextSelectionToolboxEditorModel::countText() const {
    return std::to_string(tools_.size()) + "/" + std::to_string(maxTools_);
}

std::optional<TextSelectionToolboxItem> TextSelectionToolboxEditorModel::selectedTool() const {
    if (!selectedToolID_) return std::nullopt;
    const TextSelectionToolboxItem* tool = findTool(*selectedToolID_);
    return tool == nullptr ? std::nullopt : std::optional(*tool);
}

void TextSelectionToolboxEditorModel::select(const std::string& toolID) { setSelection(toolID); }

void TextSelectionToolboxEditorModel::ensureSelection() {
    if (selectedToolID_ && findTool(*selectedToolID_) != nullptr) return;
    setSelection(tools_.empty() ? std::nullopt : std::optional(tools_.front().id));
}

void TextSelectionToolboxEditorModel::setNewToolName(std::string name) {
    if (name == newToolName_) return;
    newToolName_ = std::move(name);
    emit newToolNameChanged();
}

bool TextSelectionToolboxEditorModel::canAddTool() const {
    return tools_.size() < maxTools_ && !text::trimmed(newToolName_).empty();
}

std::string TextSelectionToolboxEditorModel::toolLimitHint() const {
    return corvanta::toolLimitHint(tools_.size(), maxTools_, isEnglish_);
}

void TextSelectionToolboxEditorModel::addTool() {
    std::vector<TextSelectionToolboxItem> tools = tools_;
    if (tools.size() >= maxTools_ || text::trimmed(newToolName_).empty()) return;
    dropPendingWrite();  // the list written below holds the pending edits
    TextSelectionToolboxItem tool = makeNewTool(newToolName_);
    // Selected before the list is written, so that the change keeps it instead of picking the
    // first tool.
    selectedToolID_ = tool.id;
    tools.push_back(std::move(tool));
    list_.write(std::move(tools));
    listDidChange();
    emit selectionChanged();
    setNewToolName({});
}

void TextSelectionToolboxEditorModel::deleteTool(const std::string& toolID) {
    std::vector<TextSelectionToolboxItem> tools = tools_;
    std::erase_if(tools, [&](const auto& tool) { return tool.id == toolID; });
    const bool selectionGoes = selectedToolID_ == toolID;
    if (selectionGoes) selectedToolID_ = tools.empty() ? std::nullopt : std::optional(tools.front().id);
    dropPendingWrite();  // the list written below holds the pending edits
    list_.write(std::move(tools));
    listDidChange();
    if (selectionGoes) emit selectionChanged();
}

void TextSelectionToolboxEditorModel::updateTool(const std::string& toolID,
                                                 const std::function<void(TextSelectionToolboxItem&)>& change) {
    const auto found = findByID(tools_, toolID);
    if (found == tools_.end()) return;
    TextSelectionToolboxItem changed = *found;
    change(changed);
    if (changed == *found) return;
    *found = std::move(changed);
    pendingEdits_.insert(toolID);
    scheduleWrite();
    emit toolChanged(toolID);
}

void TextSelectionToolboxEditorModel::scheduleWrite() {
    // Every edit starts the pause again: a burst of typing is written once.
    if (writeTimer_) loop_.cancel(*writeTimer_);
    writeTimer_ = loop_.postAfter(kWritePause, [this] {
        writeTimer_.reset();
        writePendingEdits();
    });
}

void TextSelectionToolboxEditorModel::dropPendingWrite() {
    if (writeTimer_) loop_.cancel(*std::exchange(writeTimer_, std::nullopt));
    pendingEdits_.clear();
}

void TextSelectionToolboxEditorModel::writePendingEdits() {
    if (pendingEdits_.empty()) return;
    dropPendingWrite();
    list_.write(tools_);
    emit listChanged();  // the views that wait for the written list (the list's rows) catch up
}

TextSelectionToolCardState& TextSelectionToolboxEditorModel::cardState(const std::string& toolID) {
    auto found = cardStates_.find(toolID);
    if (found == cardStates_.end()) {
        found = cardStates_
                    .emplace(toolID, new TextSelectionToolCardState(toolID, *this, list_, generatePrompt_, loop_, isEnglish_))
                    .first;
    }
    return *found->second;
}

void TextSelectionToolboxEditorModel::setSelection(std::optional<std::string> toolID) {
    if (toolID == selectedToolID_) return;
    selectedToolID_ = std::move(toolID);
    emit selectionChanged();
}

void TextSelectionToolboxEditorModel::listDidChange() {
    std::vector<TextSelectionToolboxItem> tools = list_.read();
    // A change from elsewhere keeps the edits not yet written on their tools; the edits of a tool
    // that is gone go with it.
    for (auto pending = pendingEdits_.begin(); pending != pendingEdits_.end();) {
        const auto stored = std::find_if(tools.begin(), tools.end(), [&](const auto& tool) { return tool.id == *pending; });
        const TextSelectionToolboxItem* edited = findTool(*pending);
        if (stored == tools.end() || edited == nullptr) {
            pending = pendingEdits_.erase(pending);
            continue;
        }
        *stored = *edited;
        ++pending;
    }
    if (pendingEdits_.empty() && writeTimer_) loop_.cancel(*std::exchange(writeTimer_, std::nullopt));
    if (tools == tools_) return;
    tools_ = std::move(tools);
    // A deleted tool's card state goes with it: a request still running for it then finds no card.
    for (auto state = cardStates_.begin(); state != cardStates_.end();) {
        const bool kept = std::any_of(tools_.begin(), tools_.end(),
                                      [&](const auto& tool) { return tool.id == state->first; });
        if (kept) {
            ++state;
        } else {
            state->second->deleteLater();
            state = cardStates_.erase(state);
        }
    }
    ensureSelection();
    emit listChanged();
}

}  // namespace corvanta
