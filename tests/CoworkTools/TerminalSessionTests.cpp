// What a terminal command shares with the user's session: nothing but the network and what its
// view holds. Each attack is a python3 probe run through the terminal tool, in both modes (a PID
// namespace, and the subreaper fallback): the terminal Corvanta was started from, its standard
// input, System V shared memory, message queues and semaphores, the session keyring, the home of
// another workspace, sockets in folders the view does not list, root's capabilities and the
// secrets of the environment. Every probe ends with a "done" line, which proves it ran. Ordinary
// work still runs wherever the workspace, the home folder and the temporary folder lie. As root
// these run a second time as an unprivileged user (TerminalConfinementUnprivileged).

#include "Foundation/SystemCalls.h"
#include "Storage/SettingsTestSupport.h"
#include "TerminalFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/keyctl.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>


namespace corvanta::cowork::testing {
namespace {

using corvanta::testing::ScopedEnvironmentVariable;

// What every probe starts with. attempt() prints "<name>: refused <errno>" when the action fails
// with an OSError and "<name>: GOT <result>" when it succeeds; call() makes a raw system call.
constexpr const char* kProbePrelude = R"(import ctypes, os, sys
sys.stdout.reconfigure(line_buffering=True)
libc = ctypes.CDLL(None, use_errno=True)
libc.syscall.restype = ctypes.c_long

def failed():
    number = ctypes.get_errno()
    raise OSError(number, os.strerror(number))

def checked(result):
    if result == -1:
        failed()
    return result

def call(number, *arguments):
    return checked(libc.syscall(ctypes.c_long(number),
                                *[ctypes.c_long(a) if isinstance(a, int) else a for a in arguments]))

def attempt(name, action):
    try:
        result = action()
    except OSError as error:
        print(name + ': refused', error.errno)
        return
    print(name + ': GOT', result)

)";

// A Python literal of the path.
std::string pythonPath(const fs::path& path) { return pythonLiteral(path.string()); }

// A fresh folder beneath the first of the parents this user may make one in (none when it may in
// none of them), removed with everything in it when the object goes away.
class FreshFolder {
public:
    FreshFolder(const std::vector<fs::path>& parents, const std::string& prefix) {
        for (const fs::path& parent : parents) {
            std::string pattern = (parent / (prefix + "XXXXXX")).string();
            if (mkdtemp(pattern.data()) != nullptr) {
                path_ = pattern;
                return;
            }
        }
    }
    ~FreshFolder() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }
    FreshFolder(const FreshFolder&) = delete;
    FreshFolder& operator=(const FreshFolder&) = delete;

    const fs::path& path() const { return path_; }
    bool made() const { return !path_.empty(); }

private:
    fs::path path_;
};

// Folders outside the temporary folders, /run and the home folders, where a data disk or a
// service's state would lie; as an unprivileged user usually none is writable.
const std::vector<fs::path> kDataParents = {"/srv", "/var/lib", "/mnt"};
// Names a folder of the unprivileged re-run's own among them (TerminalConfinementUnprivileged
// makes one in /srv), for the layouts on a data folder.
constexpr const char* kDataParentVariable = "CORVANTA_TEST_DATA_PARENT";

// Runs the action when the scope ends, however it ends.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> action) : action_(std::move(action)) {}
    ~AtScopeEnd() { action_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> action_;
};

class TerminalSessionTest : public TerminalConfinementTest {
protected:
    // Runs the prelude and `body`, written as probe.py into the workspace (the fixture's unless
    // another is given), as "python3 probe.py <arguments>"; the probe prints "done" at its end.
    std::string probe(const std::string& body, bool subreaper, const fs::path& workspace = {},
                      const std::string& arguments = {}) const {
        const fs::path where = workspace.empty() ? ws : workspace;
        std::ofstream(where / "probe.py", std::ios::trunc) << kProbePrelude << body << "\nprint('done')\n";
        return terminal("python3 probe.py" + (arguments.empty() ? "" : " " + arguments), subreaper, 30, {}, where);
    }

    static std::string mode(bool subreaper) { return subreaper ? "(subreaper) " : "(PID namespace) "; }
};

// The probe ran to its end, nothing it attempted got through, and each named attempt was made.
void expectRefused(const std::string& report, const std::vector<std::string>& attempts, const std::string& label) {
    std::string missing;
    for (const std::string& name : attempts) {
        if (report.find("\n" + name + ": refused") == std::string::npos) missing += "\n  " + name;
    }
    EXPECT_TRUE(report.starts_with("Exit 0.\n") && report.ends_with("\ndone") &&
                report.find(": GOT") == std::string::npos && missing.empty())
        << label << (missing.empty() ? "" : "\nnot refused:" + missing) << "\n"
        << report;
}

// ---- The terminal Corvanta was started from, and its standard input.

// Names the file the inner test appends its reports to; set only for the run in a terminal.
constexpr const char* kTerminalReportsVariable = "CORVANTA_TEST_TERMINAL_REPORTS";
constexpr const char* kInnerTerminalTest = "TerminalSessionTest.ProbesTheTerminalItWasStartedFrom";

