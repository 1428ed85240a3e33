#include "platform/gtk/unix_stop_signals.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

namespace orvex::gtk {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

struct Watch {
  std::function<void(const std::string&)>* on_stop;
  int signal_number;
};

gboolean on_signal(gpointer data) {
  const auto* watch = static_cast<Watch*>(data);
  if (*watch->on_stop) (*watch->on_stop)(stop_reason(watch->signal_number));
  return G_SOURCE_CONTINUE;
}

void free_watch(gpointer data) {
  delete static_cast<Watch*>(data);
}

}  // namespace

std::string stop_reason(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "signal SIGTERM";
    case SIGINT:
      return "signal SIGINT";
    case SIGHUP:
      return "signal SIGHUP";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

UnixStopSignals::~UnixStopSignals() {
  for (const unsigned source : sources_) {
    if (source != 0) g_source_remove(source);
  }
}

void UnixStopSignals::watch(std::function<void(const std::string& reason)> on_stop) {
  on_stop_ = std::move(on_stop);
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (sources_[i] != 0) continue;
    sources_[i] = g_unix_signal_add_full(G_PRIORITY_HIGH, kStopSignals[i], on_signal,
                                         new Watch{&on_stop_, kStopSignals[i]}, free_watch);
  }
}

}  // namespace orvex::gtk
