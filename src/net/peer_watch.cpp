/*
 * Finds the descriptor of a request's connection and reports when its peer leaves. FindPeerSocket
 * scans this process's descriptors for sockets whose peer address text and port match.
 * PeerHasClosed asks poll, without waiting, whether the peer hung up. PeerWatch runs a thread that
 * holds mu_, wakes every interval or on notify, checks the descriptor, and calls onGone once
 * before exiting; the destructor sets done_, wakes that thread and joins it.
 */
#include "net/peer_watch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace brisklet::net {

namespace {

// The peer of fd as "address" and port, when fd is a connected IPv4 or IPv6 socket.
bool peerOf(int fd, std::string& addr, int& port) {
  sockaddr_storage ss{};
  socklen_t len = sizeof(ss);
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return false;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (ss.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
    if (!::inet_ntop(AF_INET, &in->sin_addr, text.data(), text.size())) return false;
    port = ntohs(in->sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
    if (!::inet_ntop(AF_INET6, &in6->sin6_addr, text.data(), text.size())) return false;
    port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  addr = text.data();
  return true;
}

}  // namespace

int FindPeerSocket(const std::string& remoteAddr, int remotePort) {
  std::error_code ec;
  // Directory errors end the scan. A link that cannot be read, or that is not a socket, is skipped
  // and its error cleared so the loop goes on.
  for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string link = std::filesystem::read_symlink(it->path(), ec).string();
    if (ec || !link.starts_with("socket:")) {
      ec.clear();
      continue;
    }
    // The entry name is the descriptor number, and it is returned as it stands, not duplicated.
    const int fd = std::atoi(it->path().filename().c_str());
    std::string addr;
    int port = 0;
    if (peerOf(fd, addr, port) && port == remotePort && addr == remoteAddr) return fd;
  }
  return -1;
}

bool PeerHasClosed(int fd) {
  if (fd < 0) return false;
  // A zero timeout makes poll a check. POLLRDHUP reports the peer's shutdown even while unread
  // data keeps the socket readable.
  pollfd p{fd, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

PeerWatch::PeerWatch(const std::string& remoteAddr, int remotePort, std::function<void()> onGone,
                     std::chrono::milliseconds interval) {
  const int fd = FindPeerSocket(remoteAddr, remotePort);
  if (fd < 0) return;
  // The socket stays open while the request is handled, and the watch ends before the handler
  // returns, so fd names the same connection for the whole watch.
  thread_ = std::thread([this, fd, onGone = std::move(onGone), interval] {
    // mu_ is released only while waiting, so it is held during onGone, and the destructor blocks
    // until a running onGone returns. An early wake only causes an extra check.
    MutexLock lock(mu_);
    while (!done_) {
      cv_.wait_for(mu_, interval);
      if (!done_ && PeerHasClosed(fd)) {
        onGone();
        return;
      }
    }
  });
}

PeerWatch::~PeerWatch() {
  {
    MutexLock lock(mu_);
    done_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace brisklet::net