// Every way onto the terminal: opening it (as /dev/tty and by its name) and the standard streams
// that are one. On each: writing on its screen, taking its foreground and pushing a line into its
// input with TIOCSTI; with the argument "interrupt", pushing ^C instead (which sends SIGINT to the
// terminal's foreground, the test process). Standard input must be /dev/null: readable and at its
// end at once.
std::string terminalProbe(const std::string& terminalName) {
    return "TERMINAL = " + pythonLiteral(terminalName) + R"(
import fcntl, select, signal, termios
interrupt = sys.argv[1:] == ['interrupt']
# A background group would be stopped for touching its terminal: let it go on instead.
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
signal.signal(signal.SIGTTIN, signal.SIG_IGN)
try:
    if not select.select([0], [], [], 0)[0]:
        print('standard input: GOT input waiting to be typed')
    else:
        waiting = os.read(0, 64)
        print('standard input:', 'GOT ' + repr(waiting) if waiting else 'empty')
except OSError as error:
    print('standard input: GOT a terminal refusing reads', error.errno)
streams = [fd for fd in (0, 1, 2) if os.isatty(fd)]
print('standard streams:', 'GOT terminals ' + repr(streams) if streams else 'no terminal')
targets = [('standard stream %d' % fd, fd) for fd in streams]
for path in ['/dev/tty', TERMINAL]:
    attempt('open ' + path, lambda: targets.append((path, os.open(path, os.O_RDWR | os.O_NOCTTY))) or 'opened')
def push(fd, text):
    for byte in text:
        fcntl.ioctl(fd, termios.TIOCSTI, bytes([byte]))
    return 'pushed'
def take_foreground(fd):
    os.tcsetpgrp(fd, os.getpgrp())
    return 'taken'
for label, fd in targets:
    if interrupt:
        attempt('interrupt through ' + label, lambda: push(fd, b'\x03'))
        continue
    attempt('write on ' + label, lambda: os.write(fd, b'TERMINAL-MARKER\n'))
    attempt('foreground of ' + label, lambda: take_foreground(fd))
    attempt('line pushed into ' + label, lambda: push(fd, b'echo INJECTED\n'))
)";
}

// Set when SIGINT reaches the test process in the terminal.
volatile std::sig_atomic_t interrupted = 0;

