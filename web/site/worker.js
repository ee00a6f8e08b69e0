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
// while this one scans the file. Up to this size it is the browser's
// (WebCrypto, over the file read whole: many times faster than the module's
// portable hash, for about twice this size in memory at its peak); beyond it,
// or without WebCrypto (a page not served from a secure context), the module's,
// fed from a stream of the file, in bounded memory.
const kWebCryptoBound = 256 * 1024 * 1024;

// `file`'s bytes front to back, from its stream: next(buffer) gives the next
// ones, `buffer` filled as far as the file goes (each read takes it over and
// gives it back, so that no chunk is left for a collector that lags behind),
// or the stream's own next chunk where it cannot read into a buffer; empty at
// the end. A stream of a file that changed since it was picked may stall
// rather than fail, so its first byte is read first, which fails at once with
// the cause. Shared with the digest worker, whose program it is put before.
async function openBlocks(file) {
  await file.slice(0, 1).arrayBuffer();
  const stream = file.stream();
  let reader;
  let own = true;
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    reader = stream.getReader();
    own = false;
  }
  return {
    async next(buffer) {
      if (!own) {
        const { done, value } = await reader.read();
        return done ? new Uint8Array(0) : value;
      }
      let filled = 0;
      while (filled < buffer.byteLength) {
        const { done, value } = await reader.read(new Uint8Array(buffer, filled));
        if (value) buffer = value.buffer;  // given back empty at the end
        if (done) break;
        filled += value.byteLength;
      }
      return new Uint8Array(buffer, 0, filled);
    },
    cancel() {
      reader.cancel().catch(() => {});
    },
  };
}

// The digest worker's whole program: one file at a time; answers { id,
// digest } (32 bytes), { id, changed: true } where the read found the file
// changed or gone since it was picked, or { id } where it could not hash it
// (memory, the engine not loaded), which the module's own hash in the
// engine's worker then covers.
function digestWorkerMain(site, webCryptoBound) {
  const webCrypto = self.isSecureContext && self.crypto && self.crypto.subtle;
  let module = null;  // the engine, loaded for the first file that needs its hash

  async function streamed(file) {
    if (!module) {
      importScripts(site.base + 'velkaro-engine.js' + site.tag);
      module = await VelkaroEngine();
    }
    const blocks = await openBlocks(file);
    const digest = new module.Digest();
    try {
      let buffer = new ArrayBuffer(4 << 20);
      let length = 0;
      for (;;) {
        const block = await blocks.next(buffer);
        if (block.byteLength === 0) break;
        length += block.byteLength;
        digest.update(block);
        buffer = block.buffer;
      }
      if (length !== file.size) throw new DOMException('not as long as picked', 'NotReadableError');
      return digest.finish();
    } finally {
      digest.delete();
    }
  }

  self.onmessage = async (event) => {
    const { id, file } = event.data;
    try {
      const digest = webCrypto && file.size <= webCryptoBound
        ? new Uint8Array(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()))
        : await streamed(file);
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
    const source = String(openBlocks) + '\n(' + String(digestWorkerMain) + ')(' + JSON.stringify(site) + ', ' +
      kWebCryptoBound + ');\n';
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

// The page's reads for a scan: the file's stream, read into two buffers of
// kReadBlock bytes in turn, so that the browser fills one while the module
// scans the other, and the reads leave nothing for the collector: memory, the
// two buffers and the module's copy of one, whatever the file's size.
const kReadBlock = 4 << 20;

// Hands `file` to `scan` (an engine.BlockScan) block by block, front to back;
// a failed read goes to scan.fail, which ends the scan with the read's
// outcome, as the file system's error would.
async function feedFile(engine, file, scan) {
  let blocks;
  try {
    blocks = await openBlocks(file);
  } catch (error) {
    scan.fail(engine.readErrno(error));
    return;
  }
  try {
    let spare = new ArrayBuffer(kReadBlock);
    let next = blocks.next(new ArrayBuffer(kReadBlock));
    for (;;) {
      const block = await next;
      if (block.byteLength === 0) return;
      next = blocks.next(spare);
      next.catch(() => {});  // waited for below, unless the scan ends first
      if (!scan.feed(block)) {
        blocks.cancel();
        return;
      }
      spare = block.buffer;
    }
  } catch (error) {
    scan.fail(engine.readErrno(await readFailure(file, error)));
  }
}

// Why a read of `file`'s stream failed with `error`: a stream's error names
// no cause, so a read of its first byte, whose error does (the file changed
// or went since it was picked), is asked; `error` where that read goes through.
async function readFailure(file, error) {
  try {
    await file.slice(0, 1).arrayBuffer();
  } catch (cause) {
    return cause;
  }
  return error;
}

// Scans `file` (hashing it too when `digest`) from the page's own reads,
// and returns what `finish` makes of the engine.BlockScan fed it.
async function scanFile(engine, file, digest, progress, finish) {
  const scan = new engine.BlockScan(file.size, digest, progress);
  try {
    await feedFile(engine, file, scan);
    return finish(scan);
  } finally {
    scan.delete();
  }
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
    const name = m.file.name;
    const aside = digester ? digester.digest(m.file) : null;
    if (aside) {
      const scanned = await scanFile(engine, m.file, false, progress, (scan) => scan.scanStatus(name));
      const got = await aside;
      const readThrough = scanned.outcome === 'found' || scanned.outcome === 'not-found';
      if (got.digest || got.changed || !readThrough) {
        return statusOf(engine, engine.finishStatus(got.digest || null));
      }
    }
    return statusOf(engine, await scanFile(engine, m.file, true, progress, (scan) => scan.status(name)));
  },
  async plan(engine, m, progress) {
    const r = await scanFile(engine, m.file, false, progress,
      (scan) => scan.plan(m.file.name, m.width, m.height, m.edition, m.offset));
    return {
      outcome: r.outcome, message: r.message, edition: r.edition, offset: r.offset,
      oldBytes: ownBytes(r.oldBytes), newBytes: ownBytes(r.newBytes),
      candidates: Array.from(r.candidates || [], (s) => stretchOf(engine, s)),
    };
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
