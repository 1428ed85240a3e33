// Launches Debian's Chromium through playwright-core, kept quiet and away from
// the user's own files: every file the browser, its profile and Playwright write
// goes into one temporary folder that close() removes, and the desktop helpers
// Chromium calls for unknown schemes are fakes that only write down their call.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const CHROMIUM = process.env.ORVEX_CHROMIUM || '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

const LOOPBACK_HOSTS = ['127.0.0.1', 'localhost', '[::1]'];

const FAKE_HELPERS = ['xdg-settings', 'xdg-mime', 'xdg-email', 'xdg-open', 'gio'];

async function loadPlaywright() {
  try {
    return await import('playwright-core');
  } catch (error) {
    throw new Error(
      `playwright-core is not installed (${error.message}): run "npm ci" at the source root ` +
        '(scripts/setup.sh does it)',
    );
  }
}

function makeFakeHelpers(binDir, logFile) {
  fs.mkdirSync(binDir, { recursive: true });
  for (const name of FAKE_HELPERS) {
    const file = path.join(binDir, name);
    fs.writeFileSync(file, `#!/bin/sh\nprintf '%s\\n' "${name} $*" >> '${logFile}'\nexit 0\n`);
    fs.chmodSync(file, 0o755);
  }
}

export class Chromium {
  static async launch() {
    if (!fs.existsSync(CHROMIUM)) {
      throw new Error(`${CHROMIUM} not found: install the Debian package "chromium" (tools/deps/page.apt)`);
    }
    const { chromium } = await loadPlaywright();
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'orvex-page-'));
    const dirs = {
      home: path.join(root, 'home'),
      config: path.join(root, 'config'),
      cache: path.join(root, 'cache'),
      data: path.join(root, 'data'),
      tmp: path.join(root, 'tmp'),
      bin: path.join(root, 'bin'),
    };
    for (const dir of Object.values(dirs)) fs.mkdirSync(dir, { recursive: true });
    const helperLog = path.join(root, 'desktop-helpers.log');
    makeFakeHelpers(dirs.bin, helperLog);
    // Playwright makes the fresh profile folder under the temporary folder of this
    // process: point that into ours too.
    process.env.TMPDIR = dirs.tmp;
    const browser = await chromium.launch({
      executablePath: CHROMIUM,
      headless: true,
      args: CHROMIUM_ARGS,
      env: {
        ...process.env,
        PATH: `${dirs.bin}:${process.env.PATH}`,
        HOME: dirs.home,
        XDG_CONFIG_HOME: dirs.config,
        XDG_CACHE_HOME: dirs.cache,
        XDG_DATA_HOME: dirs.data,
        TMPDIR: dirs.tmp,
      },
    });
    return new Chromium(browser, root, helperLog);
  }

  constructor(browser, root, helperLog) {
    this.browser = browser;
    this.root = root;
    this.helperLog = helperLog;
    this.blocked = [];
  }

  // A page in a context of its own: its own storage, clock and init scripts.
  // Nothing it asks for leaves the loopback address: any other http(s) request
  // is stopped (the page stays as it was) and listed in blockedRequests().
  async newPage({ viewport = { width: 2560, height: 720 }, reducedMotion = 'no-preference' } = {}) {
    const context = await this.browser.newContext({ viewport, reducedMotion });
    await context.route(
      (url) => /^(https?|wss?):$/.test(url.protocol) && !LOOPBACK_HOSTS.includes(url.hostname),
      (route) => {
        this.blocked.push(route.request().url());
        return route.abort('aborted');
      },
    );
    const page = await context.newPage();
    page.setDefaultTimeout(20000);
    return page;
  }

  blockedRequests() {
    return [...this.blocked];
  }

  // The calls that reached a desktop helper: something left the browser.
  desktopHelperCalls() {
    if (!fs.existsSync(this.helperLog)) return [];
    return fs.readFileSync(this.helperLog, 'utf8').split('\n').filter(Boolean);
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      fs.rmSync(this.root, { recursive: true, force: true });
    }
  }
}
