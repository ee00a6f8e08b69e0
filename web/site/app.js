// The page: picks files, asks the engine (in worker.js) what they hold and
// what patching would change, and hands the result back as a download or
// writes it into the picked file. Every sentence about a file comes from the
// engine; the page adds only the words of its own controls. The file is never
// read whole on this thread: the worker reads it in slices.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const kOriginalSize = '640x480';

  // ---- The engine, behind a worker that Cancel may terminate at any time.

  class Cancelled extends Error {}

  // The cache the service worker answered this page's load from, as a query
  // that takes the worker's files from the same one ('' with no service worker,
  // or one too old to answer, after a second).
  function siteTag() {
    const controller = navigator.serviceWorker && navigator.serviceWorker.controller;
    if (!controller) return Promise.resolve('');
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = (event) => resolve(event.data ? '?site=' + encodeURIComponent(event.data) : '');
      controller.postMessage({ op: 'site' }, [channel.port2]);
      setTimeout(() => resolve(''), 1000);
    });
  }

  // The engine's worker, started from a blob: URL so that it runs under this
  // page's policy (no connection, no eval): a worker from a file of its own
  // takes the policy its response's headers give, and a static server gives
  // none. Behaves as a Worker at once: what is posted before it runs waits.
  function startWorker() {
    const queued = [];
    let real = null;
    let stopped = false;
    const proxy = {
      onmessage: null,
      onerror: null,
      postMessage(m) {
        if (real) real.postMessage(m);
        else queued.push(m);
      },
      terminate() {
        stopped = true;
        if (real) real.terminate();
      },
    };
    siteTag().then((tag) => {
      if (stopped) return;
      const site = { base: new URL('.', window.location.href).href, tag };
      const source = 'self.velkaroSite = ' + JSON.stringify(site) + ';\n' +
                     'importScripts(self.velkaroSite.base + "worker.js" + self.velkaroSite.tag);\n';
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      real = new Worker(url);
      URL.revokeObjectURL(url);  // the worker holds its script from here on
      real.onmessage = (event) => proxy.onmessage && proxy.onmessage(event);
      real.onerror = (event) => proxy.onerror && proxy.onerror(event);
      for (const m of queued.splice(0)) real.postMessage(m);
    });
    return proxy;
  }

  const engine = {
    worker: null,
    nextId: 0,
    pending: new Map(),  // id -> { resolve, reject, label }

    start() {
      if (window.location.protocol !== 'http:' && window.location.protocol !== 'https:') {
        // Opened from a file: the worker could load none of the site's files.
        this.worker = null;
        return;
      }
      this.worker = startWorker();
      this.worker.onmessage = (event) => this.receive(event.data);
      this.worker.onerror = (event) => {
        event.preventDefault();
        this.failAll(new Error('The engine could not start: ' + (event.message || 'the worker failed to load')));
      };
    },

    receive(m) {
      const waiting = this.pending.get(m.id);
      if (!waiting) return;
      if ('progress' in m) {
        if (waiting.label) $('progress').value = m.progress;
        return;
      }
      this.pending.delete(m.id);
      updateBusy();
      if ('failure' in m) waiting.reject(new Error(m.failure));
      else waiting.resolve(m.result);
    },

    failAll(error) {
      const all = [...this.pending.values()];
      this.pending.clear();
      updateBusy();
      for (const waiting of all) waiting.reject(error);
    },

    // Sends one request; `label` (what is being read) shows the progress bar and Cancel while it runs.
    request(op, fields, label) {
      const id = ++this.nextId;
      if (!this.worker) {
        return Promise.reject(new Error('This page cannot start its engine when opened from a file: ' +
                                        'serve its folder (any static web server on this computer will do) and open it from there.'));
      }
      return new Promise((resolve, reject) => {
        this.pending.set(id, { resolve, reject, label });
        updateBusy();
        this.worker.postMessage({ id, op, ...fields });
      });
    },

    // Stops whatever the worker reads and starts a fresh one; safe anywhere since the worker never writes.
    cancel() {
      const labels = [...this.pending.values()].map((w) => w.label).filter(Boolean);
      if (this.worker) this.worker.terminate();
      this.failAll(new Cancelled(labels[0] || ''));
      this.start();
    },
  };

  function updateBusy() {
    const reading = [...engine.pending.values()].find((w) => w.label);
    const busy = $('busy');
    if (reading) {
      $('busy-label').textContent = reading.label;
      if (busy.hidden) {
        $('progress').value = 0;
        busy.hidden = false;
      }
    } else if (!busy.hidden) {
      const hadFocus = busy.contains(document.activeElement);
      busy.hidden = true;
      if (hadFocus) $('file-input').focus();
    }
  }

  function say(text) {
    const status = $('status');
    status.textContent = '';
    // A change of text the live region announces even when it repeats the last one.
    window.setTimeout(() => { status.textContent = text; }, 50);
  }

  // ---- The size to write.

  function screenSizeText() {
    const ratio = window.devicePixelRatio || 1;
    const a = Math.round(window.screen.width * ratio);
    const b = Math.round(window.screen.height * ratio);
    return Math.max(a, b) + 'x' + Math.min(a, b);
  }

  function chosenSizeText() {
    const kind = document.querySelector('input[name="size-kind"]:checked').value;
    if (kind === 'known') return $('size-list').value;
    if (kind === 'typed') return $('size-text').value;
    return screenSizeText();
  }

  function showSizeError(message) {
    $('size-error').textContent = message;
    const typed = $('size-typed').checked;
    $('size-text').setAttribute('aria-invalid', typed && message ? 'true' : 'false');
  }

  // ---- One file on the page.

  const items = [];

  function hex(n) {
    return '0x' + n.toString(16);
  }

  function candidateText(s) {
    return 'Velkaro ' + s.edition + ' at offset ' + s.offset + ' (' + hex(s.offset) + '), now ' + s.width + ' x ' + s.height;
  }

  function addItem(file, handle) {
    const li = $('file-template').content.firstElementChild.cloneNode(true);
    const item = { file, handle, li, stretches: [], plan: null, url: null, number: items.length + 1 };
    items.push(item);
    li.querySelector('.file-name').textContent = file.name;
    li.querySelector('.patch').addEventListener('click', () => act(item, false));
    li.querySelector('.restore').addEventListener('click', () => act(item, true));
    li.querySelector('.write-in-place').addEventListener('click', () => writeInPlace(item));
    li.querySelector('.patch').setAttribute('aria-label', 'Patch ' + file.name);
    li.querySelector('.restore').setAttribute('aria-label', 'Restore ' + file.name + ' to 640 x 480');
    setActionsEnabled(item, false);
    $('files').appendChild(li);
    $('no-files').hidden = true;
    return item;
  }

  function setActionsEnabled(item, enabled) {
    for (const b of item.li.querySelectorAll('.actions button')) b.disabled = !enabled;
  }

  function clearResult(item) {
    item.plan = null;
    if (item.url) URL.revokeObjectURL(item.url);
    item.url = null;
    const link = item.li.querySelector('.download');
    link.hidden = true;
    link.removeAttribute('href');
    item.li.querySelector('.write-in-place').hidden = true;
  }

  function showStatus(item, r) {
    const li = item.li;
    li.querySelector('.file-message').textContent = r.message;
    item.stretches = r.stretches;
    const box = li.querySelector('.candidates');
    const list = li.querySelector('.candidate-list');
    list.textContent = '';
    box.hidden = r.stretches.length < 2;
    if (r.stretches.length >= 2) {
      r.stretches.forEach((s, index) => {
        const id = 'file' + item.number + '-candidate' + index;
        const p = document.createElement('p');
        const radio = document.createElement('input');
        radio.type = 'radio';
        radio.name = 'file' + item.number + '-where';
        radio.id = id;
        radio.value = String(index);
        const label = document.createElement('label');
        label.htmlFor = id;
        label.textContent = candidateText(s);
        p.append(radio, label);
        list.appendChild(p);
      });
    }
    setActionsEnabled(item, r.outcome === 'found');
  }

  // Where to write: the picked candidate, or the engine's own choice when the file holds one stretch.
  function where(item) {
    const picked = item.li.querySelector('.candidate-list input:checked');
    if (!picked) return { edition: 0, offset: -1 };
    const s = item.stretches[Number(picked.value)];
    return { edition: s.edition, offset: s.offset };
  }

  async function readStatus(item) {
    try {
      const r = await engine.request('status', { file: item.file }, 'Reading ' + item.file.name);
      showStatus(item, r);
      say(item.file.name + ': ' + r.message);
    } catch (error) {
      item.li.querySelector('.file-message').textContent = failureText(error);
      say(failureText(error));
    }
  }

  function failureText(error) {
    if (error instanceof Cancelled) return 'Cancelled' + (error.message ? ': ' + error.message.toLowerCase() : '') + '.';
    return error.message;
  }

  async function act(item, restore) {
    clearResult(item);
    const resultMessage = item.li.querySelector('.result-message');
    resultMessage.textContent = '';
    try {
      const size = await engine.request('parseSize', { text: restore ? kOriginalSize : chosenSizeText() });
      if (!size.ok) {
        showSizeError(size.message);
        say(size.message);
        return;
      }
      if (!restore) showSizeError('');
      const at = where(item);
      const plan = await engine.request('plan', {
        file: item.file, width: size.width, height: size.height, edition: at.edition, offset: at.offset,
      }, 'Reading ' + item.file.name);
      resultMessage.textContent = plan.message;
      if (plan.outcome === 'would-change') offerResult(item, plan, restore);
      say(item.file.name + ': ' + plan.message);
    } catch (error) {
      resultMessage.textContent = failureText(error);
      say(failureText(error));
    }
  }

  // The changed file as the original's slices around the new bytes: nothing of it is copied here.
  function offerResult(item, plan, restore) {
    item.plan = plan;
    const file = item.file;
    const blob = new Blob([file.slice(0, plan.offset), plan.newBytes, file.slice(plan.offset + plan.newBytes.length)],
                          { type: 'application/octet-stream' });
    item.url = URL.createObjectURL(blob);
    const link = item.li.querySelector('.download');
    link.href = item.url;
    link.download = file.name;
    link.textContent = (restore ? 'Download the restored ' : 'Download the patched ') + file.name;
    link.hidden = false;
    const canWrite = item.handle && typeof item.handle.createWritable === 'function';
    item.li.querySelector('.write-in-place').hidden = !canWrite;
  }

  async function writeBytes(handle, offset, bytes) {
    const writable = await handle.createWritable({ keepExistingData: true });
    try {
      await writable.write({ type: 'write', position: offset, data: bytes });
    } finally {
      await writable.close();
    }
  }

  // Writes the planned bytes into the picked file, reads them back as the
  // file now is, and puts the old bytes back when the check fails.
  async function writeInPlace(item) {
    const plan = item.plan;
    if (!plan || !item.handle) return;
    const resultMessage = item.li.querySelector('.result-message');
    const handle = item.handle;
    try {
      if (typeof handle.requestPermission === 'function' &&
          (await handle.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
          (await handle.requestPermission({ mode: 'readwrite' })) !== 'granted') {
        resultMessage.textContent = 'Writing into ' + item.file.name + ' was not allowed; nothing changed.';
        say(resultMessage.textContent);
        return;
      }
      await writeBytes(handle, plan.offset, plan.newBytes);
      const written = await handle.getFile();
      const check = await engine.request('readBack', { file: written, offset: plan.offset, expected: plan.newBytes },
                                         'Checking ' + item.file.name);
      let text = check.message;
      if (!check.ok) {
        await writeBytes(handle, plan.offset, plan.oldBytes);
        text += ' The original bytes were put back.';
      }
      clearResult(item);
      item.file = await handle.getFile();
      resultMessage.textContent = text;
      say(item.file.name + ': ' + text);
    } catch (error) {
      resultMessage.textContent = failureText(error);
      say(failureText(error));
    }
  }

  // ---- Files in: the picker, a drop, or file handles.

  async function openFiles(entries) {
    const added = entries.map(({ file, handle }) => addItem(file, handle));
    for (const item of added) await readStatus(item);
  }

  // Takes FileSystemFileHandles (from the open picker, a drop, or the origin's private file system).
  async function openHandles(handles) {
    const entries = [];
    for (const handle of handles) entries.push({ file: await handle.getFile(), handle });
    await openFiles(entries);
  }
  window.velkaroOpenHandles = openHandles;

  function wireInputs() {
    $('file-input').addEventListener('change', (event) => {
      const files = [...event.target.files];
      event.target.value = '';
      openFiles(files.map((file) => ({ file, handle: null })));
    });

    if (typeof window.showOpenFilePicker === 'function') {
      $('open-handle-row').hidden = false;
      $('open-handle').addEventListener('click', async () => {
        let handles;
        try {
          handles = await window.showOpenFilePicker({
            multiple: true,
            types: [{ description: 'Windows program', accept: { 'application/octet-stream': ['.exe'] } }],
          });
        } catch {
          return;  // the user closed the picker
        }
        await openHandles(handles);
      });
    }

    const zone = document.documentElement;
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      document.body.classList.add('dragging');
    });
    zone.addEventListener('dragleave', (event) => {
      if (!event.relatedTarget) document.body.classList.remove('dragging');
    });
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      document.body.classList.remove('dragging');
      // Files and handles must be asked for before the event ends; a file
      // without a handle (another browser, or not from the disk) is still read.
      const dropped = [...event.dataTransfer.items].filter((i) => i.kind === 'file').map((i) => ({
        file: i.getAsFile(),
        handle: typeof i.getAsFileSystemHandle === 'function' ? i.getAsFileSystemHandle().catch(() => null) : null,
      }));
      Promise.all(dropped.map(async ({ file, handle }) => {
        const h = await handle;
        return { file, handle: h && h.kind === 'file' ? h : null };
      })).then((entries) => openFiles(entries.filter((e) => e.file)));
    });

    $('cancel').addEventListener('click', () => engine.cancel());
    $('size-list').addEventListener('change', () => { $('size-known').checked = true; });
    $('size-list').addEventListener('focus', () => { $('size-known').checked = true; });
    $('size-text').addEventListener('input', () => { $('size-typed').checked = true; });
    $('size-text').addEventListener('focus', () => { $('size-typed').checked = true; });
  }

  async function fillSizes() {
    $('screen-size').textContent = screenSizeText().replace('x', ' x ');
    try {
      const { sizes } = await engine.request('knownSizes', {});
      const list = $('size-list');
      for (const s of sizes) list.add(new Option(s.width + ' x ' + s.height, s.size));
    } catch (error) {
      say(failureText(error));
    }
  }

  function registerOffline() {
    if (!('serviceWorker' in navigator)) return;
    if (window.location.protocol !== 'http:' && window.location.protocol !== 'https:') return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  engine.start();
  wireInputs();
  fillSizes();
  registerOffline();
})();
