// Where things are, seen from the page tests (which run from the source root or anywhere).
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const SOURCE_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const SPLASH_PAGE = path.join(SOURCE_ROOT, 'splash', 'index.html');
export const SCREENSHOT_DIR = process.env.ORVEX_SCREENSHOT_DIR || path.join(SOURCE_ROOT, 'build', 'screenshots');
