#include "core/bridge/legacy_rescue_script.h"

#include "core/bridge/script_json.h"

namespace orvex {
namespace {

constexpr std::string_view kRescueFunction = R"JS((function (shellVer) {
  // A dashboard that drives updates itself needs no rescue, and one document
  // is rescued at most once.
  try {
    if (window.OrvexUpdate && typeof window.OrvexUpdate.nativeOrchestrate === 'function') return;
    if (window.__orvexLegacyRescue) return;
    window.__orvexLegacyRescue = true;
  } catch (e) {
    return;
  }

  // "v1.2.3" and "1.2.3" are the same version; parts that are not numbers count as 0.
  function parts(v) {
    var s = v === undefined || v === null ? '' : String(v);
    s = s.replace(/^[vV]/, '');
    var p = s.split('.');
    var out = [];
    for (var i = 0; i < 3; i++) {
      var n = parseInt(p[i], 10);
      out.push(isNaN(n) ? 0 : n);
    }
    return out;
  }

  function newer(a, b) {
    var x = parts(a);
    var y = parts(b);
    for (var i = 0; i < 3; i++) {
      if (x[i] !== y[i]) return x[i] > y[i];
    }
    return false;
  }

  function toast(options) {
    try {
      if (window.OrvexToast && typeof window.OrvexToast.show === 'function') window.OrvexToast.show(options);
    } catch (e) {}
  }

  function getJson(path, init) {
    return fetch(path, init).then(function (r) {
      return r.json();
    });
  }

  var plainVer = '';
  try {
    plainVer = String(shellVer).replace(/^[vV]/, '');
  } catch (e) {}

  function install() {
    toast({ type: 'info', title: 'Updating the dashboard…', message: 'The page reloads by itself when it is done.' });
    var reached;
    try {
      reached = getJson('/update/prepare', { method: 'POST' });
    } catch (e) {
      reached = Promise.reject(e);
    }
    reached.then(function (reply) {
      try {
        if (!reply || !reply.ok) {
          toast({
            type: 'error',
            title: 'Update failed',
            message: 'Could not prepare the update' + (reply && reply.error ? ' (' + reply.error + ')' : '') + '.'
          });
          return;
        }
      } catch (e) {
        return;
      }
      try {
        fetch('/update/apply', { method: 'POST' }).catch(function () {});
      } catch (e) {}
      // About six minutes of polling; the page reloads once the backend
      // reports the new dashboard.
      var ticks = 0;
      var done = false;
      var timer = null;
      try {
        timer = setInterval(function () {
          if (done) return;
          ticks++;
          if (ticks > 144) {
            done = true;
            try {
              clearInterval(timer);
            } catch (e) {}
            toast({
              type: 'error',
              title: 'Update failed',
              message: 'The dashboard update did not complete and the previous version is still running. Restart the app to try again.'
            });
            return;
          }
          try {
            getJson('/version', { cache: 'no-store' }).then(function (v) {
              try {
                if (done || !v || !v.version || newer(shellVer, v.version)) return;
                done = true;
              } catch (e) {
                return;
              }
              try {
                clearInterval(timer);
              } catch (e) {}
              try {
                location.reload();
              } catch (e) {}
            }, function () {});
          } catch (e) {}
        }, 2500);
      } catch (e) {}
    }, function () {
      toast({ type: 'error', title: 'Update failed', message: 'Could not reach the dashboard backend.' });
    });
  }

  try {
    getJson('/version').then(function (v) {
      if (!v || !v.version || !newer(shellVer, v.version)) return;
      return getJson('/update/self-status').then(function (status) {
        if (!status || !status.supported) return;
        toast({
          type: 'info',
          duration: 0,
          title: 'Dashboard update available',
          message: 'Tap to install the latest dashboard (v' + plainVer + ').',
          onClick: install
        });
      });
    }).catch(function () {});
  } catch (e) {}
}))JS";

}  // namespace

std::string legacy_rescue_script(std::string_view shell_version) {
  return std::string(kRescueFunction) + "(" + json_string_or_empty(shell_version) + ");";
}

}  // namespace orvex
