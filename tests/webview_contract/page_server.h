// The suite's pages over loopback HTTP, and the queue of what each document
// does next: the page's script polls "/next" and acts on the answer, so every
// act comes from the page's own script, with no user gesture, as a hostile
// page's would.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/webview_contract/loopback_socket.h"

namespace orvex::contract {

class PageServer {
 public:
  PageServer();
  ~PageServer();
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const { return port_; }
  // The frame's own origin: another port, so another origin than the top's.
  int frame_port() const { return frame_port_; }
  // Queues an act for "top" or "frame"; returns its sequence number.
  int queue(const std::string& who, const std::string& op, const std::string& url,
            const std::string& url2 = "");
  // The highest sequence number the document has acted on.
  int acted(const std::string& who);

 private:
  struct Step {
    int seq;
    std::string op, url, url2;
  };
  void serve(Socket fd);
  std::string answer(const std::string& path, const std::string& query);

  Socket fd_ = kNoSocket;
  int port_ = 0;
  Socket frame_fd_ = kNoSocket;
  int frame_port_ = 0;
  std::thread thread_;
  std::thread frame_thread_;
  std::mutex mutex_;
  int next_seq_ = 0;
  std::map<std::string, std::vector<Step>> steps_;
  std::map<std::string, int> acted_;
};

}  // namespace orvex::contract
