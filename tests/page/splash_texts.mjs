// Every text the splash page shows, written with escapes where a typographic
// character matters, so that a look-alike (three dots, a hyphen, a straight
// quote) cannot pass for the right one.
export const DOWNLOAD_PAGE = 'https://lanterbrook.com/orvex/download';

export const TEXT = {
  starting: 'Starting\u2026',
  waiting: 'Waiting for the Orvex service\u2026',
  slow: 'The backend service is taking longer than usual to start. Still trying\u2026',
  stuck: (installer) =>
    'Still no response from the Orvex widget. This app is the display for the Orvex widget \u2014 make sure the ' +
    `widget is installed and running (reinstall it anytime with ${installer} from ${DOWNLOAD_PAGE}). ` +
    'This screen will continue on its own once it responds.',
  oneMoreStep: 'One more step',
  loading: 'Loading dashboard\u2026',

  installTitle: "Orvex isn't finished installing",
  installBody:
    "This app is the screen; the Orvex dashboard engine that draws it isn't on this PC yet. Setting it up takes " +
    'a few minutes and only happens once \u2014 a window will open and show you the progress. Already installed ' +
    'and just booting? Give it a few more seconds; this screen continues on its own.',
  installButton: 'Complete setup',
  installStartedButton: 'Setup started',
  installStartedBody:
    'Setup is running in the window that just opened \u2014 follow it there. This screen takes over by itself as ' +
    'soon as the dashboard is up.',
  installRearmButton: 'Try setup again',
  installRearmBody:
    'Still nothing answering. If the setup window never appeared, or it closed saying Orvex was already ' +
    'installed, the engine is on this PC but not starting \u2014 restarting the PC usually fixes it. Otherwise you ' +
    'can run the setup again. Whatever the setup did, it wrote it down in %LOCALAPPDATA%\\Orvex\\setup.log \u2014 ' +
    'that file is what to send if you ask for help.',

  enableTitle: 'Orvex\u2019s startup is switched off',
  enableBody:
    'The Orvex dashboard engine is installed on this PC, but the task that starts it when you sign in is turned ' +
    'off, so nothing is running. Switching it back on takes a second, and it starts on its own from then on.',
  enableButton: 'Turn it back on',
  enablingButton: 'Turning it on\u2026',
  enablingBody:
    'Switching the startup back on and starting Orvex. This screen takes over by itself as soon as the ' +
    'dashboard is up.',
  enableFailedButton: 'Try again',
  enableFailedBody:
    'Windows would not let us switch it back on from here, which usually means it needs an administrator. You ' +
    'can do it by hand: press Ctrl+Shift+Esc for Task Manager, open "Startup apps", find Orvex in the list and ' +
    'set it to Enabled.',
  enableRearmButton: 'Try again',
  enableRearmBody:
    'The startup is switched back on, but nothing is answering yet. Restarting the PC usually finishes the job, ' +
    'since Orvex starts when you sign in.',
};
