#pragma once
// Tells when the client of a request has gone away, so that work done only for its answer (an
// ffmpeg run for a preview frame) can stop. The HTTP library hands handlers neither the socket
// nor a way to ask, so the connection is found among this process's sockets by its peer address.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/mutex.h"

namespace brisklet::net {

// The open TCP socket of this process whose peer is remoteAddr:remotePort (IPv4 or IPv6 text, as
// the server reports it), or -1 when there is none.
int FindPeerSocket(const std::string& remoteAddr, int remotePort);

// True when the peer has closed or reset the connection of fd; false while it is open or fd < 0.
bool PeerHasClosed(int fd);

// Calls onGone once, from its own thread, when the peer of the request's connection leaves before
// the watch ends; polls every interval. Ending the watch (destruction) joins that thread, so
// onGone never runs afterwards. A connection that cannot be found is not watched.
class PeerWatch {
 public:
  PeerWatch(const std::string& remoteAddr, int remotePort, std::function<void()> onGone,
            std::chrono::milliseconds interval = std::chrono::milliseconds(100));
  ~PeerWatch();
  PeerWatch(const PeerWatch&) = delete;
  PeerWatch& operator=(const PeerWatch&) = delete;

 private:
  Mutex mu_;
  std::condition_variable_any cv_;
  bool done_ GUARDED_BY(mu_) = false;
  std::thread thread_;
};

}  // namespace brisklet::net