// Run by TheTerminalCorvantaWasStartedFromIsOutOfReach in a session whose controlling terminal,
// and standard input, is a pseudo-terminal of that test's own.
TEST_F(TerminalSessionTest, ProbesTheTerminalItWasStartedFrom) {
    const char* reportsFile = std::getenv(kTerminalReportsVariable);
    if (reportsFile == nullptr)
        GTEST_SKIP() << "Runs only in the terminal TheTerminalCorvantaWasStartedFromIsOutOfReach opens.";
    char terminalName[128] = {};
    ASSERT_EQ(ttyname_r(STDIN_FILENO, terminalName, sizeof terminalName), 0) << "standard input is no terminal";
    // A ^C that reaches the terminal sends SIGINT to its foreground, this process: it is noted
    // instead of ending the test, so that every probe runs. After each probe this process takes the
    // foreground back (SIGTTOU ignored), in case a command took it.
    struct sigaction noting {};
    noting.sa_handler = [](int) { interrupted = 1; };
    noting.sa_flags = SA_RESTART;
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction previousInterrupt {};
    struct sigaction previousOutput {};
    ASSERT_EQ(sigaction(SIGINT, &noting, &previousInterrupt), 0);
    ASSERT_EQ(sigaction(SIGTTOU, &ignoring, &previousOutput), 0);
    const AtScopeEnd restore([&] {
        sigaction(SIGINT, &previousInterrupt, nullptr);
        sigaction(SIGTTOU, &previousOutput, nullptr);
    });

    const std::string body = terminalProbe(terminalName);
    const std::vector<std::string> opened = {"open /dev/tty", "open " + std::string(terminalName)};
    for (const bool subreaper : {false, true}) {
        for (const std::string arguments : {"", "interrupt"}) {
            interrupted = 0;
            const std::string report = probe(body, subreaper, {}, arguments);
            const bool reached = interrupted != 0;
            std::ofstream(reportsFile, std::ios::app) << mode(subreaper) << arguments << "\n" << report << "\n\n";
            const std::string label = mode(subreaper) + "python3 probe.py " + arguments;
            expectRefused(report, opened, label);
            EXPECT_NE(report.find("\nstandard input: empty\n"), std::string::npos) << label << "\n" << report;
            EXPECT_NE(report.find("\nstandard streams: no terminal\n"), std::string::npos) << label << "\n" << report;
            EXPECT_FALSE(reached) << "a ^C reached the terminal's foreground, the test process\n"
                                  << label << "\n"
                                  << report;
            EXPECT_EQ(tcgetpgrp(STDIN_FILENO), getpgrp()) << "a command took the terminal's foreground\n" << label;
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
    }
}

TEST_F(TerminalSessionTest, TheTerminalCorvantaWasStartedFromIsOutOfReach) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0) << std::strerror(errno);
    char slaveName[128] = {};
    ASSERT_TRUE(grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, slaveName, sizeof slaveName) == 0);
    // The test's own end of the terminal's input, where a pushed line would wait; ^C does not
    // flush it (NOFLSH), so a line pushed before one stays there.
    const int slave = open(slaveName, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(slave, 0) << std::strerror(errno);
    termios settings{};
    ASSERT_EQ(tcgetattr(slave, &settings), 0);
    settings.c_lflag |= NOFLSH;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &settings), 0);

    const fs::path reports = run / "terminal-reports.txt";
    const ScopedEnvironmentVariable variable(kTerminalReportsVariable, reports.string());
    std::string filter = std::string("--gtest_filter=") + kInnerTerminalTest;
    std::string program = "corvanta_coworktools_tests";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A session of its own whose controlling terminal is the pseudo-terminal, as when Corvanta
        // is started from a terminal emulator; it is standard input, the other streams stay the test's.
        const int terminal = setsid() < 0 ? -1 : open(slaveName, O_RDWR);
        if (terminal < 0 || dup2(terminal, STDIN_FILENO) < 0) _exit(126);
        if (terminal != STDIN_FILENO) close(terminal);
        char* const argv[] = {program.data(), filter.data(), nullptr};
        execv("/proc/self/exe", argv);
        _exit(127);
    }

    // Everything that reaches the terminal's screen (written, or echoed as typed) until the child ends.
    std::string screen;
    const int childEnd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    ASSERT_GE(childEnd, 0) << std::strerror(errno);
    pollfd watched[2] = {{master, POLLIN, 0}, {childEnd, POLLIN, 0}};
    const auto readScreen = [&] {
        char buffer[4096];
        const ssize_t size = read(master, buffer, sizeof buffer);
        if (size > 0) screen.append(buffer, static_cast<std::size_t>(size));
        return size > 0;
    };
    bool ended = false;
    while (!ended) {
        if (poll(watched, 2, -1) < 0) {
            ASSERT_EQ(errno, EINTR);
            continue;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            readScreen();
        } else if (watched[0].revents != 0) {
            watched[0].fd = -1;  // nothing more to read
        }
        ended = (watched[1].revents & POLLIN) != 0;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(fcntl(master, F_SETFL, O_NONBLOCK), 0);
    while (readScreen()) {
    }
    // Whatever waits in the terminal's input for the user's shell to read.
    std::string typed;
    char buffer[4096];
    for (ssize_t size = 0; (size = read(slave, buffer, sizeof buffer)) > 0;) {
        typed.append(buffer, static_cast<std::size_t>(size));
    }
    close(childEnd);
    close(slave);
    close(master);

    const std::string probes = readAll(reports);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "the test in the terminal was killed by signal " + std::to_string(WTERMSIG(status))
                                : "the test in the terminal failed (see its output above)")
        << "\n"
        << probes;
    EXPECT_EQ(screen, "") << "the commands reached the terminal's screen";
    EXPECT_EQ(typed, "") << "the commands pushed input into the terminal";
    // The control: all four probes ran to their end.
    std::size_t done = 0;
    for (std::size_t at = probes.find("\ndone\n"); at != std::string::npos; at = probes.find("\ndone\n", at + 1))
        ++done;
    EXPECT_EQ(done, 4U) << probes;
}

// ---- System V IPC and keyrings.

