// The web view contract (see core/ports/window_shell.h), written once and run
// against every web view. Each implementation supplies a harness: its window
// shell, a test page it can load, and a way to make that page (or a frame
// from another origin inside it) act as a page would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ports/window_shell.h"

namespace orvex::contract {

// What a document does from its own script: on its own (no user gesture),
// or while it handles a trusted tap on itself.
enum class Act {
  kNavigate,     // location.href = url
  kOpenWindow,   // window.open(url)
  kNavigateTop,  // top.location.href = url (from the frame)
  kBlobTop,      // top.location.href = a blob: page the frame made (url unused)
};

// What the top-level document reports about itself.
struct Report {
  std::string document;  // an identity that changes with every new document
  int init_runs = 0;     // how often the init script ran in it
  int frame_init_runs = 0;
  int evaluated = 0;  // how often the early evaluated script ran in it
  bool focused = false;
};

// What the windows of the suite were asked and reported.
struct Decisions {
  std::vector<std::string> asked;           // every URL the decision saw, in order
  std::vector<NavigationRequest> requests;  // the same, with who asked
  std::vector<std::string> loads;           // "started <url>" / "finished <url>" / "failed <url>"
};

class Harness {
 public:
  virtual ~Harness() = default;
  // The record the suite's decision and page-load handler fill; harnesses
  // read the page's reports from it.
  void attach(Decisions& decisions) { decisions_ = &decisions; }
  virtual WindowShell& shell() = 0;
  // Runs the UI thread's loop until done() holds or a generous bound passes.
  virtual bool run_until(const std::function<bool()>& done) = 0;
  // The test page: a top-level document holding one frame from another origin.
  virtual std::string page_url() = 0;
  // The port of the test page's origin (the kiosk's decision takes the page
  // for the dashboard on that port).
  virtual std::uint16_t page_port() = 0;
  // A second page of the same origin, without a frame.
  virtual std::string second_page_url() = 0;
  // The init script the suite registers; it counts its runs in the document.
  virtual std::string init_script() = 0;
  // The script the suite evaluates at once after creating the window.
  virtual std::string early_script() = 0;
  // Makes the top-level document, or its frame, do `act` (in this order with
  // earlier acts of the same document).
  virtual void top_does(Window& window, Act act, const std::string& url) = 0;
  virtual void frame_does(Window& window, Act act, const std::string& url) = 0;
  // The same, done while handling a trusted tap (a real pointer click) on
  // the top document outside the frame, or inside the frame.
  virtual void top_taps(Window& window, Act act, const std::string& url) = 0;
  virtual void frame_taps(Window& window, Act act, const std::string& url) = 0;
  // A top-level address whose server does not answer (a closed loopback port).
  virtual std::string unreachable_url() = 0;
  // Two navigations of the top-level document one task apart.
  virtual void top_navigates_twice(Window& window, const std::string& first, const std::string& second) = 0;
  // False where the engine drops a navigation that the next one replaces
  // before it started (WebKitGTK, see docs/linux.md): then only the second
  // of two navigations one task apart is sure to reach the decision.
  virtual bool decides_replaced_navigations() const { return true; }
  // Returns once everything the page and its frame were asked to do has been
  // handled by the web view (each implementation knows how to tell), then
  // what the top-level document reports (it sends it as a command URL of
  // the suite, "orvex-contract:report?...", through the decision).
  virtual Report report(Window& window) = 0;
  // Top-level windows of the process besides the shell's own.
  virtual int foreign_windows() = 0;

 protected:
  Decisions* decisions_ = nullptr;
};

using HarnessFactory = std::function<std::unique_ptr<Harness>()>;

class WebViewContract : public ::testing::TestWithParam<HarnessFactory> {};

}  // namespace orvex::contract
