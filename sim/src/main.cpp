// qzsim: a simulated storage appliance speaking the management protocol on loopback.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "request_log.h"
#include "sim_config.h"
#include "simulator.h"

namespace {

// The usage text repeats this number, so change both together.
constexpr int kDefaultTimeLimitSeconds = 300;

const char kUsage[] =
    "usage: qzsim [--config FILE] [--listen ADDR:PORT]... [--log FILE] [--time-limit SECONDS]\n"
    "  --config FILE        settings (see README.md: sim/ of the source tree, share/doc/qzsim/ where installed)\n"
    "  --listen ADDR:PORT   controller address, replaces the file's; give two for a dual-controller unit;\n"
    "                       port 0 picks one free port for all\n"
    "  --log FILE           request log (default: standard output)\n"
    "  --time-limit SECONDS stop after this long (default 300)\n";

// An empty string or list means that the option was not given.
struct SArgs {
    std::string configPath;
    std::vector<qzsim::SEndpoint> listen;
    std::string logPath;
    int timeLimitSeconds = kDefaultTimeLimitSeconds;
};

// False with an empty err means that help was asked for, false with a text is a usage error; main
// picks the stream and exit code by this.
bool ParseArgs(int argc, char** argv, SArgs& args, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--help" || opt == "-h") {
            err.clear();
            return false;
        }
        // All options but help take a value, so this test comes before the name is looked at: an
        // unknown option in last place is reported as missing its value.
        if (i + 1 >= argc) {
            err = "missing value after " + opt;
            return false;
        }
        std::string value = argv[++i];
        if (opt == "--config") {
            args.configPath = value;
        } else if (opt == "--log") {
            args.logPath = value;
        } else if (opt == "--listen") {
            qzsim::SEndpoint ep;
            // A third address is refused with the same message as a malformed one.
            if (!qzsim::ParseEndpoint(value, ep, true) || args.listen.size() >= 2) {
                err = "bad --listen " + value;
                return false;
            }
            args.listen.push_back(ep);
        } else if (opt == "--time-limit") {
            char* end = nullptr;
            long secs = std::strtol(value.c_str(), &end, 10);
            // The whole value must be a number from 1 to 604800, which is seven days: "60s" fails
            // because end stops at the "s". The range also makes the cast to int below lossless.
            if (end == value.c_str() || *end != '\0' || secs < 1 || secs > 7 * 24 * 3600) {
                err = "bad --time-limit " + value;
                return false;
            }
            args.timeLimitSeconds = static_cast<int>(secs);
        } else {
            err = "unknown option " + opt;
            return false;
        }
    }
    return true;
}

bool LoadConfig(const SArgs& args, qzsim::SSimConfig& cfg, std::string& err) {
    if (!args.configPath.empty()) {
        std::ifstream in(args.configPath);
        if (!in) {
            err = "cannot read " + args.configPath;
            return false;
        }
        auto parsed = qzsim::ParseSimConfig(in, std::filesystem::path(args.configPath).parent_path(), err);
        if (!parsed) {
            err = args.configPath + ": " + err;
            return false;
        }
        cfg = std::move(*parsed);
    }
    // Addresses from the command line replace the file's list as a whole; they are not added to
    // it.
    if (!args.listen.empty()) cfg.controllers = args.listen;
    return true;
}

// Waits for the time limit or SIGINT/SIGTERM (blocked in every thread); returns the reason.
std::string WaitForEnd(const sigset_t& signals, int seconds) {
    // A signalfd delivers only signals that are blocked, so main must set the mask first. If it
    // fails, fd is -1 and the poll below watches nothing and serves as a plain sleep until the
    // time limit.
    int fd = signalfd(-1, &signals, SFD_CLOEXEC);
    // The steady clock keeps the limit right when the system time is changed.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string reason = "time limit reached";
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pfd{fd, POLLIN, 0};
        // Waits at most a second at a time, which also keeps the value within int. A timeout or a
        // failed poll just goes round again with the remaining time worked out anew.
        int ready = ::poll(&pfd, fd < 0 ? 0 : 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        signalfd_siginfo info{};
        if (ready > 0 && ::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            reason = std::string("signal ") + strsignal(static_cast<int>(info.ssi_signo));
            break;
        }
    }
    if (fd >= 0) ::close(fd);
    return reason;
}

}  // namespace

// Returns 0 after help or a normal end, 2 for bad arguments, settings or log file, and 1 when the
// simulator cannot start.
int main(int argc, char** argv) {
    SArgs args;
    std::string err;
    if (!ParseArgs(argc, argv, args, err)) {
        if (!err.empty()) std::fprintf(stderr, "qzsim: %s\n", err.c_str());
        std::fputs(kUsage, err.empty() ? stdout : stderr);
        return err.empty() ? 0 : 2;
    }
    qzsim::SSimConfig cfg;
    if (!LoadConfig(args, cfg, err)) {
        std::fprintf(stderr, "qzsim: %s\n", err.c_str());
        return 2;
    }
    qzsim::CRequestLog log;
    if (!log.Open(args.logPath, err)) {
        std::fprintf(stderr, "qzsim: %s\n", err.c_str());
        return 2;
    }

    // Blocked before any thread starts, so that only the wait below takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A write to a connection the client has closed would otherwise end the process; ignored, it
    // fails with an error that the writer can report.
    signal(SIGPIPE, SIG_IGN);

    // log is declared before sim and so is destroyed after it.
    qzsim::CSimulator sim(std::move(cfg), log);
    if (!sim.Start(err)) {
        std::fprintf(stderr, "qzsim: %s\n", err.c_str());
        return 1;
    }
    for (const qzsim::SEndpoint& ep : sim.Endpoints()) {
        // When the log is standard output, the printed line below already tells the address, so
        // the event is left out.
        if (!log.ToStdout()) log.Event(ep.Text(), "listening");
        std::printf("listening %s\n", ep.Text().c_str());
    }
    // Standard output is fully buffered when it goes to a pipe or file, and the program now waits;
    // without the flush a script would not see the addresses until the end.
    std::fflush(stdout);

    std::string reason = WaitForEnd(signals, args.timeLimitSeconds);
    // The simulator is stopped first, then the closing lines are logged.
    sim.Stop();
    for (const qzsim::SEndpoint& ep : sim.Endpoints()) log.Event(ep.Text(), "stopped: " + reason);
    return 0;
}
