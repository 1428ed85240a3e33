// The kiosk window's navigation decision: command URLs are carried out and
// refused, the shell's own world (the backend's pages, the built-in pages,
// blobs they made, about:blank) is allowed, and everything else is refused.
// Of the rest, only web, mail and phone addresses go to the system's default
// handler: handing it "file:" or an arbitrary registered protocol would let
// a page open local files or start programs.
//
// Who asks counts. A command is carried out only while the committed top
// document is the dashboard (the backend's origin) or a built-in page, so a
// page put in the top by anyone else (a framed site's blob, another loopback
// service) drives nothing; and a command the engine marks as started by the
// user counts only when the top document itself saw that input, since a tap
// inside a frame lets the frame navigate the top document.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bridge/command_request.h"
#include "core/ports/window_shell.h"

namespace orvex {

class HandOffLimit;
class CommandThreads;
class Idna;
class Opener;
class PortHolderCheck;
class ShellCommands;
class Url;

enum class NavigationVerdict {
  kAllow,
  kRefuse,   // a command URL, or a target the shell keeps away from the system
  kHandOff,  // refused and given to the system's default handler
};

struct NavigationPlan {
  NavigationVerdict verdict = NavigationVerdict::kRefuse;
  // Present for every command scheme (kNothing for an unlisted argument).
  std::optional<CommandRequest> command;
  // kHandOff: the address handed over: the URL as parsed, with every byte
  // outside the URL code points percent-encoded.
  std::string hand_off;
};

// Schemes handed to the system's default handler.
bool is_hand_off_scheme(std::string_view scheme);

// "127.0.0.1", "localhost", "[::1]" or the built-in page host, as the URL
// parser reports a host name.
bool is_loopback_host(std::string_view hostname, const BuiltinOrigin& origin);

// Whether a document's URL is the dashboard's (http on 127.0.0.1 or
// localhost at the backend's port) or a built-in page's.
bool is_trusted_document(std::string_view url, const BuiltinOrigin& origin, std::uint16_t backend_port,
                         const Idna* idna);

// What the decision does with a request: `url` is the request's URL parsed
// (nothing: the text did not parse), `trusted_top` whether its committed top
// document is trusted (above).
NavigationPlan plan_navigation(const std::optional<Url>& url, const NavigationRequest& request,
                               bool trusted_top, const BuiltinOrigin& origin, std::uint16_t backend_port);
NavigationPlan plan_navigation(const NavigationRequest& request, const BuiltinOrigin& origin,
                               std::uint16_t backend_port, const Idna* idna);

// The port of an http(s) URL on a loopback host (127.0.0.1, localhost,
// [::1]), default ports included; nothing for any other URL.
std::optional<std::uint16_t> loopback_web_port(std::string_view url, const Idna* idna);

class KioskNavigation {
 public:
  // `origin` is the window shell's builtin_origin(); `backend_port` is read
  // at every decision; `idna` (may be null) lets internationalised hosts
  // reach the system's browser.
  KioskNavigation(ShellCommands& commands, CommandThreads& threads, Opener& opener, BuiltinOrigin origin,
                  const std::atomic<std::uint16_t>& backend_port, const Idna* idna);

  // Runs on the UI thread and returns at once: quick commands run inline,
  // the others on a thread of their own; the hand-off does not wait.
  NavigationDecision decide(const NavigationRequest& request);

  // From now on hand-offs beyond the limit are dropped (still refused).
  void limit_hand_offs(HandOffLimit& limit) { limit_ = &limit; }

  // From now on a loopback page whose port another user's program holds is
  // refused, and `on_held` hears the port (on the UI thread).
  void guard_loopback_ports(PortHolderCheck& holders, std::function<void(std::uint16_t port)> on_held) {
    holders_ = &holders;
    on_held_ = std::move(on_held);
  }

 private:
  // True when the allowed navigation leads to a loopback port held by
  // another user (reported through on_held_).
  bool leads_to_another_users_port(std::string_view url);

  PortHolderCheck* holders_ = nullptr;
  std::function<void(std::uint16_t)> on_held_;
  HandOffLimit* limit_ = nullptr;
  ShellCommands& commands_;
  CommandThreads& threads_;
  Opener& opener_;
  BuiltinOrigin origin_;
  const std::atomic<std::uint16_t>& backend_port_;
  const Idna* idna_;
};

}  // namespace orvex
