#pragma once
// One Server-Sent Events connection: a queue the event hub fills and the connection's worker
// drains. The worker sleeps in poll() on a wake-up descriptor and on the connection's own socket,
// so a new event, a shutdown and a client that hung up are all noticed at once.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>

#include "base/mutex.h"

namespace brisklet {

class EventStream {
 public:
  enum class Wake { Items, Idle, Ended };

  EventStream();
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  void Push(std::string item);
  // Ends the stream: a waiting worker returns Ended at once.
  void Close();
  // Waits up to timeout. Items: out holds what arrived. Idle: nothing happened. Ended: closed,
  // or the peer behind peerFd (when >= 0) hung up.
  Wake Wait(int peerFd, std::chrono::milliseconds timeout, std::deque<std::string>& out);

 private:
  void Signal();

  Mutex mu_;
  std::deque<std::string> items_ GUARDED_BY(mu_);
  bool closed_ GUARDED_BY(mu_) = false;
  int wakeFd_ = -1;
};

// The descriptor of this process's TCP connection from remotePort to localPort on the loopback
// address, or -1. Lets a request handler watch its own connection for a hang-up.
int FindLoopbackConnection(int localPort, int remotePort);

}  // namespace brisklet
