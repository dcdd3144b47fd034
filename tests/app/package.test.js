'use strict';
// The Debian package that CPack makes from the Release build in the build
// folder: what it declares, what it holds, what Debian's and freedesktop's
// checkers say of it, and that the program unpacked from it, with no build
// tree and no installation around it, runs and shows the Lab page.

const test = require('node:test');
const assert = require('node:assert/strict');
const { execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startApp, startBare, waitFor, processesMarkedWith, ROOT, BUILD } = require('./harness');

const NAME = 'lab-nemra-ezcad2';
const IDENTIFIER = 'vav.ozudivid.aviva2';

function run(command, args, options = {}) {
  return new Promise((resolve) => {
    execFile(command, args, { encoding: 'utf8', maxBuffer: 16 << 20, ...options }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === 'number' ? error.code : -1) : 0, stdout, stderr });
    });
  });
}

/** The version as the program's identity states it, the one place it is written. */
function identityVersion() {
  const header = fs.readFileSync(path.join(ROOT, 'shell', 'app_identity.h'), 'utf8');
  return header.match(/kVersion = "([^"]+)"/)[1];
}

// One package for the whole file, made into a temporary folder so that
// nothing in the build folder changes.
let built = null;
async function buildPackage() {
  if (built) return built;
  const config = path.join(BUILD, 'CPackConfig.cmake');
  if (!fs.existsSync(config)) throw new Error('configure and build first: ' + config + ' is missing');
  const base = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-package-'));
  const cpack = await run('cpack', ['--config', config, '-G', 'DEB', '-B', path.join(base, 'out')]);
  assert.equal(cpack.code, 0, 'cpack failed:\n' + cpack.stdout + cpack.stderr);
  const arch = execFileSync('dpkg', ['--print-architecture'], { encoding: 'utf8' }).trim();
  const multiarch = execFileSync('dpkg-architecture', ['-qDEB_HOST_MULTIARCH'], { encoding: 'utf8' }).trim();
  const deb = path.join(base, 'out', NAME + '_' + identityVersion() + '_' + arch + '.deb');
  assert.ok(fs.existsSync(deb), 'expected ' + deb + ', cpack said:\n' + cpack.stdout);
  const root = path.join(base, 'root');
  execFileSync('dpkg-deb', ['-x', deb, root]);
  built = { base, deb, root, arch, multiarch };
  return built;
}

test.after(() => {
  if (built) fs.rmSync(built.base, { recursive: true, force: true });
});

function field(deb, name) {
  return execFileSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).trim();
}

test('the control fields: version from the identity, run-time libraries from dpkg-shlibdeps', async () => {
  const { deb, arch } = await buildPackage();
  assert.equal(field(deb, 'Package'), NAME);
  assert.equal(field(deb, 'Version'), identityVersion());
  assert.equal(field(deb, 'Architecture'), arch);
  assert.equal(field(deb, 'Section'), 'science');
  assert.equal(field(deb, 'Priority'), 'optional');
  assert.match(field(deb, 'Maintainer'), /^[^<>]+ <[^@\s<>]+@[^@\s<>]+\.invalid>$/, 'an address that is nobody\'s');
  assert.equal(field(deb, 'Homepage'), '', 'no homepage until there is one');
  const [synopsis, ...long] = field(deb, 'Description').split('\n');
  assert.match(synopsis, /EZCAD2/);
  assert.ok(long.length >= 3 && long.every((line) => line.length <= 80), 'a long description of short lines');

  const depends = new Map(field(deb, 'Depends').split(/,\s*/).map((entry) => {
    const [, name, version] = entry.match(/^(\S+)(?: \((.+)\))?$/);
    return [name, version || null];
  }));
  for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1']) {
    assert.match(depends.get(library) || '', /^>= \d/, library + ' with a version in ' + [...depends.keys()]);
  }
  const buildTools = [...depends.keys()].filter((name) =>
    /-dev$|^(build-essential|cmake|gcc|g\+\+|pkg-config|dpkg-dev|lintian|appstream|desktop-file-utils|nodejs|npm)$/.test(name));
  assert.deepEqual(buildTools, []);
});

