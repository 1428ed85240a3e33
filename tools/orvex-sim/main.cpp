// orvex-sim: runs the whole shell on the simulated platform from a world
// file and prints what it did.
//
//   orvex-sim WORLD.json [--out FOLDER]
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/orvex-sim/world_runner.h"

int main(int argc, char** argv) {
  std::string world_path;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--out" && i + 1 < argc) {
      folder = argv[++i];
    } else if (argument == "--help" || argument == "-h") {
      std::cout << "usage: orvex-sim WORLD.json [--out FOLDER]\n"
                   "Runs the shell on the simulated platform described by the world file and prints\n"
                   "the trace and the crash log. The crash log and display.json are written below\n"
                   "FOLDER (default: a new folder in the temporary folder).\n";
      return 0;
    } else if (world_path.empty()) {
      world_path = argument;
    } else {
      std::cerr << "orvex-sim: unexpected argument " << argument << "\n";
      return 2;
    }
  }
  if (world_path.empty()) {
    std::cerr << "usage: orvex-sim WORLD.json [--out FOLDER]\n";
    return 2;
  }
  std::ifstream in(world_path, std::ios::binary);
  if (!in) {
    std::cerr << "orvex-sim: cannot read " << world_path << "\n";
    return 2;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (folder.empty()) {
    folder = (std::filesystem::temp_directory_path() / ("orvex-sim-" + std::to_string(::getpid()))).string();
  }
  std::error_code error;
  if (std::filesystem::exists(folder) && !std::filesystem::is_empty(folder, error)) {
    // A run starts from an empty disk; an old log or display.json would
    // change what the shell does.
    std::cerr << "orvex-sim: " << folder << " is not empty; name a new or empty folder\n";
    return 2;
  }
  std::filesystem::create_directories(folder);
  const auto result = orvex::sim::run_world(text.str(), folder);
  if (!result.ok) {
    std::cerr << "orvex-sim: " << result.error << "\n";
    return 1;
  }
  std::cout << result.output;
  std::cerr << "orvex-sim: crash log and display.json are below " << folder << "\n";
  return 0;
}
