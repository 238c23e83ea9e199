// Keeps every store of the application busy, the way the running application uses them: the
// settings record changes, history entries arrive, notes are typed, island messages come in, the
// learners record samples and a Vodiro run writes its log. The stores are the application's own
// classes on their own queues, reading and writing the files of $XDG_CONFIG_HOME and $XDG_DATA_HOME.
//
//     corvanta_store_exerciser <first number> [<rounds>]
//
// Round n (counting from <first number>) makes one change in each store and writes it at once;
// after each write it prints a line naming the change ("settings <n>",
// "history <id>", "note <id> <text>", "island <id>", "learning <n>", "knowledge <text>",
// "run <n>"), so a test that kills the process knows which changes were saved before the kill.
// A store that cannot write reports it on standard error, as the application does (the test reads
// that too). Without
// <rounds> it runs until it is killed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Cowork/CoworkRecords.h"
#include "Cowork/RunLog.h"
#include "Foundation/AtomicFile.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Learning/AdaptiveCloneLearner.h"
#include "Learning/AdaptivePromptLearner.h"
#include "Learning/KnowledgeBase.h"
#include "Learning/LearningFile.h"
#include "Learning/LearningSamples.h"
#include "Notch/NotchAssistantModel.h"
#include "Notes/NotesManager.h"
#include "Storage/HistoryManager.h"
#include "Storage/StorageManager.h"

using namespace corvanta;

namespace {

// One line on standard output, unbuffered, so that a kill right after it loses nothing of it.
void report(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvanta_store_exerciser <first number> [<rounds>]\n");
        return 2;
    }
    const long first = std::strtol(argv[1], nullptr, 10);
    const long rounds = argc > 2 ? std::strtol(argv[2], nullptr, 10) : -1;

    ManualMainLoop loop;
    StorageManager storage(
        {.paths = StoragePaths::fromProcessEnvironment(), .loop = loop, .secretStore = nullptr, .defaultScenes = {}});
    const std::filesystem::path support = storage.applicationSupportFolder();
    HistoryManager history(support, 500, loop);
    NotesManager notes(support, 500, 500, loop);
    NotchAssistantModel island(support, loop);
    LearningFile promptState(support / AdaptivePromptLearner::kStateFileName, "AdaptivePrompt", "learning state");
    LearningFile knowledgeFile(support / AdaptiveCloneLearner::kKnowledgeBaseFileName, "AdaptiveClone",
                               "knowledge base");
    const std::filesystem::path runLogs = support / "CoworkRuns" / "exerciser-run" / "logs";

    // The stores read their files on their queues; the changes start once everything has loaded.
    const bool loaded = loop.runUntil(
        [&] { return history.isLoaded() && notes.hasLoadedNotes() && island.hasLoaded(); }, std::chrono::seconds(30));
    if (!loaded) {
        std::fprintf(stderr, "the stores did not load\n");
        return 1;
    }
    KnowledgeBase knowledge = knowledgeFile.load<KnowledgeBase>(decodeKnowledgeBase).value_or(KnowledgeBase{});
    // The island keeps every conversation; starting from none keeps its file small over many runs.
    island.clearAllConversations();
    std::filesystem::create_directories(runLogs);
    report("ready");

    for (long n = first; rounds < 0 || n < first + rounds; ++n) {
        const std::string number = std::to_string(n);

        storage.updateSettings([&](AppSettings& settings) { settings.pollinationsImageModel = "model-" + number; });
        storage.flushSettings();
        report("settings " + number);

        HistoryEntry entry;
        entry.id = makeUuid();
        entry.timestamp = std::chrono::system_clock::now();
        entry.inputText = "request " + number;
        entry.outputText = "answer " + number;
        history.addEntry(entry);
        history.flushEntries();
        report("history " + entry.id);

        const NoteEntry note = notes.addNote("note " + number);
        notes.updateNote(note.id, "note " + number + " typed", std::nullopt);
        notes.flushPendingSaves();
        report("note " + note.id + " note " + number + " typed");

        if (n % 8 == 0) island.startNewConversation();
        const std::string conversation = island.ensureActiveConversationID();
        NotchAssistantMessage message;
        message.id = makeUuid();
        message.role = NotchAssistantRole::user;
        message.displayText = message.contextText = "message " + number;
        island.appendMessage(message, conversation, true);
        island.flushPendingSave();
        report("island " + message.id);

        const LearningState state{{"sample " + number}, std::chrono::system_clock::now()};
        if (promptState.save(encodeLearningState(state))) report("learning " + number);
        knowledge.append("knowledge " + number, LearningSource::hotkeyInput, std::chrono::system_clock::now());
        if (knowledgeFile.save(encodeKnowledgeBase(knowledge))) report("knowledge knowledge " + number);

        // The run log reports a failed write only as a diagnostic; the file read back tells.
        cowork::writeRunLog({cowork::ToolStep{1, "write_file", "{}", "output " + number}}, runLogs);
        if (const auto written = readFile(runLogs / "cowork.log"); written && written->ends_with("output " + number)) {
            report("run " + number);
        }
        loop.runUntilIdle();
    }
    return 0;
}
