'use strict';
// What the Record store's real-window rows share: where the store lies in a
// test's home, what its files hold, an earlier copy as an older version of the
// program left it, the saves they make, and the small disks they fill.

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { fillFields } = require('./harness');

const STORE_FILE = 'records.sqlite3';
const isRoot = typeof process.getuid === 'function' && process.getuid() === 0;

function storeFolder(app) {
  return path.join(app.dirs.data, 'vav.ozudivid.aviva2');
}

function sha256(file) {
  return crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');
}

/** sha256 of every file under `folder`, by path relative to it. */
function filesUnder(folder) {
  const found = {};
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) found[path.relative(folder, full)] = sha256(full);
    }
  };
  if (fs.existsSync(folder)) walk(folder);
  return found;
}

function sql(file, text) {
  return execFileSync('sqlite3', [file, text], { stdio: ['ignore', 'pipe', 'pipe'] }).toString();
}

/** The engine's local storage as an earlier version of the program left it
 *  in the data folder: WebKit's own table, values in UTF-16. Returns its file. */
function seedEarlierCopy(app, entries) {
  const folder = path.join(storeFolder(app), 'localstorage');
  fs.mkdirSync(folder, { recursive: true });
  const file = path.join(folder, 'nemra_localhost_0.localstorage');
  const rows = Object.entries(entries).map(([key, text]) =>
    "INSERT INTO ItemTable VALUES('" + key + "', X'" + Buffer.from(text, 'utf16le').toString('hex') + "');").join('');
  sql(file, 'PRAGMA journal_mode=WAL;' +
    'CREATE TABLE IF NOT EXISTS ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);' +
    rows);
  return file;
}

function removeStore(app) {
  for (const name of fs.readdirSync(storeFolder(app))) {
    if (name.startsWith(STORE_FILE)) fs.rmSync(path.join(storeFolder(app), name), { recursive: true });
  }
}

function everything(app) {
  return app.evaluate(() => Object.fromEntries(NemraStorageBackend.keys().map((key) => [key, NemraStorageBackend.getItem(key)])));
}

const PROFILE = {
  name: 'Fibra — taller “norte”', source: 'mopa', power: '60', model: 'JPT M7', lensX: '110', lensY: '110',
  version: '2.14.11', rotary: 'no', notes: 'Lente F254 → 110 × 110 mm'
};

async function saveProfile(app) {
  await fillFields(app, PROFILE);
  await app.click('#machineForm button[type="submit"]');
}

async function saveTest(app, observation) {
  await fillFields(app, { expMaterial: 'Acero 304 — cepillado', expGoal: 'mark text', expPower: '40', expSpeed: '800',
    expObservation: observation });
  await app.click('#expForm button[type="submit"]');
}

function mount(args) {
  execFileSync('mount', args, { stdio: 'pipe' });
}

function unmount(app) {
  try {
    execFileSync('umount', ['-l', app.dirs.data], { stdio: 'pipe' });
  } catch (error) {
    // not mounted
  }
}

/** Fills the disk under `folder` to the last byte, then frees `leave` bytes of it again. */
function fillDisk(folder, leave) {
  const filler = path.join(folder, 'filler');
  const fd = fs.openSync(filler, 'w');
  // Large blocks first, then small ones for the last partial block.
  for (const size of [64 * 1024, 512]) {
    const chunk = Buffer.alloc(size, 7);
    try {
      for (;;) fs.writeSync(fd, chunk);
    } catch (error) {
      if (error.code !== 'ENOSPC') throw error;
    }
  }
  fs.closeSync(fd);
  if (leave) fs.truncateSync(filler, fs.statSync(filler).size - leave);
  return filler;
}

module.exports = {
  STORE_FILE, isRoot, storeFolder, sha256, filesUnder, sql, seedEarlierCopy, removeStore, everything,
  PROFILE, saveProfile, saveTest, mount, unmount, fillDisk
};
