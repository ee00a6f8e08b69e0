// Runs the engine off the page's thread. One request at a time, in the order
// they come: { id, op, ... } in, { id, progress } while reading, then
// { id, result } or { id, failure } out, and { spent } for each read block
// it gives away (see freeEachSlice). The worker never writes a file, so the
// page may terminate it at any moment to cancel (which ends its digest
// worker too).
'use strict';

// The page starts this file from a blob: URL (see startWorker in app.js), which
// resolves no relative name: it gives the site's address, the tag that
// takes the engine from the cache the page came from, and the page's language,
// which the engine speaks from its start and the worker's own sentences too.
const site = self.velkaroSite || { base: '', tag: '', language: 'en' };
importScripts(site.base + 'words.js' + site.tag);
const language = site.language || 'en';
try {
  if (language !== 'en') importScripts(site.base + 'words/' + language + '.js' + site.tag);
} catch {
  // the worker's few sentences in English rather than no worker
}
const { Tr, Fill } = self.velkaroWords;
// The engine built with WebAssembly SIMD where the browser validates this
// smallest SIMD module (one function: i8x16.splat of 0), the plain one elsewhere.
const kSimdProbe = new Uint8Array([
  0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 8, 1, 6, 0, 65, 0, 253, 15, 11]);
const engineFile = WebAssembly.validate(kSimdProbe) ? 'velkaro-engine-simd.js' : 'velkaro-engine.js';
importScripts(site.base + engineFile + site.tag);

const enginePromise = VelkaroEngine().then((engine) => {
  engine.useLanguage([language]);
  freeEachSlice(engine.FS.filesystems.WORKERFS);
  readErrorsAsErrno(engine, engine.FS.filesystems.WORKERFS);
  return engine;
});
let mountCount = 0;

// The file's SHA-256 is taken by a worker of its own (the digest worker)
// while this one scans the file, up to this size, which every game's
// executable is well within: the browser's (WebCrypto, over the file read
// whole: many times faster than the module's portable hash, for about twice
// this size in memory at its peak). A larger file, or a page without WebCrypto
// (one not served from a secure context), is hashed by the module as it scans,
// in one read through the module's file system: the page reads a file only
// through FileReaderSync, since Chromium's streams of a large file were seen
// to stall when several pages read at once.
const kWebCryptoBound = 256 * 1024 * 1024;

// The digest worker's whole program: one file at a time; answers { id,
// digest } (32 bytes), { id, changed: true } where the read found the file
// changed or gone since it was picked, or { id } where it could not hash it
// (memory, no WebCrypto, a file past the bound), which the module's own hash in the
// engine's worker then covers.
function digestWorkerMain(webCryptoBound) {
  const webCrypto = self.isSecureContext && self.crypto && self.crypto.subtle;

  self.onmessage = async (event) => {
    const { id, file } = event.data;
    try {
      const digest = webCrypto && file.size <= webCryptoBound
        ? new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))
        : null;
      self.postMessage(digest ? { id, digest } : { id });
    } catch (error) {
      const name = error && error.name;
      self.postMessage(name === 'NotReadableError' || name === 'NotFoundError' ? { id, changed: true } : { id });
    }
  };
}

// The digest worker, started with this one; null where no worker can be
// started here, and the module then hashes as it scans.
const digester = (() => {
  if (typeof Worker !== 'function') return null;
  let worker;
  try {
    const source = '(' + String(digestWorkerMain) + ')(' + kWebCryptoBound + ');\n';
    const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    worker = new Worker(url);
    URL.revokeObjectURL(url);  // the worker holds its script from here on
  } catch {
    return null;
  }
  const waiting = new Map();  // id -> resolve
  let nextId = 0;
  let broken = false;
  worker.onmessage = (event) => {
    const resolve = waiting.get(event.data.id);
    waiting.delete(event.data.id);
    if (resolve) resolve(event.data);
  };
  worker.onerror = (event) => {
    event.preventDefault();
    broken = true;
    for (const resolve of waiting.values()) resolve({});
    waiting.clear();
  };
  return {
    // The file's digest as the worker answers it (see digestWorkerMain).
    digest(file) {
      if (broken) return Promise.resolve({});
      return new Promise((resolve) => {
        const id = ++nextId;
        waiting.set(id, resolve);
        worker.postMessage({ id, file });
      });
    },
  };
})();

// WORKERFS reads each block into a new ArrayBuffer from FileReaderSync. A run
// is one synchronous call, during which this thread's collector frees none of
// them: a 2 GiB file left over 300 MiB of read blocks behind. Each block,
// once copied into the engine's memory, is handed (transferred, not copied)
// to the page, whose thread is idle and frees it; the page ignores { spent }
// messages. The worker then stays near 200 MiB whatever the file's size.
function freeEachSlice(workerfs) {
  const reader = new FileReaderSync();
  workerfs.stream_ops.read = (stream, buffer, offset, length, position) => {
    if (position >= stream.node.size) return 0;
    const block = reader.readAsArrayBuffer(stream.node.contents.slice(position, position + length));
    const read = block.byteLength;
    buffer.set(new Uint8Array(block), offset);
    self.postMessage({ spent: block }, [block]);
    return read;
  };
}

