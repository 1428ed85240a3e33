// WebKitGTK has no per-request hook in the UI process; a content filter
// (WebKit's content blocker rules, compiled once and kept in the user's
// cache folder) is how a window refuses requests by address.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace orvex::gtk {

// Compiles the rule list (JSON) under the identifier and adds the filter to
// the content manager; then `done` runs on the UI thread with nothing, or
// with the error text when the filter could not be built or added. The
// content manager is kept alive until then.
void add_content_filter(WebKitUserContentManager* content, const std::string& identifier,
                        const std::string& rules, std::function<void(std::optional<std::string>)> done);

}  // namespace orvex::gtk