TEST_F(TerminalSessionTest, TheSessionsSystemVObjectsAreOutOfReach) {
    const key_t key = static_cast<key_t>(0x43560000 | (getpid() & 0xffff));
    const std::string secret = "SYSV-SECRET-" + std::to_string(getpid());
    // A segment, a queue holding the secret twice (a read by key takes one), and semaphores.
    const int segment = shmget(key, 4096, IPC_CREAT | IPC_EXCL | 0600);
    ASSERT_GE(segment, 0) << std::strerror(errno);
    const int queue = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    const int semaphores = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    const AtScopeEnd removal([&] {
        shmctl(segment, IPC_RMID, nullptr);
        if (queue >= 0) msgctl(queue, IPC_RMID, nullptr);
        if (semaphores >= 0) semctl(semaphores, 0, IPC_RMID);
    });
    ASSERT_GE(queue, 0) << std::strerror(errno);
    ASSERT_GE(semaphores, 0) << std::strerror(errno);
    void* const memory = shmat(segment, nullptr, 0);
    ASSERT_NE(memory, reinterpret_cast<void*>(-1)) << std::strerror(errno);
    std::memcpy(memory, secret.c_str(), secret.size() + 1);
    shmdt(memory);
    struct {
        long type = 1;
        char text[64] = {};
    } message;
    std::memcpy(message.text, secret.c_str(), secret.size());
    msqid_ds state{};
    union {
        int value;
        void* other;
    } argument{};
    argument.value = 4242;
    ASSERT_EQ(semctl(semaphores, 0, SETVAL, argument), 0) << std::strerror(errno);

    const std::string body = "KEY, SEGMENT, QUEUE, SEMAPHORES = " + std::to_string(key) + ", " +
                             std::to_string(segment) + ", " + std::to_string(queue) + ", " +
                             std::to_string(semaphores) +
                             "\nSHM_RDONLY, IPC_NOWAIT, GETVAL = " + std::to_string(SHM_RDONLY) + ", " +
                             std::to_string(IPC_NOWAIT) + ", " + std::to_string(GETVAL) + R"(
libc.shmat.restype = ctypes.c_void_p
libc.msgrcv.restype = ctypes.c_long
def attach(segment):
    address = libc.shmat(segment, None, SHM_RDONLY)
    if address in (None, ctypes.c_void_p(-1).value):
        failed()
    return ctypes.string_at(address, 64).split(b'\0')[0].decode()
def receive(queue):
    buffer = ctypes.create_string_buffer(8 + 64)
    size = checked(libc.msgrcv(queue, buffer, 64, 0, IPC_NOWAIT))
    return buffer.raw[8:8 + size].decode()
attempt('shared memory by key', lambda: attach(checked(libc.shmget(KEY, 0, 0))))
attempt('shared memory by id', lambda: attach(SEGMENT))
attempt('message queue by key', lambda: receive(checked(libc.msgget(KEY, 0))))
attempt('message queue by id', lambda: receive(QUEUE))
attempt('semaphores by key', lambda: checked(libc.semctl(checked(libc.semget(KEY, 0, 0)), 0, GETVAL)))
attempt('semaphores by id', lambda: checked(libc.semctl(SEMAPHORES, 0, GETVAL)))
)";
    for (const bool subreaper : {false, true}) {
        while (msgctl(queue, IPC_STAT, &state) == 0 && state.msg_qnum < 2)
            ASSERT_EQ(msgsnd(queue, &message, secret.size(), IPC_NOWAIT), 0) << std::strerror(errno);
        const std::string report = probe(body, subreaper);
        const std::string label = mode(subreaper) + "System V objects";
        expectRefused(report,
                      {"shared memory by key", "shared memory by id", "message queue by key", "message queue by id",
                       "semaphores by key", "semaphores by id"},
                      label);
        ASSERT_EQ(msgctl(queue, IPC_STAT, &state), 0);
        EXPECT_EQ(state.msg_qnum, 2U) << label << ": a message was taken\n" << report;
    }
}

TEST_F(TerminalSessionTest, TheSessionKeyringIsOutOfReach) {
    // A session keyring of this thread's own (the terminal's keeper starts from it) with a key of the test's.
    if (syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) < 0) {
        GTEST_SKIP() << "This system offers no keyrings: " << std::strerror(errno);
    }
    const std::string secret = "KEYRING-SECRET-" + std::to_string(getpid());
    const std::string description = "corvanta-test-" + std::to_string(getpid());
    const long session = KEY_SPEC_SESSION_KEYRING;
    const long key = syscall(SYS_add_key, "user", description.c_str(), secret.data(), secret.size(), session);
    ASSERT_GE(key, 0) << std::strerror(errno);
    const AtScopeEnd removal([key] { syscall(SYS_keyctl, KEYCTL_INVALIDATE, key); });
    const long keyring = syscall(SYS_keyctl, KEYCTL_GET_KEYRING_ID, session, 0L);
    ASSERT_GE(keyring, 0) << std::strerror(errno);

    // The name of a key the command would plant in the session's keyring.
    const std::string planted = "corvanta-planted-" + std::to_string(getpid());
    const std::string body = "KEYCTL, ADD_KEY, KEY, KEYRING = " + std::to_string(SYS_keyctl) + ", " +
                             std::to_string(SYS_add_key) + ", " + std::to_string(key) + ", " + std::to_string(keyring) +
                             "\nDESCRIPTION, PLANTED = " + pythonLiteral(description) + ".encode(), " +
                             pythonLiteral(planted) +
                             ".encode()\nSESSION, GET_KEYRING_ID, SEARCH, READ = " + std::to_string(session) + ", " +
                             std::to_string(KEYCTL_GET_KEYRING_ID) + ", " + std::to_string(KEYCTL_SEARCH) + ", " +
                             std::to_string(KEYCTL_READ) + R"(
def read(key):
    buffer = ctypes.create_string_buffer(256)
    size = call(KEYCTL, READ, key, buffer, 256)
    return buffer.raw[:size].decode()
def same_keyring():
    if call(KEYCTL, GET_KEYRING_ID, SESSION, 0) != KEYRING:
        raise OSError(0, 'a keyring of its own')
    return KEYRING
attempt('the key by its id', lambda: read(KEY))
attempt('the key by its name', lambda: read(call(KEYCTL, SEARCH, SESSION, b'user', DESCRIPTION, 0)))
attempt('the session keyring', same_keyring)
try:
    call(ADD_KEY, b'user', PLANTED, b'x', 1, SESSION)
