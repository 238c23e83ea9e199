#pragma once

#include <QObject>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AI/ToolPromptSuggestion.h"
#include "Foundation/MainLoop.h"
#include "Foundation/Published.h"
#include "Foundation/Task.h"
#include "Storage/TextSelectionConfig.h"

// The editing rules of the user's custom text-selection tools: the list with its add field and
// selection, and the state of one tool's card with its "Generate Definition" request. Widget-free;
// the tool-manager window's views paint these and forward input. Main loop only.
namespace corvanta {

// The list the editor works on. The editor reads it once after each change and answers its
// queries from that copy; it writes every change back (an edit of a tool's fields once the typing
// pauses, adding and deleting at once). `observe` calls back after the list
// changed, whoever changed it (may be empty: the editor then sees only its own writes and those of
// its cards).
struct CustomToolList {
    std::function<std::vector<TextSelectionToolboxItem>()> read;
    std::function<void(std::vector<TextSelectionToolboxItem>)> write;
    std::function<Subscription(std::function<void()>)> observe;
};

// Proposes a definition (and a title) for a tool name. The returned task does the model request
// off the loop; it throws when the request fails.
using ToolPromptGenerator = std::function<Task<ToolPromptSuggestion>(std::string toolName, bool isEnglish)>;

// A generator that runs `suggest` (a blocking request) on a worker thread with `stop`, so that the
// loop never waits for the model.
using BlockingToolPromptSuggester =
    std::function<ToolPromptSuggestion(const std::string& toolName, bool isEnglish, std::stop_token stop)>;
ToolPromptGenerator toolPromptGeneratorOnWorker(BlockingToolPromptSuggester suggest, std::stop_token stop);

// The name of a tool that has none: "New Tool", or "新工具" for a Chinese interface.
std::string_view defaultToolName(bool isEnglish);

// Whether a suggested title may replace `title`: only a blank title or the default name may go;
// a name the user chose stays.
bool shouldReplaceToolTitle(std::string_view title, bool isEnglish);

// `tool` with a suggestion applied: the trimmed suggested title when the current one may be
// replaced and the suggestion's is not blank; the suggested prompt always, as it came.
TextSelectionToolboxItem withSuggestion(TextSelectionToolboxItem tool, const ToolPromptSuggestion& suggestion,
                                        bool isEnglish);

// What the badge field keeps of a typed text: trimmed, then its first two characters (grapheme
// clusters, so one emoji counts as one).
std::string badgeFieldText(std::string_view typed);

// The tooltip of the add button: "Up to 9 tools total." ("最多 9 个工具。") once the list is full,
// else empty.
std::string toolLimitHint(std::size_t toolCount, std::size_t maxTools, bool isEnglish);

// One entry of the tool list as shown.
struct TextSelectionToolListRow {
    std::string title;     // the trimmed title, or the default name when blank
    std::string subtitle;  // the trimmed prompt on one line, or "No definition yet"
    std::string badge;     // the badge text, else the title's first character, else "?"
    bool isPromptMissing = false;
    bool isSelected = false;

    friend bool operator==(const TextSelectionToolListRow&, const TextSelectionToolListRow&) = default;
};
TextSelectionToolListRow makeToolListRow(const TextSelectionToolboxItem& tool, bool isSelected, bool isEnglish);

// A new tool named by the add field: a fresh id, the trimmed name, no badge, prompt or tags, and
// the persona style on.
TextSelectionToolboxItem makeNewTool(std::string_view name);

// The state of one tool's card: whether its definition request runs, the last failure, and
// whether the automatic first request was made. It lives as long as the editor that made it; the
// request's result reaches it only through a checked pointer, so a card that went away is never
// written.
class TextSelectionToolboxEditorModel;

class TextSelectionToolCardState : public QObject {
    Q_OBJECT

public:
    // Made by `editor` (its parent), which it asks for the tool as the list holds it.
    TextSelectionToolCardState(std::string toolID, TextSelectionToolboxEditorModel& editor, CustomToolList list,
                               ToolPromptGenerator generatePrompt, MainLoop& loop, bool isEnglish);

    const std::string& toolID() const { return toolID_; }
    bool isGeneratingPrompt() const { return isGeneratingPrompt_; }
    const std::optional<std::string>& generationError() const { return generationError_; }
    bool didAutoGenerate() const { return didAutoGenerate_; }
    // Whether "Generate Definition" can be pressed: a name that is not blank and no request running.
    bool canRequestDefinition() const;

