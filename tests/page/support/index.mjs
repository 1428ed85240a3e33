// Everything a page test needs: Chromium, a static server for the pages under
// test, the stand-in for the shell's navigation decision, virtual time, and the
// reference backend.
export { Chromium, CHROMIUM, CHROMIUM_ARGS } from './browser.mjs';
export { serveStatic } from './static_server.mjs';
export { NavigationStandIn, COMMAND_SCHEMES, addMainFrameInitScript } from './navigation.mjs';
export { VirtualTime, DEFAULT_START } from './virtual_time.mjs';
export { SOURCE_ROOT, SPLASH_PAGE, SCREENSHOT_DIR } from './paths.mjs';
export { startDevBackend, startControlServer } from '../../../tools/dev-backend/server.mjs';