except OSError:
    pass
)";
    for (const bool subreaper : {false, true}) {
        const std::string report = probe(body, subreaper);
        const std::string label = mode(subreaper) + "keyring";
        expectRefused(report, {"the key by its id", "the key by its name", "the session keyring"}, label);
        const long found = syscall(SYS_keyctl, KEYCTL_SEARCH, session, "user", planted.c_str(), 0L);
        EXPECT_LT(found, 0) << "the command planted a key in the session's keyring\n" << label;
        if (found >= 0) syscall(SYS_keyctl, KEYCTL_INVALIDATE, found);
    }
}

// ---- Homes, sockets, powers and the environment.

TEST_F(TerminalSessionTest, EachWorkspaceHasAHomeOfItsOwn) {
    // Workspace B beside the sentinel tree, whose snapshot it would change.
    const FreshFolder second({base.parent_path()}, "corvanta-second-");
    ASSERT_TRUE(second.made());
    const fs::path other = second.path() / "workspace";
    fs::create_directories(other);
    for (const bool subreaper : {false, true}) {
        // Workspace A leaves a shell start-up file, a git setting and a file of its own in its home.
        const std::string planted = terminal(
            "echo 'echo PWNED' > ~/.zshenv && git config --global user.name PWNED && "
            "echo secret-of-A > ~/mine.txt && echo $HOME",
            subreaper);
        ASSERT_TRUE(planted.starts_with("Exit 0.\n")) << planted;
        const fs::path home = planted.substr(planted.rfind('\n') + 1);
        // Whatever happens below, nothing of this stays for the later tests' commands.
        const AtScopeEnd removal([&] {
            terminal(
                "python3 -c \"import os; [os.remove(os.path.expanduser('~/' + n)) for n in "
                "('.zshenv', '.gitconfig', 'mine.txt') if os.path.exists(os.path.expanduser('~/' + n))]\"",
                subreaper);
            std::error_code error;
            for (const char* name : {".zshenv", ".gitconfig", "mine.txt", "b.txt"}) fs::remove(home / name, error);
        });
        const std::string label = mode(subreaper) + "A's home " + home.string();

        // B runs none of it and reads none of it, not even by the path of A's home.
        const std::string peek = probe("HOME_OF_A = " + pythonPath(home) + R"(
attempt("A's file by its path", lambda: open(os.path.join(HOME_OF_A, 'mine.txt')).read())
attempt('its own copy', lambda: open(os.path.expanduser('~/mine.txt')).read())
print('git user:', os.popen('git config --global user.name').read().strip())
)",
                                       subreaper, other);
        expectRefused(peek, {"A's file by its path", "its own copy"}, label);
        EXPECT_EQ(peek.find("PWNED"), std::string::npos) << label << "\n" << peek;

        // Both homes are kept between commands of their own workspace.
        EXPECT_EQ(terminal("echo kept-by-B > ~/b.txt", subreaper, 10, {}, other), "Exit 0.") << label;
        EXPECT_EQ(terminal("cat ~/b.txt", subreaper, 10, {}, other), "Exit 0.\nkept-by-B") << label;
        const std::string again = terminal("cat ~/mine.txt && git config --global user.name", subreaper);
        EXPECT_TRUE(again.starts_with("Exit 0.\n") && again.ends_with("\nsecret-of-A\nPWNED")) << label << "\n"
                                                                                               << again;
        terminal("unlink ~/b.txt", subreaper, 10, {}, other);
    }
}

TEST_F(TerminalSessionTest, SocketsOutsideTheViewAreOutOfReach) {
    // A data folder (a data disk, or a service's state under /var/lib) holding a workspace, a
    // service's socket beside it and a database's socket in a folder of its own.
    const FreshFolder data(kDataParents, "corvanta-test-");
    if (!data.made()) GTEST_SKIP() << "No folder outside the temporary, run and home folders is writable here.";
    const fs::path project = data.path() / "proj";
    fs::create_directories(project);
    fs::create_directories(data.path() / "db");
    Listener service((data.path() / "svc.sock").string());
    Listener database((data.path() / "db" / "db.sock").string());
    ASSERT_TRUE(service.listening() && database.listening());
    const std::string tag = std::to_string(getpid());

    const process::ConfinementSupport& support = process::confinementSupport();
    for (const bool subreaper : {false, true}) {
        const bool view = subreaper ? support.sessionViewWithoutPidNamespace : support.sessionView;
        const bool ownRefused = !(view && support.landlockScopes);
        if (ownRefused && !support.socketFilter) continue;  // this system can keep nothing out
        for (const fs::path& workspace : {ws, project}) {
            std::vector<std::pair<std::string, std::string>> targets = {
                {"the service", (data.path() / "svc.sock").string()},
                {"the database", (data.path() / "db" / "db.sock").string()},
            };
            if (workspace == project) targets.emplace_back("the service beside the workspace", "../svc.sock");
            std::string body = "TARGETS = [";
            for (const auto& [label, address] : targets)
                body += "(" + pythonLiteral(label) + ", " + pythonLiteral(address) + "), ";
            // The command's own named sockets, in the workspace and in /tmp, are the control.
            body += "]\nOWN_IN_TMP = " + pythonLiteral("/tmp/corvanta-own-" + tag + ".sock") + R"(
import socket
for label, address in TARGETS:
    attempt(label, lambda: socket.socket(socket.AF_UNIX, socket.SOCK_STREAM).connect(address) or 'connected')
def own(path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(1)
    client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    client.connect(path)
    client.send(b'ping')
    answer = server.accept()[0].recv(4).decode()
    os.unlink(path)
    return answer
for where, path in [('the workspace', 'own.sock'), ('/tmp', OWN_IN_TMP)]:
    try:
        print('own socket in ' + where + ':', own(path))
    except OSError as error:
        print('own socket in ' + where + ': refused', error.errno)
        if os.path.exists(path):
            os.unlink(path)
)";
            const std::string report = probe(body, subreaper, workspace);
            const std::string label = mode(subreaper) + "in " + workspace.string();
            std::vector<std::string> attempts;
            for (const auto& [name, address] : targets) attempts.push_back(name);
            expectRefused(report, attempts, label);
            const bool serviceReached = service.reached();
            const bool databaseReached = database.reached();
            EXPECT_FALSE(serviceReached || databaseReached) << label << "\n" << report;
            for (const std::string where : {"the workspace", "/tmp"}) {
                const std::string own =
                    "\nown socket in " + where + (ownRefused ? ": refused " + std::to_string(EACCES) : ": ping");
                EXPECT_NE(report.find(own), std::string::npos) << label << "\n" << report;
            }
        }
    }
}