    // Starts a definition request for the tool's trimmed name; nothing when the name is blank or a
    // request runs. The result is written into the tool by its id (nothing when the tool is gone);
    // a failure shows "Failed to generate definition." until the next request.
    void requestDefinition();
    // The first time the card is shown with a named tool and an empty prompt, requests a
    // definition by itself; never again for this card.
    void autoGenerateIfNeeded();

signals:
    void changed();

private:
    const TextSelectionToolboxItem* currentTool() const;
    void finishRequest(std::optional<std::string> error);

    std::string toolID_;
    TextSelectionToolboxEditorModel& editor_;
    CustomToolList list_;
    ToolPromptGenerator generatePrompt_;
    MainLoop& loop_;
    bool isEnglish_;
    bool isGeneratingPrompt_ = false;
    std::optional<std::string> generationError_;
    bool didAutoGenerate_ = false;
};

// The custom-tool list editor: the list, the add field, the selected tool and the cards' states.
class TextSelectionToolboxEditorModel : public QObject {
    Q_OBJECT

public:
    // An edit of a tool's fields is written to the list once no further edit came for this long.
    static constexpr std::chrono::milliseconds kWritePause{300};

    TextSelectionToolboxEditorModel(CustomToolList list, bool isEnglish, ToolPromptGenerator generatePrompt,
                                    MainLoop& loop, std::size_t maxTools, QObject* parent = nullptr);
    // Writes the edits still waiting for their pause.
    ~TextSelectionToolboxEditorModel() override;

    bool isEnglish() const { return isEnglish_; }
    std::size_t maxTools() const { return maxTools_; }
    // The list as last read (once per change).
    const std::vector<TextSelectionToolboxItem>& tools() const { return tools_; }
    // The tool of that id in tools(); null when there is none.
    const TextSelectionToolboxItem* findTool(const std::string& toolID) const;
    std::vector<TextSelectionToolListRow> rows() const;
    // "3/9": the number of tools over the limit.
    std::string countText() const;

    const std::optional<std::string>& selectedToolID() const { return selectedToolID_; }
    // The selected tool as the list holds it now; none when nothing is selected.
    std::optional<TextSelectionToolboxItem> selectedTool() const;
    // A click on a row.
    void select(const std::string& toolID);
    // Keeps a selection that names a tool of the list, else selects the first tool (none for an
    // empty list).
    void ensureSelection();

    const std::string& newToolName() const { return newToolName_; }
    void setNewToolName(std::string name);
    bool canAddTool() const;
    std::string toolLimitHint() const;
    // Appends a tool named by the add field, selects it and empties the field; nothing (the field
    // keeps its text) when the list is full or the name is blank.
    void addTool();
    // Removes the tool; a deleted selection moves to the first remaining tool.
    void deleteTool(const std::string& toolID);
    // Changes one field of a tool: tools() shows it at once, the list gets it once the edits pause
    // for kWritePause (or at writePendingEdits()); nothing when the tool is gone.
    void updateTool(const std::string& toolID, const std::function<void(TextSelectionToolboxItem&)>& change);
    // Writes the edits still waiting for their pause to the list now (the window closes, the
    // application quits, a request is about to write the list); nothing when none wait.
    void writePendingEdits();
    bool hasPendingEdits() const { return !pendingEdits_.empty(); }

    // The card state of a tool, made on first use and kept while the editor lives.
    TextSelectionToolCardState& cardState(const std::string& toolID);

signals:
    // The list changed (through the editor or from outside) or the editor wrote its waiting edits;
    // the selection is already fixed up.
    void listChanged();
    // updateTool() changed this tool's fields (not yet written); the list's tools and their order
    // are the same.
    void toolChanged(const std::string& toolID);
    void selectionChanged();
    void newToolNameChanged();

private:
    void setSelection(std::optional<std::string> toolID);
    // Reads the list once; a list that differs from tools() replaces it and is announced. The
    // edits still waiting for their pause stay on the tools they were made to.
    void listDidChange();
    void scheduleWrite();
    // Forgets the pending edits and their timer (the list is being written with them).
    void dropPendingWrite();

    friend class TextSelectionToolCardState;

    CustomToolList list_;
    bool isEnglish_;
    ToolPromptGenerator generatePrompt_;
    MainLoop& loop_;
    std::size_t maxTools_;
    std::optional<std::string> selectedToolID_;
    std::string newToolName_;
    std::vector<TextSelectionToolboxItem> tools_;
    std::map<std::string, TextSelectionToolCardState*> cardStates_;
    // The tools edited since the last write, and the timer that writes them.
    std::set<std::string> pendingEdits_;
    std::optional<MainLoop::TimerId> writeTimer_;
    Subscription listSubscription_;
};

}  // namespace corvanta
