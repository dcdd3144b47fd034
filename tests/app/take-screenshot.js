'use strict';
// Takes the README's picture of the real window: the test build under a
// private Xvfb, Spanish locale, first start, cropped to the 800 × 600 window.
//   node tests/app/take-screenshot.js [docs/screenshot.png]

const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { startApp, waitFor, saveWindowPicture, ROOT } = require('./harness');

const target = path.resolve(process.argv[2] || path.join(ROOT, 'docs', 'screenshot.png'));
// GTK's window background: what the view shows before the page is painted.
const UNPAINTED = /^srgb\(24[0-9],24[0-9],24[0-9]\)$|^srgb\(246,245,244\)$/;

function centrePixel(file) {
  return execFileSync('convert', [file, '-crop', '1x1+400+300', '-format', '%[pixel:p]', 'info:'], { encoding: 'utf8' });
}

async function main() {
  const app = await startApp();
  try {
    const raw = path.join(app.base, 'screen.png');
    await waitFor(async () => {
      await app.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await app.screenshot(raw);
      return !UNPAINTED.test(centrePixel(raw).trim());
    }, { timeout: 15000, interval: 200, what: 'the page to be painted' });
    await saveWindowPicture(app, raw, target);
    console.log('wrote ' + target);
  } finally {
    await app.dispose();
  }
}

main().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
