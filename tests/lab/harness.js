'use strict';
// Loads the assembled Lab page (build/pages/index.html) into a fresh jsdom,
// with a seeded Record store and the platform facilities the page uses
// (preferred languages, confirmations, downloads), so that page tests exercise
// exactly what the user gets.

const fs = require('node:fs');
const path = require('node:path');
const { JSDOM, VirtualConsole } = require('jsdom');

const ROOT = path.resolve(__dirname, '..', '..');
const PAGES = process.env.NEMRA_PAGES_DIR || path.join(ROOT, 'build', 'pages');

const cache = new Map();
function pageText(name) {
  if (!cache.has(name)) cache.set(name, fs.readFileSync(path.join(PAGES, name), 'utf8'));
  return cache.get(name);
}

/**
 * Opens a page in a new jsdom.
 * options:
 *   page        'index.html' (default) or 'ayuda-ezcad2.html'
 *   storage     { key: text } seeded into localStorage before any script runs
 *   languages   navigator.languages (default ['es-MX']); the first is navigator.language
 *   confirm     function(message) → boolean answering window.confirm (default: OK)
 *   storageHook { getItem?(key, real), setItem?(key, value, real) } to fake failing storage;
 *               `real` is the genuine method bound to the store
 *   refuseWrites key (or keys) whose writes fail as a full storage does (QuotaExceededError)
 *   historyState the history entry's state as the page starts (what a reload carries over)
 * returns { window, document, $, downloads, confirms, errors, store(), close() }
 *   downloads  [{ name, type, text }] for every export the page offered
 *   confirms   [message] for every confirmation asked
 *   errors     page errors reported by jsdom (uncaught exceptions and the like)
 */
function openPage(options = {}) {
  const errors = [];
  const downloads = [];
  const confirms = [];
  const blobs = new Map();
  const virtualConsole = new VirtualConsole();
  virtualConsole.on('jsdomError', (error) => errors.push(error));
  virtualConsole.on('error', (...args) => errors.push(new Error(args.join(' '))));

  const languages = options.languages || ['es-MX'];
  const dom = new JSDOM(pageText(options.page || 'index.html'), {
    url: 'http://localhost/' + (options.page || 'index.html'),
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    virtualConsole,
    beforeParse(window) {
      if (options.historyState !== undefined) window.history.replaceState(options.historyState, '');
      for (const [key, value] of Object.entries(options.storage || {})) {
        window.localStorage.setItem(key, value);
      }
      Object.defineProperty(window.navigator, 'languages', { get: () => languages.slice() });
      Object.defineProperty(window.navigator, 'language', { get: () => languages[0] });
      window.confirm = (message) => {
        confirms.push(String(message));
        return options.confirm ? Boolean(options.confirm(String(message))) : true;
      };
      window.scrollTo = () => {};
      window.HTMLElement.prototype.scrollIntoView = function () {};
      let serial = 0;
      window.URL.createObjectURL = (blob) => {
        const url = 'blob:http://localhost/' + (++serial);
        blobs.set(url, blob);
        return url;
      };
      window.URL.revokeObjectURL = (url) => { blobs.delete(url); };
      window.document.addEventListener('click', (event) => {
        const link = event.target && event.target.closest && event.target.closest('a[download]');
        if (!link) return;
        event.preventDefault();
        const blob = blobs.get(link.href);
        downloads.push({ name: link.download, type: blob ? blob.type : '', blob, window });
      }, true);
      const hook = options.storageHook || (options.refuseWrites && refusingWrites(window, options.refuseWrites));
      if (hook) {
        const proto = window.Storage.prototype;
        const realGet = proto.getItem;
        const realSet = proto.setItem;
        if (hook.getItem) {
          proto.getItem = function (key) { return hook.getItem(String(key), realGet.bind(this)); };
        }
        if (hook.setItem) {
          proto.setItem = function (key, value) {
            return hook.setItem(String(key), String(value), realSet.bind(this));
          };
        }
      }
    }
  });
  const { window } = dom;
  return {
    window,
    document: window.document,
    $: (id) => window.document.getElementById(id),
    downloads,
    confirms,
    errors,
    /** The Record store as a plain object of texts. */
    store() {
      const out = {};
      for (let i = 0; i < window.localStorage.length; i += 1) {
        const key = window.localStorage.key(i);
        out[key] = window.localStorage.getItem(key);
      }
      return out;
    },
    close() { window.close(); }
  };
}

function refusingWrites(window, keys) {
  const refused = new Set([].concat(keys));
  return {
    setItem(key, value, real) {
      if (refused.has(key)) throw new window.DOMException('The quota has been exceeded.', 'QuotaExceededError');
      return real(key, value);
    }
  };
}

/** Reads a download's bytes; jsdom's Blob has no arrayBuffer(), so the
 *  page's own FileReader reads it. */
function downloadBytes(download) {
  if (!download.blob) return Promise.resolve(null);
  return new Promise((resolve, reject) => {
    const reader = new download.window.FileReader();
    reader.onload = () => resolve(Buffer.from(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(download.blob);
  });
}

/** Reads a download's text as UTF-8, a byte-order mark included. */
async function downloadText(download) {
  const bytes = await downloadBytes(download);
  return bytes === null ? null : bytes.toString('utf8');
}

/** Sets a control's value and sends the events a user's edit would. */
function setValue(page, id, value) {
  const element = page.$(id);
  element.value = value;
  element.dispatchEvent(new page.window.Event('input', { bubbles: true }));
  element.dispatchEvent(new page.window.Event('change', { bubbles: true }));
}

/** Switches the page language through the select, as the user does. */
function chooseLanguage(page, language) {
  setValue(page, 'language', language);
}

/** Submits a form the way the submit button does (constraint check included). */
function submit(page, formId) {
  page.$(formId).requestSubmit();
}

/** Types the grid's starting power and speed and its two steps, then presses
 *  "Generate" (texts, so a test can give any form the user could type). */
function generateGrid(page, power, speed, powerStep, speedStep) {
  setValue(page, 'expPower', power);
  setValue(page, 'expSpeed', speed);
  setValue(page, 'gridPowerStep', powerStep);
  setValue(page, 'gridSpeedStep', speedStep);
  page.$('gridGenerate').click();
}

module.exports = { openPage, downloadBytes, downloadText, setValue, chooseLanguage, submit, generateGrid, PAGES, ROOT };
