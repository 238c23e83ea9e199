// One snapshot of the focused field (whole text and selection) through AT-SPI, on a GTK entry of
// another process (a zenity dialog) holding 20,000 characters, in a virtual X server and D-Bus
// session of its own.
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Capture/ContextCapturer.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "PlatformLinux/DesktopAppSupport.h"
#include "PlatformLinux/X11TestSupport.h"
#include "support/DesktopBench.h"

namespace {

using namespace std::chrono_literals;
using namespace corvanta;

constexpr int kReads = 30;
constexpr std::size_t kCharacters = 20000;

// 20,000 characters of words and spaces.
std::string entryText() {
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    std::string text;
    while (text.size() < kCharacters) text += words;
    text.resize(kCharacters);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (!bench::enterDesktopSession(argc, argv)) return 0;
    if (!testing::zenityAvailable()) {
        std::cout << "skipped: zenity is not installed" << std::endl;
        return 0;
    }
    auto accessibility = std::make_shared<AtspiAccessibility>();
    if (!accessibility->requestTrust()) {
        std::cout << "skipped: the session's accessibility bus does not answer" << std::endl;
        return 0;
    }
    const std::string text = entryText();
    testing::ZenityDialog dialog({"--entry", "--title=Long entry", "--text=Text", "--entry-text=" + text});
    if (!dialog.started()) {
        std::cout << "skipped: zenity did not start" << std::endl;
        return 0;
    }
    ContextCapturer capturer(accessibility, nullptr, nullptr, nullptr, nullptr);
    const bool ready = testing::waitFor(
        [&] {
            dialog.focus();
            const auto snapshot = capturer.fetchFocusedTextSnapshotOnMain();
            return snapshot && snapshot->value.size() == text.size();
        },
        20s);
    if (!ready) {
        std::cout << "skipped: the entry's text could not be read through AT-SPI" << std::endl;
        return 0;
    }

    std::vector<double> blocking;
    for (int i = 0; i < kReads; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto snapshot = capturer.fetchFocusedTextSnapshotOnMain();
        blocking.push_back(bench::millisecondsSince(start));
        if (!snapshot || snapshot->value.size() != text.size()) std::cout << "read " << i << " failed" << std::endl;
    }
    bench::printFigures("field snapshot, 20,000 characters, blocking read", blocking);

    // The read the text input starts: the caller only hands it over; the answer comes on the
    // accessibility thread.
    std::vector<double> handOver;
    std::vector<double> answered;
    for (int i = 0; i < kReads; ++i) {
        auto answer = std::make_shared<std::promise<std::optional<AccessibilityTextSnapshot>>>();
        auto future = answer->get_future();
        const auto start = std::chrono::steady_clock::now();
        capturer.readFocusedTextSnapshot(
            [answer](std::optional<AccessibilityTextSnapshot> snapshot) { answer->set_value(std::move(snapshot)); });
        handOver.push_back(bench::millisecondsSince(start));
        const auto snapshot = future.get();
        answered.push_back(bench::millisecondsSince(start));
        if (!snapshot || snapshot->value.size() != text.size()) std::cout << "read " << i << " failed" << std::endl;
    }
    bench::printFigures("field snapshot, 20,000 characters, non-blocking read: caller busy", handOver);
    bench::printFigures("field snapshot, 20,000 characters, non-blocking read: answer after", answered);
    return 0;
}
