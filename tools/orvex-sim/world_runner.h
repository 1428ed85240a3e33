// A whole run of the shell on the simulated platform, described by a world
// file a person can write by hand (JSON; docs/sim.md describes it): the
// screens, adapters, environment and arguments at start, the backend, the
// programs, and what happens at given times. The run writes the real crash
// log and display.json into a folder and returns a readable trace.
#pragma once

#include <string>

namespace orvex::sim {

struct WorldRunResult {
  bool ok = false;
  std::string error;   // why the world could not be run
  std::string output;  // the trace, time-stamped, then the crash log
};

// Runs the world (the file's text) with `folder` as the simulated machine's
// disk (APPDATA and the roaming folder live there).
WorldRunResult run_world(const std::string& world_text, const std::string& folder);

}  // namespace orvex::sim
