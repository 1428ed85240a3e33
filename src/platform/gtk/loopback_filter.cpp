#include "platform/gtk/loopback_filter.h"

#include <glib/gstdio.h>

#include <memory>

#include "core/identity/identity.h"

namespace orvex::gtk {
namespace {

struct PendingFilter {
  WebKitUserContentManager* content = nullptr;
  std::function<void(std::optional<std::string>)> done;
};

void on_saved(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingFilter> pending(static_cast<PendingFilter*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(source), result, &error);
  std::optional<std::string> failure;
  if (filter == nullptr) {
    failure = std::string("the content filter could not be compiled: ") +
              (error != nullptr ? error->message : "no reason given");
    if (error != nullptr) g_error_free(error);
  } else {
    webkit_user_content_manager_add_filter(pending->content, filter);
    webkit_user_content_filter_unref(filter);
  }
  g_object_unref(pending->content);
  g_object_unref(source);
  pending->done(std::move(failure));
}

}  // namespace

void add_content_filter(WebKitUserContentManager* content, const std::string& identifier,
                        const std::string& rules, std::function<void(std::optional<std::string>)> done) {
  // Only this user may write the compiled filters: a filter someone else
  // replaced would be loaded as ours.
  gchar* folder = g_build_filename(g_get_user_cache_dir(), std::string(identity::kIdentifier).c_str(),
                                   "filters", nullptr);
  const bool made = g_mkdir_with_parents(folder, 0700) == 0;
  WebKitUserContentFilterStore* store = made ? webkit_user_content_filter_store_new(folder) : nullptr;
  g_free(folder);
  if (store == nullptr) {
    done(std::string("the content filter folder could not be created"));
    return;
  }
  GBytes* source = g_bytes_new(rules.data(), rules.size());
  auto* pending = new PendingFilter{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content)), std::move(done)};
  webkit_user_content_filter_store_save(store, identifier.c_str(), source, nullptr, on_saved, pending);
  g_bytes_unref(source);
}

}  // namespace orvex::gtk
