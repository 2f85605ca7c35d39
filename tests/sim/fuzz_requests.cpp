// Feeds arbitrary request bytes to one simulated controller over a socket pair.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <thread>

#include "controller.h"
#include "request_log.h"
#include "sim_config.h"

namespace {

struct SHarness {
    SHarness() {
        std::istringstream text(
            "controller 127.0.0.2:2001\n"
            "account power_admin simpass\n"
            "pushback 127.0.0.1:1\n"
            "pushback_wait_ms 0\n"
            "system_error disk failed\n"
            "io_timeout_ms 50\n");
        std::string err;
        cfg = *qzsim::ParseSimConfig(text, {}, err);
        log.Open("/dev/null", err);
    }
    qzsim::SSimConfig cfg;
    qzsim::CRequestLog log;
    std::atomic<bool> stop{false};
};

}  // namespace

// Both objects are static, so they are built on the first input and reused; whatever the
// controller remembers carries over to later inputs. The harness comes first because the
// controller is built from its members.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SHarness harness;
    static qzsim::CSimController controller(harness.cfg, harness.cfg.controllers[0], "127.0.0.3", harness.log,
                                            harness.stop);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return 0;
    // The client side writes everything and reads the answers away, so that neither side blocks.
    std::thread client([fd = pair[0], data, size] {
        size_t done = 0;
        while (done < size) {
            // A send may take only part of the data. MSG_NOSIGNAL turns a write to a closed peer
            // into an error instead of a SIGPIPE that would end the process.
            ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        ::close(fd);
    });
    // Serve runs on this thread while the client feeds it. The join ends only after the client's
    // recv loop sees the controller's end closed, and it keeps data valid for the client's whole
    // life.
    controller.Serve(qzsim::CSocket(pair[1]));
    client.join();
    return 0;
}
