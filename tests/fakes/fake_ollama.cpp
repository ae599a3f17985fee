// Stand-in for the Ollama server program: "fake_ollama serve" listens on OLLAMA_HOST
// (host:port, default 127.0.0.1:11434) and answers like a small embedding server.
// FAKE_OLLAMA_PIDFILE: file to write the process id to (tests stop the server by its id).
// FAKE_OLLAMA_LIFETIME_MS: the server exits by itself after this long (default 20000).
// FAKE_OLLAMA_MODELS: comma-separated model names to list (default nomic-embed-text:latest).
// FAKE_OLLAMA_START_DELAY_MS: wait this long before listening (a slow start).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ollama_stand_in.h"

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) != "serve") {
    std::fprintf(stderr, "usage: %s serve\n", argv[0]);
    return 2;
  }
  auto env = [](const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return std::string(v && *v ? v : fallback);
  };
  if (const char* pidfile = std::getenv("FAKE_OLLAMA_PIDFILE"); pidfile && *pidfile) {
    std::ofstream(pidfile) << getpid() << "\n";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(env("FAKE_OLLAMA_START_DELAY_MS", "0"))));
  std::string hostPort = env("OLLAMA_HOST", "127.0.0.1:11434");
  if (auto scheme = hostPort.find("://"); scheme != std::string::npos) hostPort = hostPort.substr(scheme + 3);
  auto colon = hostPort.rfind(':');
  std::string host = colon == std::string::npos ? hostPort : hostPort.substr(0, colon);
  int port = colon == std::string::npos ? 11434 : std::stoi(hostPort.substr(colon + 1));

  brisklet::fakes::OllamaStandIn server(host, port);
  if (!server.Listening()) {
    std::fprintf(stderr, "Error: listen tcp %s: bind: address already in use\n", hostPort.c_str());
    return 1;
  }
  std::vector<std::string> models;
  std::stringstream list(env("FAKE_OLLAMA_MODELS", "nomic-embed-text:latest"));
  for (std::string m; std::getline(list, m, ',');) {
    if (!m.empty()) models.push_back(m);
  }
  server.Configure([&](brisklet::fakes::OllamaBehaviour& b) { b.models = models; });
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(env("FAKE_OLLAMA_LIFETIME_MS", "20000"))));
  return 0;
}
