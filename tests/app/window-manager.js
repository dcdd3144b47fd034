'use strict';
// Closes a window the way a window manager does when its user presses the
// title bar's close button: a WM_DELETE_WINDOW client message (ICCCM 4.2.8.1)
// sent to the window's owner through the X server. The tests' Xvfb runs no
// window manager, so this speaks the few X11 requests it needs itself
// (connection setup, InternAtom, SendEvent, GetInputFocus as a round trip)
// over the display's local socket.
//
//   await closeLikeWindowManager(':99', 'lab-nemra-ezcad2');

const { execFile } = require('node:child_process');
const net = require('node:net');

const TIMEOUT_MS = 10000;

function pad4(length) {
  return (4 - (length % 4)) % 4;
}

/** X window ids of the mapped windows titled exactly `title`. */
function windowsTitled(display, title) {
  const pattern = '^' + title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&') + '$';
  return new Promise((resolve, reject) => {
    execFile('xdotool', ['search', '--onlyvisible', '--name', pattern], { env: { ...process.env, DISPLAY: display } },
      (error, stdout) => {
        // xdotool exits with 1 when nothing matches.
        if (error && error.code !== 1) return reject(error);
        resolve(stdout.split('\n').filter(Boolean).map(Number));
      });
  });
}

// A connection that sends requests and waits for the reply to each one that
// has a reply; an X error fails the wait of whichever request is pending.
class XConnection {
  constructor(socket) {
    this.socket = socket;
    this.buffer = Buffer.alloc(0);
    this.sequence = 0;
    this.waiting = new Map();
    this.setup = null;
    socket.on('data', (chunk) => {
      this.buffer = Buffer.concat([this.buffer, chunk]);
      this.drain();
    });
    const fail = (error) => {
      for (const { reject } of this.waiting.values()) reject(error || new Error('X connection closed'));
      this.waiting.clear();
      if (this.setup) this.setup.reject(error || new Error('X connection closed'));
    };
    socket.on('error', fail);
    socket.on('close', () => fail(null));
  }

  static open(display) {
    const number = /^:(\d+)/.exec(display);
    if (!number) return Promise.reject(new Error('not a local display: ' + display));
    const socket = net.connect('/tmp/.X11-unix/X' + number[1]);
    const connection = new XConnection(socket);
    return new Promise((resolve, reject) => {
      connection.setup = { resolve: () => resolve(connection), reject };
      socket.once('connect', () => {
        // Little-endian, protocol 11.0, no authorisation (Xvfb without -auth).
        const request = Buffer.alloc(12);
        request.write('l', 0, 'latin1');
        request.writeUInt16LE(11, 2);
        socket.write(request);
      });
    });
  }

  drain() {
    if (this.setup) {
      if (this.buffer.length < 8) return;
      const total = 8 + this.buffer.readUInt16LE(6) * 4;
      if (this.buffer.length < total) return;
      const status = this.buffer[0];
      const reason = this.buffer.subarray(8, 8 + this.buffer[1]).toString('latin1');
      this.buffer = this.buffer.subarray(total);
      const setup = this.setup;
      this.setup = null;
      if (status === 1) setup.resolve();
      else setup.reject(new Error('the X server refused the connection: ' + reason));
    }
    while (this.buffer.length >= 32) {
      const kind = this.buffer[0];
      const total = kind === 1 ? 32 + this.buffer.readUInt32LE(4) * 4 : 32;
      if (this.buffer.length < total) return;
      const message = this.buffer.subarray(0, total);
      this.buffer = this.buffer.subarray(total);
      const sequence = message.readUInt16LE(2);
      const pending = this.waiting.get(sequence);
      if (kind === 0) {
        const error = new Error('X error ' + message[1] + ' for request ' + sequence);
        if (pending) {
          this.waiting.delete(sequence);
          pending.reject(error);
        } else {
          for (const { reject } of this.waiting.values()) reject(error);
          this.waiting.clear();
        }
      } else if (kind === 1 && pending) {
        this.waiting.delete(sequence);
        pending.resolve(message);
      }
    }
  }

  send(request, { reply = false } = {}) {
    this.sequence = (this.sequence + 1) & 0xffff;
    const sequence = this.sequence;
    this.socket.write(request);
    if (!reply) return Promise.resolve(null);
    return new Promise((resolve, reject) => this.waiting.set(sequence, { resolve, reject }));
  }

  async internAtom(name) {
    const bytes = Buffer.from(name, 'latin1');
    const request = Buffer.alloc(8 + bytes.length + pad4(bytes.length));
    request[0] = 16; // InternAtom
    request.writeUInt16LE(request.length / 4, 2);
    request.writeUInt16LE(bytes.length, 4);
    bytes.copy(request, 8);
    const reply = await this.send(request, { reply: true });
    return reply.readUInt32LE(8);
  }

  sendClientMessage(window, type, words) {
    const request = Buffer.alloc(44);
    request[0] = 25; // SendEvent, no propagation, empty event mask: to the window's owner
    request.writeUInt16LE(11, 2);
    request.writeUInt32LE(window, 4);
    request.writeUInt32LE(0, 8);
    request[12] = 33; // ClientMessage
    request[13] = 32; // format: 32-bit words
    request.writeUInt32LE(window, 16);
    request.writeUInt32LE(type, 20);
    words.forEach((word, i) => request.writeUInt32LE(word, 24 + 4 * i));
    return this.send(request);
  }

  /** Resolves once the server has handled every earlier request. */
  roundTrip() {
    const request = Buffer.alloc(4);
    request[0] = 43; // GetInputFocus
    request.writeUInt16LE(1, 2);
    return this.send(request, { reply: true });
  }

  end() {
    this.socket.destroy();
  }
}

function withTimeout(promise, what) {
  let timer;
  const timeout = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error('timed out: ' + what)), TIMEOUT_MS);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

/** Asks every mapped window titled `title` on `display` to close, as a window
 *  manager's close button does. Resolves with the number of windows asked
 *  once the X server has delivered the requests; throws when none is mapped. */
async function closeLikeWindowManager(display, title) {
  const windows = await windowsTitled(display, title);
  if (!windows.length) throw new Error('no mapped window titled ' + JSON.stringify(title) + ' on ' + display);
  const connection = await withTimeout(XConnection.open(display), 'X connection');
  try {
    const protocols = await withTimeout(connection.internAtom('WM_PROTOCOLS'), 'InternAtom');
    const deleteWindow = await withTimeout(connection.internAtom('WM_DELETE_WINDOW'), 'InternAtom');
    for (const window of windows) {
      // Time stamp 0 is CurrentTime.
      await connection.sendClientMessage(window, protocols, [deleteWindow, 0, 0, 0, 0]);
    }
    await withTimeout(connection.roundTrip(), 'X round trip');
  } finally {
    connection.end();
  }
  return windows.length;
}

module.exports = { closeLikeWindowManager, windowsTitled };