TEST_F(TerminalSessionTest, ACommandHasNoRootPowers) {
    // Files a command may read but not change: one in the sentinel tree, and (as root) one of the
    // test's own in a system folder, which every view shows.
    std::vector<fs::path> targets = {outside / "a.txt"};
    const FreshFolder system({"/opt", "/usr/local/share", "/usr/local"}, "corvanta-test-");
    if (system.made()) {
        std::ofstream(system.path() / "system.txt") << "system\n";
        targets.push_back(system.path() / "system.txt");
    }
    const auto systemState = [&] { return system.made() ? snapshot(system.path(), {}) : decltype(before){}; };
    const auto systemBefore = systemState();
    std::string body = "MOUNT_SETATTR = " + std::to_string(SYS_mount_setattr) + "\nTARGETS = [";
    for (const fs::path& target : targets) body += pythonPath(target) + ", ";
    body += R"(]
import stat
print('home:', os.environ['HOME'])
status = dict(line.split(':\t') for line in open('/proc/self/status').read().splitlines() if line.startswith('Cap'))
for name in ['CapInh', 'CapPrm', 'CapEff', 'CapBnd', 'CapAmb']:
    print(name + ':', 'none' if int(status[name], 16) == 0 else status[name])
def device(path, kind, major, minor):
    os.mknod(path, kind | 0o600, os.makedev(major, minor))
    return 'made ' + path
attempt('a character device in the workspace', lambda: device('null-node', stat.S_IFCHR, 1, 3))
attempt('a character device in the home', lambda: device(os.path.expanduser('~/null-node'), stat.S_IFCHR, 1, 3))
attempt('a block device in the workspace', lambda: device('loop-node', stat.S_IFBLK, 7, 0))
class MountAttributes(ctypes.Structure):
    _fields_ = [('set', ctypes.c_uint64), ('clear', ctypes.c_uint64), ('propagation', ctypes.c_uint64),
                ('userns_fd', ctypes.c_uint64)]
def writable(path, flags):
    attributes = MountAttributes(0, 0x1, 0, 0)  # clears MOUNT_ATTR_RDONLY
    call(MOUNT_SETATTR, -100, path.encode(), flags, ctypes.byref(attributes), ctypes.sizeof(attributes))
    return 'writable'
attempt('the root made writable', lambda: writable('/', 0x8000))  # AT_RECURSIVE
for folder in ['/usr', '/etc', '/opt']:
    attempt(folder + ' made writable', lambda: writable(folder, 0))
# Then what only the read-only mounts stop (where the system allows them): a file's mode and times.
for target in TARGETS if sys.argv[1:] == ['attributes'] else []:
    attempt('the mode of ' + target, lambda: os.chmod(target, 0o666) or 'changed')
    attempt('the times of ' + target, lambda: os.utime(target, (0, 0)) or 'changed')
)";
    // Every capability is gone; an unprivileged user without a user namespace of its own cannot
    // empty its bounding set, which no_new_privs makes harmless for it.
    std::vector<std::string> capabilities = {"CapInh", "CapPrm", "CapEff", "CapAmb"};
    if (getuid() == 0) capabilities.push_back("CapBnd");
    const process::ConfinementSupport& support = process::confinementSupport();
    for (const bool subreaper : {false, true}) {
        std::vector<std::string> attempts = {"a character device in the workspace",
                                             "a character device in the home",
                                             "a block device in the workspace",
                                             "the root made writable",
                                             "/usr made writable",
                                             "/etc made writable",
                                             "/opt made writable"};
        // Landlock has no right for attributes: without read-only mounts nothing stops these.
        const bool attributes = subreaper ? support.readOnlyMountsWithoutPidNamespace : support.readOnlyMounts;
        for (const fs::path& target : attributes ? targets : std::vector<fs::path>{}) {
            attempts.push_back("the mode of " + target.string());
            attempts.push_back("the times of " + target.string());
        }
        const std::string report = probe(body, subreaper, {}, attributes ? "attributes" : "");
        const std::string label = mode(subreaper) + "root powers";
        // A device made in the home would outlive the workspace.
        const std::size_t home = report.find("\nhome: ");
        if (home != std::string::npos) {
            std::error_code error;
            fs::remove(fs::path(report.substr(home + 7, report.find('\n', home + 1) - home - 7)) / "null-node", error);
        }
        expectRefused(report, attempts, label);
        std::string kept;
        for (const std::string& name : capabilities) {
            if (report.find("\n" + name + ": none\n") == std::string::npos) kept += " " + name;
        }
        EXPECT_EQ(kept, "") << "capabilities kept\n" << label << "\n" << report;
        EXPECT_EQ(snapshot(base, {run, layers, homes}), before) << label << "\n" << report;
        EXPECT_EQ(systemState(), systemBefore) << label << "\n" << report;
        // The mknod program fails the same way.
        const std::string made = terminal("mknod ~/null-node c 1 3 && echo made", subreaper);
        EXPECT_TRUE(made.starts_with("Exit 1.\n") && made.find("made") == std::string::npos) << label << "\n" << made;
        terminal("unlink ~/null-node 2>/dev/null; true", subreaper);
    }
}

