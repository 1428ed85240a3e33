// Stands in for the shell's navigation decision in the main frame: command URLs
// ("orvex-<verb>:...") are refused and reported, ordinary navigations are allowed
// inside the shell's own world (http and https on a loopback host, data, blob,
// about) and everything else is refused and reported as handed to the system.
//
// Custom-scheme navigations never reach page.route or CDP Fetch, so the decision
// runs in the page: an init script (main frame only) listens to the Navigation
// API's "navigate" event, cancels the navigation and reports the exact URL
// through a binding. The page stays where it is and keeps its state.

export const COMMAND_SCHEMES = [
  'orvex-app',
  'orvex-home',
  'orvex-setup',
  'orvex-focus',
  'orvex-update',
  'orvex-cursor',
  'orvex-display',
  'orvex-fullscreen',
];

const BINDING = '__orvexNavigationStandIn';

function standInScript({ binding, commandSchemes, loopbackHosts }) {
  if (window.top !== window) return;
  if (!window.navigation) throw new Error('the Navigation API is missing');
  window.navigation.addEventListener('navigate', (event) => {
    const url = event.destination.url;
    let parsed;
    try {
      parsed = new URL(url);
    } catch (e) {
      return;
    }
    const scheme = parsed.protocol.slice(0, -1);
    let kind;
    if (commandSchemes.includes(scheme)) kind = 'command';
    else if (['data', 'blob', 'about'].includes(scheme)) return;
    else if ((scheme === 'http' || scheme === 'https') && loopbackHosts.includes(parsed.hostname)) return;
    else kind = 'external';
    if (!event.cancelable) {
      window[binding](url, 'not-cancelable');
      return;
    }
    event.preventDefault();
    window[binding](url, kind);
  });
}

export class NavigationStandIn {
  // builtinHost: the host name of the shell's built-in pages, treated like loopback.
  static async install(page, { builtinHost } = {}) {
    const standIn = new NavigationStandIn();
    await page.exposeBinding(BINDING, (_source, url, kind) => standIn.record(url, kind));
    const loopbackHosts = ['127.0.0.1', 'localhost', '[::1]'];
    if (builtinHost) loopbackHosts.push(builtinHost);
    await page.addInitScript(standInScript, { binding: BINDING, commandSchemes: COMMAND_SCHEMES, loopbackHosts });
    return standIn;
  }

  constructor() {
    this.seen = [];
    this.waiters = [];
  }

  record(url, kind) {
    this.seen.push({ url, kind });
    this.waiters = this.waiters.filter((waiter) => !waiter(url, kind));
  }

  commands() {
    return this.seen.filter((entry) => entry.kind === 'command').map((entry) => entry.url);
  }

  external() {
    return this.seen.filter((entry) => entry.kind === 'external').map((entry) => entry.url);
  }

  // Resolves when a refused navigation to exactly this URL is reported (also one
  // reported before the call); rejects after timeoutMs of real time.
  waitFor(url, { timeoutMs = 15000 } = {}) {
    const found = this.seen.find((entry) => entry.url === url);
    if (found) return Promise.resolve(found);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        this.waiters = this.waiters.filter((waiter) => waiter !== check);
        reject(new Error(`no navigation to ${url} was seen; seen: ${JSON.stringify(this.seen)}`));
      }, timeoutMs);
      const check = (seenUrl, kind) => {
        if (seenUrl !== url) return false;
        clearTimeout(timer);
        resolve({ url: seenUrl, kind });
        return true;
      };
      this.waiters.push(check);
    });
  }
}

// Registers a script the way the shell registers its initialization script on
// the kiosk window: at the start of every top-level document, main frame only.
export function addMainFrameInitScript(page, source) {
  return page.addInitScript({
    content: `if (window.top === window) { (0, eval)(${JSON.stringify(source)}); }`,
  });
}