// The browser's exception from a block read (the file changed since it was
// picked, memory) as the file system's error: the engine then ends its run with
// that outcome, its destructors run, and nothing of the module's heap leaks.
function readErrorsAsErrno(engine, workerfs) {
  const read = workerfs.stream_ops.read;
  workerfs.stream_ops.read = (...args) => {
    try {
      return read(...args);
    } catch (error) {
      throw error instanceof engine.FS.ErrnoError ? error : engine.readError(error);
    }
  };
}

// Mounts `file` read-only and lazily (WORKERFS reads slices on demand), runs
// `use(path)`, and unmounts whatever `use` did.
function withFile(engine, file, use) {
  const dir = '/in' + String(++mountCount);
  engine.FS.mkdir(dir);
  engine.FS.mount(engine.FS.filesystems.WORKERFS, { files: [file] }, dir);
  try {
    return use(dir + '/' + file.name);
  } finally {
    engine.FS.unmount(dir);
    engine.FS.rmdir(dir);
  }
}

// Copies a view that may lie in the engine's memory, so posting it sends its
// bytes alone rather than the whole heap.
function ownBytes(bytes) {
  return bytes ? new Uint8Array(bytes) : new Uint8Array(0);
}

// A stretch as posted, with the words the page shows to pick it.
function stretchOf(engine, s) {
  return {
    edition: s.edition, offset: s.offset, width: s.width, height: s.height, size: s.size,
    text: engine.stretchChoice(s.edition, s.offset, s.width, s.height),
  };
}

const kWords = ['shownName', 'notRegularFile', 'changedSincePicked', 'screenSizeUnknown'];

function statusOf(engine, r) {
  return {
    outcome: r.outcome, message: r.message, sha256: r.sha256,
    stretches: Array.from(r.stretches, (s) => stretchOf(engine, s)),
  };
}

const operations = {
  // The module scans while the digest worker hashes the same file; the
  // digest is waited for whatever the scan found, so that the digest worker
  // reads one file at a time. Where that worker could not hash it, the
  // module reads the file again and hashes it itself.
  async status(engine, m, progress) {
    const aside = digester && m.file.size <= kWebCryptoBound ? digester.digest(m.file) : null;
    if (aside) {
      const scanned = withFile(engine, m.file, (path) => engine.scanStatus(path, progress));
      const got = await aside;
      const readThrough = scanned.outcome === 'found' || scanned.outcome === 'not-found';
      if (got.digest || got.changed || !readThrough) {
        return statusOf(engine, engine.finishStatus(got.digest || null));
      }
    }
    return withFile(engine, m.file, (path) => statusOf(engine, engine.status(path, true, progress)));
  },
  plan(engine, m, progress) {
    return withFile(engine, m.file, (path) => {
      const r = engine.plan(path, m.width, m.height, m.edition, m.offset, progress);
      return {
        outcome: r.outcome, message: r.message, edition: r.edition, offset: r.offset,
        oldBytes: ownBytes(r.oldBytes), newBytes: ownBytes(r.newBytes),
        candidates: Array.from(r.candidates || [], (s) => stretchOf(engine, s)),
      };
    });
  },
  readBack(engine, m) {
    return withFile(engine, m.file, (path) => {
      const r = engine.readBack(path, m.offset, m.expected);
      return { ok: r.ok, message: r.message };
    });
  },
  parseSize(engine, m) {
    const r = engine.parseSize(m.text);
    return { ok: r.ok, width: r.width, height: r.height, message: r.message };
  },
  // A sentence or name the page shows without a read: `kind` is one of kWords.
  words(engine, m) {
    if (!kWords.includes(m.kind)) throw new Error(Fill(Tr('Unknown words: {kind}'), { kind: String(m.kind) }));
    return { text: m.name === undefined ? engine[m.kind]() : engine[m.kind](m.name) };
  },
  // The page's own sentences, as templates it fills in (engine.pageWords).
  pageWords(engine) {
    return { words: engine.pageWords() };
  },
  knownSizes(engine) {
    return { sizes: Array.from(engine.knownSizes(), (s) => ({ width: s.width, height: s.height, size: s.size })) };
  },
};

// Requests run one after another, in the order they came, also where one
// waits for something else (status for its digest).
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => handle(event.data));
};

async function handle(m) {
  let engine;
  try {
    engine = await enginePromise;
  } catch (error) {
    self.postMessage({ id: m.id, failure: Fill(Tr('The engine could not start: {reason}'), { reason: String(error) }) });
    return;
  }
  const run = operations[m.op];
  if (!run) {
    self.postMessage({ id: m.id, failure: Fill(Tr('Unknown request: {request}'), { request: String(m.op) }) });
    return;
  }
  let last = -1;
  const progress = (position) => {
    if (position !== last) {
      last = position;
      self.postMessage({ id: m.id, progress: position });
    }
  };
  try {
    self.postMessage({ id: m.id, result: await run(engine, m, progress) });
  } catch (error) {
    self.postMessage({ id: m.id, failure: String(error && error.message ? error.message : error) });
  }
}
