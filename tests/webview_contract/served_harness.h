// The part of a harness shared by the web views that load real pages: the
// suite's pages come from the loopback page server, every act is done by the
// page's own script (as a hostile page's would be, with no user gesture),
// and the top document reports itself through the decision. An
// implementation adds its shell, its loop and how it counts windows.
#pragma once

#include <cstdint>
#include <string>

#include "tests/webview_contract/contract.h"
#include "tests/webview_contract/page_server.h"

namespace orvex::contract {

class ServedHarness : public Harness {
 public:
  ServedHarness();

  std::string page_url() override { return base() + "/top"; }
  std::uint16_t page_port() override { return static_cast<std::uint16_t>(server_.port()); }
  std::string second_page_url() override { return base() + "/second"; }
  std::string init_script() override { return "window.__contract_init=(window.__contract_init||0)+1;"; }
  // Counted, so that a script run twice shows.
  std::string early_script() override {
    return "window.__contract_evaluated=(window.__contract_evaluated||0)+1;";
  }

  void top_does(Window& window, Act act, const std::string& url) override;
  void frame_does(Window& window, Act act, const std::string& url) override;
  // The document arms the act for its next trusted tap; once it has, the
  // tap lands on it (the frame's corner, or the top document beside it).
  void top_taps(Window& window, Act act, const std::string& url) override;
  void frame_taps(Window& window, Act act, const std::string& url) override;
  std::string unreachable_url() override { return unreachable_; }
  void top_navigates_twice(Window& window, const std::string& first, const std::string& second) override;
  Report report(Window& window) override;

 protected:
  // A real pointer click at a point of the window's page area, as the
  // window system delivers it: the page sees a trusted event, and the
  // engine a user gesture.
  virtual void click(Window& window, int x, int y) = 0;

 private:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }

  PageServer server_;
  std::string unreachable_;
  int last_top_ = 0;
  int last_frame_ = 0;
};

}  // namespace orvex::contract
