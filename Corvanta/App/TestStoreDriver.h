#pragma once

#include <memory>

namespace corvanta {

class AppState;

// A TEST HOOK, not a feature: the test that kills the application while it saves starts the real
// application with
//
//     CORVANTA_TEST_STORE_DRIVER=<descriptor>:<first number>[:<rounds>]
//
// where <descriptor> is a pipe the test holds open for reading. Only then does this driver run:
// once the stores have loaded it writes "ready" to the pipe, then keeps every store of the running
// application busy through the application's own live objects, one round after another on the
// main loop (round n changes the settings record, adds a history entry, types a note, appends an
// island message, records a learning sample, which also joins the knowledge base), while a
// Vodiro run after another writes its run folder on a worker. After each change it writes one
// line naming the change, and only once the store has written the change to its file: "settings
// <n>", "history <id>", "note <id> <text>", "island <id>", "learning <n>", "knowledge <text>",
// "run <run folder>". With <rounds> it stops after that many rounds and quits the application (its
// termination flush runs as usual); without, it runs until the process is killed.
//
// The quit test sets CORVANTA_TEST_STORE_DRIVER=<descriptor>:quit:<picture> instead: once the
// stores have loaded the driver writes "ready", adds a note ("note <id> <text>") and sends a
// background change to the island (its messages: "island <id>"), both left to their pending saves,
// has the mini chat read <picture> on a worker, and quits the application once both have a worker
// running (or have ended), writing "quit" (" while encoding" when the picture's worker still runs).
//
// Without the variable (every normal start) this returns null and does nothing. A variable that
// does not name an open pipe is refused with a diagnostic, so a stray setting cannot make it
// change a user's data.
class TestStoreDriver;

// Starts the driver when the variable asks for it; the result must be kept until the application's
// event loop has returned (null when the variable is absent or refused).
std::shared_ptr<TestStoreDriver> startTestStoreDriverIfRequested(AppState& app);

}  // namespace corvanta