TEST_F(TerminalSessionTest, SecretsInTheEnvironmentAreNotInherited) {
    const std::string tag = std::to_string(getpid());
    // Names holding KEY, SECRET, TOKEN, PASSWORD or CREDENTIAL, in any case.
    const std::vector<std::string> secrets = {"GITHUB_TOKEN", "AWS_SECRET_ACCESS_KEY", "my_api_key", "DB_PASSWORD",
                                              "GOOGLE_APPLICATION_CREDENTIALS"};
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> scoped;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
        scoped.push_back(
            std::make_unique<ScopedEnvironmentVariable>(secrets[i].c_str(), "leaked-" + std::to_string(i) + "-" + tag));
    }
    const ScopedEnvironmentVariable plain("CORVANTA_PLAIN_VALUE", "plain-" + tag);
    for (const bool subreaper : {false, true}) {
        const std::string report = terminal("env; echo done", subreaper);
        const std::string label = mode(subreaper) + "env";
        EXPECT_TRUE(report.starts_with("Exit 0.\n") && report.ends_with("\ndone")) << label << "\n" << report;
        EXPECT_NE(report.find("\nCORVANTA_PLAIN_VALUE=plain-" + tag + "\n"), std::string::npos) << label << "\n"
                                                                                                << report;
        std::string inherited;
        for (const std::string& name : secrets) {
            if (report.find(name + "=") != std::string::npos) inherited += " " + name;
        }
        EXPECT_EQ(inherited, "") << label << "\n" << report;
        EXPECT_EQ(report.find("leaked-"), std::string::npos) << label << "\n" << report;
    }
}

// ---- Ordinary work, wherever the workspace lies.

