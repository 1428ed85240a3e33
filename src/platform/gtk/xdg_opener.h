// URLs and files go to the desktop's default handler through xdg-open; a
// file is shown in the file manager by opening its folder.
#pragma once

#include "core/ports/opener.h"
#include "core/ports/processes.h"

namespace orvex::gtk {

class XdgOpener final : public Opener {
 public:
  explicit XdgOpener(Processes& processes) : processes_(processes) {}
  bool open(const std::string& target) override;
  bool reveal(const std::string& file) override;
  bool launch(const std::string& program, const std::vector<std::string>& arguments) override;

 private:
  Processes& processes_;
};

}  // namespace orvex::gtk
