'use strict';
// Drives Debian's Chromium through playwright-core against the assembled
// pages, served from a loopback server that answers names the way the shell
// does (unknown names get the Lab page) and with the same
// Content-Security-Policy header the window sends (written by the page build
// step beside the assembled pages). Every test gets a fresh browser
// context, so the Record store starts empty; any page error or console error
// (a policy violation included) fails the test that caused it.

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..');
const PAGES = process.env.NEMRA_PAGES_DIR || path.join(ROOT, 'build', 'pages');
const CHROMIUM = process.env.NEMRA_CHROMIUM || '/usr/bin/chromium';

function pageFor(name) {
  if (name === 'ayuda-ezcad2.html' || name === 'ayuda-ezcad2') return 'ayuda-ezcad2.html';
  return 'index.html';
}

const POLICIES = JSON.parse(fs.readFileSync(path.join(PAGES, 'content-security-policy.json'), 'utf8'));

// A same-origin page without the policy, for checks the pages themselves may
// not make (a fetch, say) on what a page left behind.
const PLAIN_PAGE = '/__plain';

function startServer() {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '');
    if ('/' + name === PLAIN_PAGE) {
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      response.end('<!DOCTYPE html><title>plain</title>');
      return;
    }
    const page = pageFor(name);
    response.writeHead(200, {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': POLICIES[page]
    });
    response.end(fs.readFileSync(path.join(PAGES, page)));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

/**
 * Starts the server and the browser once per test file.
 * returns { origin, newPage(options), close() }
 *   newPage({ locale, viewport, acceptDownloads }) → { page, context, problems }
 *   problems: page errors and console errors seen so far (assert it is empty)
 */
async function startBrowser() {
  const server = await startServer();
  const origin = 'http://127.0.0.1:' + server.address().port;
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync']
  });
  const contexts = [];
  return {
    origin,
    async newPage(options = {}) {
      const context = await browser.newContext({
        locale: options.locale || 'es-MX',
        viewport: options.viewport || { width: 800, height: 600 },
        acceptDownloads: options.acceptDownloads !== false
      });
      contexts.push(context);
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push('pageerror: ' + error.message));
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push('console: ' + message.text());
      });
      return { page, context, problems };
    },
    /** A new page on the Lab page with `storage` ({ key: text }) seeded and
     *  read at a fresh load; options as newPage's, plus `init`, a script run
     *  before the page's own. */
    async openLab(storage = {}, options = {}) {
      const opened = await this.newPage(options);
      const { page } = opened;
      if (options.init) await page.addInitScript(options.init);
      await page.goto(origin + '/index.html');
      if (storage && Object.keys(storage).length) {
        await page.evaluate((entries) => {
          for (const [key, value] of entries) window.localStorage.setItem(key, value);
        }, Object.entries(storage));
        await page.reload();
      }
      return opened;
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    }
  };
}

/** Reads a Playwright download's bytes. */
async function downloadBytes(download) {
  const file = await download.path();
  return fs.readFileSync(file);
}

/** Clicks `selector` and returns the download it starts: its suggested
 *  name, its address and its bytes. */
async function downloadFrom(page, selector) {
  const [started] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
  return { name: started.suggestedFilename(), url: started.url(), bytes: await downloadBytes(started) };
}

/** Fills the form fields given as { id: text } (the grid's starting power and
 *  speed, its steps, and whatever else the test needs), presses "Generate"
 *  and waits for the table. */
async function generateGrid(page, fields) {
  for (const [id, value] of Object.entries(fields)) await page.fill('#' + id, value);
  await page.click('#gridGenerate');
  await page.locator('#gridOutput button[data-cell="3-3"]').waitFor();
}

module.exports = { startBrowser, downloadBytes, downloadFrom, generateGrid, PAGES, ROOT, PLAIN_PAGE };