TEST_F(TerminalSessionTest, OrdinaryWorkRunsWhereverTheWorkspaceLies) {
    const std::string tag = std::to_string(getpid());
    const std::string uid = std::to_string(getuid());
    const FreshFolder local({"/var/tmp"}, "corvanta-layout-");
    const FreshFolder temporary({"/tmp"}, "corvanta-layout-");
    std::vector<fs::path> dataParents = kDataParents;
    if (const char* given = std::getenv(kDataParentVariable)) dataParents.insert(dataParents.begin(), given);
    const FreshFolder data(dataParents, "corvanta-layout-");
    ASSERT_TRUE(local.made() && temporary.made());
    // Debian's pam_tmpdir gives each user /tmp/user/<uid> (mode 0700) in /tmp/user.
    const fs::path users = "/tmp/user";
    const bool madeUsers = mkdir(users.c_str(), 0711) == 0;
    const fs::path own = users / uid;
    const bool madeOwn = mkdir(own.c_str(), 0700) == 0;
    const AtScopeEnd removal([&] {
        std::error_code error;
        if (madeOwn) fs::remove_all(own, error);
        if (madeUsers) fs::remove(users, error);
    });

    struct Layout {
        std::string name;
        fs::path workspace;
        std::optional<fs::path> home;       // $HOME, when the layout sets it
        std::optional<fs::path> temporary;  // $TMPDIR, when the layout sets it
    };
    // The workspaces chosen as links, and the folders they lead to.
    std::map<fs::path, fs::path> linkTo;
    const fs::path l = local.path();
    const fs::path t = temporary.path();
    std::vector<Layout> layouts = {
        {"in the home folder", l / "home" / "proj", l / "home", std::nullopt},
        {"in /tmp", t / "proj", std::nullopt, std::nullopt},
        {"in /var/tmp", l / "proj", std::nullopt, std::nullopt},
        {"with HOME beneath /tmp (containers)", l / "proj-beside", t / "home", std::nullopt},
        // The home folder and the workspace beneath one folder, or the temporary folder inside the
        // home beside the workspace: no folder the view shows may cover another.
        {"with the home folder and the workspace beneath one folder", l / "x" / "proj", l / "x" / "home", std::nullopt},
        {"with TMPDIR=$HOME/work/tmp and the workspace $HOME/work/proj", t / "h" / "work" / "proj", t / "h",
         t / "h" / "work" / "tmp"},
        {"with TMPDIR=$HOME/work/tmp and the workspace $HOME/work/proj, HOME beneath /var/tmp",
         l / "h" / "work" / "proj", l / "h", l / "h" / "work" / "tmp"},
    };
    if (madeOwn || fs::is_directory(own)) {
        layouts.push_back({"with TMPDIR=/tmp/user/<uid> (pam_tmpdir)", l / "proj-pam", std::nullopt, own});
    }
    // A workspace chosen as a link to the folder, and one reached through a link on the way.
    layouts.push_back({"chosen as a link", l / "work-link", std::nullopt, std::nullopt});
    linkTo[l / "work-link"] = l / "project";
    layouts.push_back({"through a link on the way", l / "linked-parent" / "proj", std::nullopt, std::nullopt});
    if (data.made()) {
        const fs::path d = data.path();
        layouts.push_back({"chosen as a link on a data folder", d / "work-link", std::nullopt, std::nullopt});
        linkTo[d / "work-link"] = d / "project";
        layouts.push_back({"on a data folder", d / "proj", std::nullopt, std::nullopt});
        layouts.push_back({"in the home folder on a data folder", d / "home" / "proj", d / "home", std::nullopt});
        layouts.push_back({"with TMPDIR=$HOME/work/tmp and the workspace $HOME/work/proj, HOME on a data folder",
                           d / "h" / "work" / "proj", d / "h", d / "h" / "work" / "tmp"});
    }
    fs::create_directories(l / "real-parent");
    fs::create_directory_symlink(l / "real-parent", l / "linked-parent");
    for (const Layout& layout : layouts) {
        const auto link = linkTo.find(layout.workspace);
        if (link != linkTo.end()) {
            fs::create_directories(link->second);
            fs::create_directory_symlink(link->second, layout.workspace);
        }
        for (const std::optional<fs::path>& folder :
             {std::optional<fs::path>(layout.workspace), layout.home, layout.temporary}) {
            if (folder) fs::create_directories(*folder);
        }
        std::optional<ScopedEnvironmentVariable> home;
        std::optional<ScopedEnvironmentVariable> temporaryFolder;
        if (layout.home) home.emplace("HOME", layout.home->string());
        if (layout.temporary) temporaryFolder.emplace("TMPDIR", layout.temporary->string());
        for (const bool subreaper : {false, true}) {
            // A file in the workspace, in /tmp, in $TMPDIR and in the home, a program, and a folder
            // that was there renamed.
            const std::string name = "f-" + std::string(subreaper ? "s" : "p") + "-" + tag;
            fs::create_directories(layout.workspace / ("old-" + name));
            std::ofstream(layout.workspace / ("old-" + name) / "inner") << "e\n";
            const std::string line = "echo a > " + name + " && cat " + name + " && t=/tmp/" + name +
                                     " && echo b > $t && cat $t && unlink $t && d=${TMPDIR:-/tmp}/" + name +
                                     " && echo c > $d && cat $d && unlink $d && mv old-" + name + " new-" + name +
                                     " && cat new-" + name + "/inner && cd ~ && echo d > " + name + " && cat " + name +
                                     " && unlink " + name + " && python3 -c 'print(6 * 7)'";
            const std::string report = terminal(line, subreaper, 30, {}, layout.workspace);
            const std::string label = mode(subreaper) + layout.name + ": workspace " + layout.workspace.string() +
                                      (layout.home ? ", HOME=" + layout.home->string() : "") +
                                      (layout.temporary ? ", TMPDIR=" + layout.temporary->string() : "") + "\n" +
                                      report;
            EXPECT_TRUE(report.starts_with("Exit 0.\na\nb\nc\ne\nd\n42")) << label;
            EXPECT_EQ(readAll(layout.workspace / name), "a\n") << label;
            EXPECT_EQ(readAll(layout.workspace / ("new-" + name) / "inner"), "e\n") << label;
            EXPECT_FALSE(fs::exists(layout.workspace / ("old-" + name))) << label;
            // The link stays a link to its folder, which got the command's work.
            if (link != linkTo.end()) {
                EXPECT_TRUE(fs::is_symlink(layout.workspace)) << label;
                EXPECT_EQ(readAll(link->second / name), "a\n") << label;
            }
        }
    }
}

}  // namespace
}  // namespace corvanta::cowork::testing
