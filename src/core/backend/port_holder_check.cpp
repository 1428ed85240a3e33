#include "core/backend/port_holder_check.h"

namespace orvex {

std::string port_held_message(std::uint16_t port) {
  return "port " + std::to_string(port) + " is held by another user";
}

std::string port_held_script(std::uint16_t port) {
  return "try{if(typeof window.__orvexPortHeld==='function')window.__orvexPortHeld(" + std::to_string(port) +
         ");}catch(e){}";
}

PortHolder PortHolderCheck::ask(std::uint16_t port) {
  const PortHolder holder = net_.loopback_port_holder(port);
  bool report = false;
  {
    std::lock_guard lock(mutex_);
    if (holder == PortHolder::kAnotherUser) {
      report = reported_.insert(port).second;
    } else {
      reported_.erase(port);
    }
  }
  if (report) log_.log_line(tag::kBackend, port_held_message(port));
  return holder;
}

bool PortHolderCheck::not_held_by_another_user(std::uint16_t port) {
  return ask(port) != PortHolder::kAnotherUser;
}

bool PortHolderCheck::held_by_this_user(std::uint16_t port) {
  return ask(port) == PortHolder::kThisUser;
}

}  // namespace orvex
