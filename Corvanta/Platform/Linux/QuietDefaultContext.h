#pragma once

#include <functional>

namespace corvanta::atspi {

// Runs `work` on the calling thread while no thread dispatches GLib's global default context,
// the context Qt's GUI thread runs its event loop on. That holds when the caller owns the
// context (nobody is inside an iteration of it), when the thread running it sits in a source of
// ours waiting for `work` to finish, or when `dispatcherWaits()` says that thread is blocked
// on the caller. A thread that owns the context but neither runs its loop nor waits on the
// caller is waited for two seconds at most.
//
// libatspi needs this: it attaches its bus connection to the default context first and then
// moves it to the context of its own thread; if the GUI thread dispatches that connection in
// the middle of the move, libdbus is handed a watch that was just freed and aborts the process.
void runWhileDefaultContextIsQuiet(const std::function<void()>& work, const std::function<bool()>& dispatcherWaits);

}  // namespace corvanta::atspi
