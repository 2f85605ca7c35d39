#include "library_state.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace qz {
namespace {

enum class Phase { unstarted, running, stopped };

struct Holder {
  std::mutex lock;  // guards state and phase
  std::shared_ptr<const LibraryState> state;
  Phase phase = Phase::unstarted;
};

// Built in static storage and never destroyed: a static destructor at exit would drop the state
// under a host thread that is still inside an export.
Holder& holder() {
  alignas(Holder) static unsigned char storage[sizeof(Holder)];
  static Holder* const h = ::new (storage) Holder();
  return *h;
}

}  // namespace

LibraryState::LibraryState(Config c) : m_config(std::move(c)), m_stop_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LibraryState::~LibraryState() {
  if (m_stop_fd >= 0) ::close(m_stop_fd);
}

void LibraryState::signal_stop() const {
  const uint64_t one = 1;
  ssize_t ignored = ::write(m_stop_fd, &one, sizeof one);
  (void)ignored;
}

std::shared_ptr<const LibraryState> library_state() {
  Holder& h = holder();
  std::lock_guard lock(h.lock);
  if (!h.state && h.phase == Phase::unstarted) h.state = std::make_shared<const LibraryState>(load_config());
  return h.state;
}

void state_start() {
  auto fresh = std::make_shared<const LibraryState>(load_config());
  Holder& h = holder();
  std::lock_guard lock(h.lock);
  h.state = std::move(fresh);
  h.phase = Phase::running;
}

void state_stop() {
  std::shared_ptr<const LibraryState> last;
  Holder& h = holder();
  {
    std::lock_guard lock(h.lock);
    last = std::move(h.state);
    h.phase = Phase::stopped;
  }
  if (last) last->signal_stop();  // a wait begun after the threads' stop still ends at once
}

}  // namespace qz
