// Opens the splash page in Chromium under virtual time, with the navigation
// stand-in and a recorder that writes down every change of the page's visible
// state together with the virtual time it happened at.
import fs from 'node:fs';

import { NavigationStandIn, SPLASH_PAGE, VirtualTime, serveStatic } from './support/index.mjs';

const RECORDER = '__orvexSplashRecorder';

function recorderScript({ binding, start }) {
  if (window.top !== window) return;
  const ids = ['status', 'hint', 'setup', 'setup-title', 'setup-body', 'setup-btn'];
  let attached = false;
  const attach = () => {
    attached = true;
    const observer = new MutationObserver((records) => {
      const events = [];
      for (const record of records) {
        const target = record.target;
        const event = { t: Date.now() - start, id: target.id };
        if (record.type === 'childList') {
          event.kind = 'text';
          event.value = [...record.addedNodes].map((node) => node.textContent).join('');
        } else if (record.attributeName === 'class') {
          event.kind = 'show';
          event.value = target.classList.contains('show');
        } else {
          event.kind = 'disabled';
          event.value = target.disabled;
        }
        events.push(event);
      }
      window[binding](events);
    });
    for (const id of ids) {
      observer.observe(document.getElementById(id), {
        childList: true,
        attributes: true,
        attributeFilter: ['class', 'disabled'],
      });
    }
  };
  // Attach once the parser has built the whole column and reached the page's
  // script: the parser delivers these records before it runs that script, so no
  // change the script makes (a probe can be refused within milliseconds) is missed.
  const waiter = new MutationObserver(() => {
    if (attached || !document.getElementById('setup-btn') || !document.querySelector('body > script')) return;
    waiter.disconnect();
    attach();
  });
  waiter.observe(document, { childList: true, subtree: true });
  document.addEventListener('DOMContentLoaded', () => waiter.disconnect());
}

function globalsScript({ globals, platform }) {
  for (const [name, value] of Object.entries(globals)) window[name] = value;
  if (platform !== undefined) {
    Object.defineProperty(Navigator.prototype, 'platform', { get: () => platform, configurable: true });
  }
}

export class SplashServer {
  static async start() {
    return new SplashServer(await serveStatic({ '/index.html': { file: SPLASH_PAGE } }));
  }

  constructor(server) {
    this.server = server;
    this.url = server.url('/index.html');
  }

  close() {
    return this.server.close();
  }
}

// The splash as the WebView2 adapter serves it: an in-memory response under the
// adapter's own https host, with the embedded asset's type, and 404 for every
// other path. Chromium counts such a page as public, not as loopback.
export const WEBVIEW2_BUILTIN_ORIGIN = 'https://orvex.localhost';

export class InMemorySplash {
  constructor(origin = WEBVIEW2_BUILTIN_ORIGIN) {
    this.origin = origin;
    this.url = `${origin}/index.html`;
  }

  // Use as SplashSession.open's beforeLoad (or inside it).
  serveIn(page) {
    return page.route(`${this.origin}/**`, (route) => {
      const { pathname } = new URL(route.request().url());
      if (pathname !== '/index.html') return route.fulfill({ status: 404, body: '' });
      return route.fulfill({
        status: 200,
        headers: { 'Content-Type': 'text/html; charset=utf-8' },
        body: fs.readFileSync(SPLASH_PAGE),
      });
    });
  }
}

// What the adapter answers when the runtime asks whether a page may reach the
// local network: allowed for these origins, for both kinds a runtime may ask
// (services on this machine, and devices on the local network). The session
// that set them is kept: Chromium drops its overrides when it detaches.
export async function grantLocalNetworkAccess(page, origins) {
  const cdp = await page.context().newCDPSession(page);
  const { targetInfo } = await cdp.send('Target.getTargetInfo');
  for (const origin of origins) {
    for (const name of ['loopback-network', 'local-network']) {
      await cdp.send('Browser.setPermission', {
        permission: { name },
        setting: 'granted',
        origin,
        browserContextId: targetInfo.browserContextId,
      });
    }
  }
  return cdp;
}

export class SplashSession {
  // globals: page globals set before the page's own scripts run, as the shell's
  // initialization script does (for example { __ORVEX_PORT__: 4321 }).
  static async open(chromium, splashServer, { globals = {}, platform, viewport, beforeLoad } = {}) {
    const page = await chromium.newPage(viewport ? { viewport } : {});
    const time = await VirtualTime.install(page);
    const navigation = await NavigationStandIn.install(page);
    const session = new SplashSession(page, time, navigation);
    await page.exposeBinding(RECORDER, (_source, events) => session.events.push(...events));
    await page.addInitScript(recorderScript, { binding: RECORDER, start: time.start });
    await page.addInitScript(globalsScript, { globals, platform });
    if (beforeLoad) await beforeLoad(page);
    await page.goto(splashServer.url);
    session.splashUrl = splashServer.url;
    return session;
  }

  constructor(page, time, navigation) {
    this.page = page;
    this.time = time;
    this.navigation = navigation;
    this.events = [];
  }

  async close() {
    await this.page.context().close();
  }

  // Lets every recorded change reach this side.
  async flush() {
    await this.page.evaluate(() => 0);
  }

  texts(id) {
    return this.events.filter((event) => event.id === id && event.kind === 'text');
  }

  // Virtual times at which the element's text was set to value.
  timesSet(id, value) {
    return this.texts(id)
      .filter((event) => event.value === value)
      .map((event) => event.t);
  }

  // Virtual time at which the panel was first shown, or undefined.
  panelShownAt() {
    return this.events.find((event) => event.id === 'setup' && event.kind === 'show' && event.value)?.t;
  }

  setGlobal(name, value) {
    return this.page.evaluate(([n, v]) => {
      window[n] = v;
    }, [name, value]);
  }

  state() {
    return this.page.evaluate(() => {
      const text = (id) => document.getElementById(id)?.textContent;
      return {
        url: location.href,
        status: text('status'),
        hint: text('hint'),
        panel: document.getElementById('setup')?.classList.contains('show'),
        title: text('setup-title'),
        body: text('setup-body'),
        button: text('setup-btn'),
        disabled: document.getElementById('setup-btn')?.disabled,
      };
    });
  }

  panelShowing() {
    return this.page.evaluate(() => Boolean(document.getElementById('setup')?.classList.contains('show')));
  }

  async clickButton() {
    const at = (await this.page.evaluate(() => Date.now())) - this.time.start;
    await this.page.click('#setup-btn');
    return at;
  }

  onDashboard(backend) {
    return this.page.url() === backend.url;
  }
}
