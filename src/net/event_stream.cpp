/*
 * Implements the per-connection event queue and a lookup of a connection's own socket. Push and
 * Close add to an eventfd counter under the lock. Wait first takes queued items directly, then
 * sleeps in poll until that counter or the peer socket fires. Because the counter persists, a Push
 * between Wait's check and its poll still wakes it.
 */
#include "net/event_stream.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace brisklet {

EventStream::EventStream() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventStream::~EventStream() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void EventStream::Signal() {
  // Without a wake-up descriptor, Push and Close are seen only when Wait's poll times out or the
  // peer hangs up.
  if (wakeFd_ < 0) return;
  uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void EventStream::Push(std::string item) {
  MutexLock lock(mu_);
  if (closed_) return;
  items_.push_back(std::move(item));
  Signal();
}

void EventStream::Close() {
  MutexLock lock(mu_);
  closed_ = true;
  Signal();
}

EventStream::Wake EventStream::Wait(int peerFd, std::chrono::milliseconds timeout, std::deque<std::string>& out) {
  {
    MutexLock lock(mu_);
    if (closed_) return Wake::Ended;
    if (!items_.empty()) {
      // Swapping hands any earlier contents of out back to the queue, so callers pass it empty.
      out.swap(items_);
      return Wake::Items;
    }
  }
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {peerFd, POLLRDHUP, 0}};
  nfds_t count = peerFd >= 0 ? 2 : 1;
  int n;
  do {
    n = ::poll(fds, count, static_cast<int>(timeout.count()));
  } while (n < 0 && errno == EINTR);
  // A hang-up ends the stream even when items are still queued.
  if (count == 2 && (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return Wake::Ended;
  if (fds[0].revents & POLLIN) {
    // One read resets the eventfd counter however many Signal calls added to it.
    uint64_t drained;
    (void)!::read(wakeFd_, &drained, sizeof drained);
  }
  MutexLock lock(mu_);
  if (closed_) return Wake::Ended;
  // A wake-up with no items returns Items with out left unchanged, so the caller does not count it
  // as an idle period.
  if (items_.empty()) return n == 0 ? Wake::Idle : Wake::Items;  // a stale wake-up is no idle period
  out.swap(items_);
  return Wake::Items;
}

int FindLoopbackConnection(int localPort, int remotePort) {
  if (localPort <= 0 || remotePort <= 0) return -1;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    long fd = std::strtol(e->d_name, &end, 10);
    // Skips ".", ".." and any other non-numeric name, and the directory's own descriptor.
    if (end == e->d_name || *end != '\0' || fd == ::dirfd(dir)) continue;
    sockaddr_in local{}, peer{};
    socklen_t llen = sizeof local, plen = sizeof peer;
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != localPort) continue;
    if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    if (peer.sin_family != AF_INET || ntohs(peer.sin_port) != remotePort) continue;
    if (ntohl(peer.sin_addr.s_addr) != INADDR_LOOPBACK) continue;
    // The descriptor is returned as is, not duplicated, so its current holder still owns and
    // closes it.
    found = static_cast<int>(fd);
    break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace brisklet