test('the contents: program, module, desktop entry, icons, metainfo, and no maintainer scripts', async () => {
  const { deb, multiarch } = await buildPackage();
  const listing = execFileSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' });
  const files = listing.split('\n').filter((line) => /^[-l]/.test(line))
    .map((line) => line.split(/\s+/).slice(5).join(' ').replace(/^\.\//, '/')).sort();
  const icons = [16, 24, 32, 48, 64, 256].map((size) =>
    '/usr/share/icons/hicolor/' + size + 'x' + size + '/apps/' + NAME + '.png');
  assert.deepEqual(files, [
    '/usr/bin/' + NAME,
    '/usr/lib/' + multiarch + '/' + NAME + '/libnemra-host-gtk.so',
    '/usr/lib/' + multiarch + '/' + NAME + '/web-extensions/libnemra-record-store.so',
    '/usr/share/applications/' + IDENTIFIER + '.desktop',
    '/usr/share/doc/' + NAME + '/changelog.gz',
    '/usr/share/doc/' + NAME + '/copyright',
    ...icons,
    '/usr/share/man/man1/' + NAME + '.1.gz',
    '/usr/share/metainfo/' + IDENTIFIER + '.metainfo.xml'
  ].sort());

  // Nothing runs at install or removal: removing (even purging) the package
  // cannot reach the user's data folder, which the package never owned.
  const control = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-control-'));
  try {
    execFileSync('dpkg-deb', ['-e', deb, control]);
    assert.deepEqual(fs.readdirSync(control).sort(), ['control', 'md5sums']);
  } finally {
    fs.rmSync(control, { recursive: true, force: true });
  }
});

test('desktop-file-validate, appstreamcli and lintian find no error', async (t) => {
  const { deb, root } = await buildPackage();
  const desktop = path.join(root, 'usr/share/applications', IDENTIFIER + '.desktop');
  const metainfo = path.join(root, 'usr/share/metainfo', IDENTIFIER + '.metainfo.xml');

  const desktopCheck = await run('desktop-file-validate', [desktop]);
  assert.equal(desktopCheck.code, 0, desktopCheck.stdout + desktopCheck.stderr);
  assert.doesNotMatch(desktopCheck.stdout, /error/);
  const entry = fs.readFileSync(desktop, 'utf8');
  assert.match(entry, new RegExp('^Exec=' + NAME + '$', 'm'), 'started by name, from PATH');
  assert.match(entry, new RegExp('^Icon=' + NAME + '$', 'm'));

  const streamCheck = await run('appstreamcli', ['validate', '--no-net', '--pedantic', metainfo]);
  assert.equal(streamCheck.code, 0, streamCheck.stdout + streamCheck.stderr);
  const info = fs.readFileSync(metainfo, 'utf8');
  assert.match(info, new RegExp('<id>' + IDENTIFIER.replace(/\./g, '\\.') + '</id>'));
  assert.match(info, new RegExp('<launchable type="desktop-id">' + IDENTIFIER + '\\.desktop</launchable>'));
  assert.match(info, new RegExp('<release version="' + identityVersion().replace(/\./g, '\\.') +
    '" date="\\d{4}-\\d{2}-\\d{2}">'));
  assert.match(info, /<summary>[^<]+<\/summary>/);
  assert.match(info, /<summary xml:lang="es">[^<]+<\/summary>/);
  assert.match(info, /<caption>The Lab page in the program's window<\/caption>/);
  assert.match(info, /<content_rating type="oars-1\.1"\/>/);

  const lint = await run('lintian', ['--pedantic', '--display-info', deb]);
  const lines = (lint.stdout + lint.stderr).split('\n');
  assert.deepEqual(lines.filter((line) => /^E: /.test(line)), [], 'lintian errors');
  for (const line of lines.filter((line) => /^[WIP]: /.test(line))) t.diagnostic(line);
});

// ---- the unpacked program ---------------------------------------------------

// GTK's window background: what the view shows before the page is painted.
const UNPAINTED = /^srgb\(24[0-9],24[0-9],24[0-9]\)$|^srgb\(246,245,244\)$/;

function pixel(file, x, y) {
  return execFileSync('convert', [file, '-crop', '1x1+' + x + '+' + y, '-format', '%[pixel:p]', 'info:'],
    { encoding: 'utf8' }).trim();
}

/** Pixels of the 800 × 600 window area that differ between two screenshots. */
async function differingPixels(a, b) {
  const crop = (file) => file + '[800x600+0+0]';
  const result = await run('compare', ['-metric', 'AE', '-fuzz', '4%', crop(a), crop(b), 'null:']);
  return Number.parseFloat(result.stderr);
}

test('the program unpacked from the package finds its own module and shows the Lab page', async (t) => {
  const { root, multiarch } = await buildPackage();
  const program = path.join(root, 'usr/bin', NAME);

  // The picture to expect: the build's own program, on the same kind of
  // screen, confirmed on the Lab page through its test channel.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'nemra-unpacked-'));
  t.after(() => fs.rmSync(work, { recursive: true, force: true }));
  const expected = path.join(work, 'expected.png');
  const reference = await startApp();
  try {
    await waitFor(async () => {
      await reference.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
      await reference.screenshot(expected);
      return !UNPAINTED.test(pixel(expected, 400, 300));
    }, { timeout: 15000, interval: 200, what: 'the reference page to be painted' });
  } finally {
    await reference.dispose();
  }

  const unpacked = await startBare(program, { cwd: work });
  t.after(() => unpacked.dispose());
  const seen = path.join(work, 'seen.png');
  let difference = Infinity;
  try {
    await waitFor(async () => {
      if (unpacked.child.exitCode !== null) throw new Error('the program ended: ' + unpacked.output());
      await unpacked.screenshot(seen);
      difference = await differingPixels(expected, seen);
      // A caret or a hover may differ; a different page, or none, differs in tens of thousands.
      return difference < 2000;
    }, { timeout: 30000, interval: 300, what: 'the unpacked program to show the Lab page' });
  } catch (error) {
    if (process.env.NEMRA_KEEP_SCREENSHOTS) fs.copyFileSync(seen, process.env.NEMRA_KEEP_SCREENSHOTS);
    throw new Error(error.message + ' (' + difference + ' pixels differ)');
  }

  t.diagnostic(difference + ' pixels differ from the build\'s own program');
  if (process.env.NEMRA_KEEP_SCREENSHOTS) fs.copyFileSync(seen, process.env.NEMRA_KEEP_SCREENSHOTS);

  // The web-view module came from the unpacked tree, found relative to the program.
  const maps = fs.readFileSync('/proc/' + unpacked.child.pid + '/maps', 'utf8');
  const modules = new Set(maps.split('\n').map((line) => line.split(/\s+/).slice(5).join(' '))
    .filter((file) => file.endsWith('/libnemra-host-gtk.so')));
  assert.deepEqual([...modules], [path.join(root, 'usr/lib', multiarch, NAME, 'libnemra-host-gtk.so')]);
  // The page's Record store came from the unpacked extension, beside that module.
  const extension = path.join(root, 'usr/lib', multiarch, NAME, 'web-extensions', 'libnemra-record-store.so');
  await waitFor(() => processesMarkedWith('NEMRA_TEST_RUN=' + path.basename(unpacked.base)).some((pid) => {
    try {
      return fs.readFileSync('/proc/' + pid + '/maps', 'utf8').includes(extension);
    } catch (error) {
      return false;
    }
  }), { what: 'the web process with the unpacked store extension' });
  assert.ok(fs.existsSync(path.join(unpacked.dirs.data, 'vav.ozudivid.aviva2', 'records.sqlite3')), 'the store file');
  assert.ok((await unpacked.windowNames()).includes('Lab Nemra · EZCAD2'), 'its window, titled for people');
  assert.ok((await unpacked.windowClasses()).includes(NAME), 'its window class, which the desktop entry matches');
});
