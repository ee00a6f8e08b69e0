// The page: picks files, asks the engine (in worker.js) what they hold and
// what patching would change, and hands the result back as a download or
// writes it into the picked file. Every sentence it says comes from the
// engine's words (its own as templates, pageText), but for its own texts
// (index.html's, in pageTexts) and those it must say when the engine cannot
// start at all, which words.js gives in the page's language. The file is
// never read whole on this thread: the worker reads it in slices.
'use strict';

(() => {
  const $ = (id) => document.getElementById(id);
  const { Tr, TrC, Fill, Untranslated } = self.velkaroWords;
  const kOriginalSize = '640x480';

  // ---- The page's own texts, in its language.

  // index.html's texts, which it holds in English for a page shown before
  // (or without) this script: [selector, attribute ('' for the text), text].
  function pageTexts() {
    return [
      ['title', '', Tr('Velkaro Widescreen: patch Velkaro 1 and Velkaro 2 for wide screens')],
      ['meta[name="description"]', 'content',
       Tr('Makes the 640 x 480 mode of Velkaro 1 and Velkaro 2 come up wider. ' +
          'Runs in this page; the game\'s file never leaves your computer.')],
      ['header > p', '', Tr('Makes the 640 x 480 mode of Velkaro 1 and Velkaro 2 come up wider. Everything happens ' +
                            'in this page: the game\'s file is read here and never sent anywhere.')],
      ['#pick-heading', '', Tr('1. The game\'s executable')],
      ['label[for="file-input"]', '', Tr('Choose the game\'s .exe (one or several)')],
      ['#open-handle', '', Tr('Open an .exe to change it in place')],
      ['.hint', '', Tr('You can also drop the files anywhere on this page.')],
      ['#size-heading', '', Tr('2. The size to write')],
      ['#size-heading ~ fieldset > legend', '', TrC('page', 'Size')],
      ['label[for="size-known"]', '', Tr('A common size')],
      ['label[for="size-list"]', '', Tr('Common sizes')],
      ['label[for="size-typed"]', '', Tr('Another size')],
      ['label[for="size-text"]', '', Tr('Width x height')],
      ['#files-heading', '', Tr('3. Patch or restore')],
      ['#no-files', '', Tr('No file chosen yet.')],
      // TRANSLATORS: what the progress bar shows until a read names its file.
      ['#busy-label', '', TrC('page', 'Reading')],
      ['#cancel', '', TrC('page', 'Cancel')],
      ['#languages', 'aria-label', TrC('page', 'Language')],
    ];
  }

  // The texts of each file's entry (in #file-template), as pageTexts.
  function fileTexts() {
    return [
      ['.candidates > legend', '', Tr('Where to write: the file holds several places with the game\'s code')],
      ['.patch', '', TrC('page', 'Patch')],
      ['.restore', '', Tr('Restore 640 x 480')],
      ['.reread', '', Tr('Read again')],
      ['.download', '', TrC('page', 'Download')],
      ['.write-in-place', '', Tr('Write into the file itself')],
    ];
  }

  // The manifest's description, which the build puts in each language's
  // manifest (web/page_catalogs.mjs): its English is the manifest's own.
  Untranslated('Makes the 640 x 480 mode of Velkaro 1 and Velkaro 2 come up wider.');

  function putTexts(root, texts) {
    for (const [selector, attribute, text] of texts) {
      const element = root.querySelector(selector);
      if (attribute) element.setAttribute(attribute, text);
      else element.textContent = text;
    }
  }

  // Puts the page's texts in, marks its language among the links, takes the
  // manifest in it, and shows the page (words.js hides one in another language).
  function showInLanguage() {
    putTexts(document, pageTexts());
    putTexts($('file-template').content, fileTexts());
    // TRANSLATORS: {size} is the screen's size, "1920 x 1080", or that it cannot be told.
    const [before, after = ''] = Tr('This screen: {size}').split('{size}');
    document.querySelector('label[for="size-screen"]').replaceChildren(before, $('screen-size'), after);
    const language = self.velkaroWords.language();
    for (const link of document.querySelectorAll('#languages a')) {
      if (link.hreflang === language) link.setAttribute('aria-current', 'page');
      else link.removeAttribute('aria-current');
    }
    if (language !== 'en') document.querySelector('link[rel="manifest"]').href = 'manifest.' + language + '.webmanifest';
    document.documentElement.classList.remove('words-pending');
    document.documentElement.style.removeProperty('visibility');
  }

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
      const site = { base: new URL('.', window.location.href).href, tag, language: self.velkaroWords.language() };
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
    pending: new Map(),  // id -> { resolve, reject, label, message }, in the order sent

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
        this.failAll(new Error(Fill(Tr('The engine could not start: {reason}'),
                                    { reason: event.message || Tr('the worker failed to load') })));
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

    // Sends one request; `label` ({ text, cancelled }: what is being read, and
    // what the entry says if it is cancelled) shows the progress bar and Cancel
    // while it runs.
    request(op, fields, label) {
      const id = ++this.nextId;
      if (!this.worker) {
        return Promise.reject(new Error(Tr('This page cannot start its engine when opened from a file: serve its ' +
                                           'folder (any static web server on this computer will do) ' +
                                           'and open it from there.')));
      }
      return new Promise((resolve, reject) => {
        const message = { id, op, ...fields };
        this.pending.set(id, { resolve, reject, label, message });
        updateBusy();
        this.worker.postMessage(message);
      });
    },

    // Stops the read under way (the first sent of those with a label: the
    // worker runs requests in order) and starts a fresh worker, which gets the
    // requests still waiting; safe anywhere since the worker never writes.
    cancel() {
      const reading = [...this.pending.entries()].find(([, w]) => w.label);
      if (!reading) return;
      const [id, stopped] = reading;
      this.pending.delete(id);
      if (this.worker) this.worker.terminate();
      this.start();
      for (const waiting of this.pending.values()) this.worker.postMessage(waiting.message);
      updateBusy();
      stopped.reject(new Cancelled(stopped.label.cancelled));
    },
  };

  function updateBusy() {
    const reading = [...engine.pending.values()].find((w) => w.label);
    const busy = $('busy');
    if (reading) {
      $('busy-label').textContent = reading.label.text;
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

  // The page's own sentences as templates, asked for once, first of all requests.
  let pageTextAsked = null;
  function pageText() {
    if (!pageTextAsked) {
      pageTextAsked = engine.request('pageWords', {}).then((r) => r.words);
      pageTextAsked.catch(() => {});  // each use reports a failure its own way
    }
    return pageTextAsked;
  }

  // A template with its {0}, {1}, ... filled in; what is filled in is not read again.
  function fill(template, ...args) {
    return template.replace(/\{(\d)\}/g, (all, i) => String(args[Number(i)]));
  }

  function say(text) {
    const status = $('status');
    status.textContent = '';
    // A change of text the live region announces even when it repeats the last one.
    window.setTimeout(() => { status.textContent = text; }, 50);
  }

  // ---- The size to write.

  // The browsers' zoom levels. devicePixelRatio is the system's scale times
  // the zoom; the zoom shows as outerWidth / innerWidth where the window's
  // outer width is not zoomed (Chromium), and as 1 where it is (Firefox, whose
  // screen.width is zoomed alike).
  const kZoomLevels = [0.25, 1 / 3, 0.5, 2 / 3, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5];
  // The common shapes of screens, which tell apart the modes a fractional system scale leaves in doubt.
  const kShapes = [[4, 3], [5, 4], [3, 2], [16, 10], [16, 9], [64, 27], [43, 18], [12, 5], [32, 9]];
  let knownModes = [];  // the engine's common sizes, once it has listed them

  // The sides in pixels that `cssSide` may stand for at `scale`: exact at a
  // whole scale; at a fractional one, the browser rounded the side to whole
  // CSS pixels (either way), so each side within one CSS pixel of it.
  function sidesAt(cssSide, scale) {
    if (Number.isInteger(scale)) return [cssSide * scale];
    const sides = [];
    for (let side = Math.ceil((cssSide - 1) * scale); side <= Math.floor((cssSide + 1) * scale); ++side) {
      if (Math.abs(side / scale - cssSide) < 1) sides.push(side);
    }
    return sides;
  }

  function isCommonMode({ width, height }) {
    const [long, short] = [Math.max(width, height), Math.min(width, height)];
    return kShapes.some(([a, b]) => long * b === short * a) ||
           knownModes.some((m) => m.width === long && m.height === short);
  }

  // The screen's mode in pixels, turned landscape, as { width, height }; null
  // where it cannot be told (a zoom or a system scale not told apart, a panel
  // beside the page, a fractional scale that leaves two modes or none).
  function screenMode() {
    const ratio = window.innerWidth > 0 ? window.outerWidth / window.innerWidth : 0;
    const zoom = kZoomLevels.find((level) => Math.abs(ratio / level - 1) < 0.02);
    if (!zoom) return null;
    // Systems scale by quarters (100 %, 125 %, 150 %, ...); any other is a zoom taken for something else.
    const quarters = ((window.devicePixelRatio || 1) / zoom) * 4;
    if (Math.abs(quarters - Math.round(quarters)) > 0.02 || Math.round(quarters) < 1) return null;
    const scale = Math.round(quarters) / 4;
    const widths = sidesAt(window.screen.width, scale);
    const heights = sidesAt(window.screen.height, scale);
    let modes = widths.flatMap((width) => heights.map((height) => ({ width, height })));
    if (modes.length > 1) modes = modes.filter(isCommonMode);
    if (modes.length !== 1) return null;
    const { width, height } = modes[0];
    return { width: Math.max(width, height), height: Math.min(width, height) };
  }

  // The one value the label shows and Patch writes, taken again when the zoom or the window changes.
  const screenSize = { mode: null, unknownText: '', sizeText: '' };

  function showScreenSize() {
    screenSize.mode = screenMode();
    const option = $('size-screen');
    option.disabled = !screenSize.mode;
    const mode = screenSize.mode;
    $('screen-size').textContent = mode ? fill(screenSize.sizeText, mode.width, mode.height) : screenSize.unknownText;
    if (!screenSize.mode && option.checked) $('size-known').checked = true;
  }

  function chosenSizeText() {
    const kind = document.querySelector('input[name="size-kind"]:checked').value;
    if (kind === 'known') return $('size-list').value;
    if (kind === 'typed') return $('size-text').value;
    return screenSize.mode ? screenSize.mode.width + 'x' + screenSize.mode.height : '';
  }

  function showSizeError(message) {
    $('size-error').textContent = message;
    const typed = $('size-typed').checked;
    $('size-text').setAttribute('aria-invalid', typed && message ? 'true' : 'false');
  }

  // ---- One file on the page.

  const items = [];
  let lastPatched = null;  // the entry Enter in the size field patches when several could be

  function words(kind, name) {
    return engine.request('words', name === undefined ? { kind } : { kind, name }).then((r) => r.text);
  }

  // Printable ASCII but the backslash: a name the engine shows as it is, with no need to ask it.
  const kShownAsIs = /^[ -[\]-~]*$/;

  // The entry's name as the engine shows it (control and bidirectional
  // characters escaped), and "(2)" after it for the second of a name, once
  // the page has its words (the name alone where it has none).
  function showName(item, shown) {
    const li = item.li;
    const show = (name) => {
      item.shown = name;
      li.querySelector('.file-name').textContent = name;
    };
    pageText().then((w) => {
      show(item.sameName > 1 ? fill(w.sameName, shown, item.sameName) : shown);
      li.querySelector('.patch').setAttribute('aria-label', fill(w.patchLabel, item.shown));
      li.querySelector('.restore').setAttribute('aria-label', fill(w.restoreLabel, item.shown));
      li.querySelector('.reread').setAttribute('aria-label', fill(w.readAgainLabel, item.shown));
      li.querySelector('.write-in-place').setAttribute('aria-label', fill(w.writeInPlaceLabel, item.shown));
    }, () => show(shown));
  }

  function readingLabel(w, item) {
    return { text: fill(w.reading, item.shown), cancelled: fill(w.cancelledReading, item.shown) };
  }

  function addItem(file, handle) {
    const li = $('file-template').content.firstElementChild.cloneNode(true);
    const sameName = items.filter((other) => other.file.name === file.name).length + 1;
    const item = { file, handle, li, stretches: [], plan: null, url: null, number: items.length + 1, sameName, changed: false };
    items.push(item);
    li.querySelector('.patch').addEventListener('click', () => act(item, false));
    li.querySelector('.restore').addEventListener('click', () => act(item, true));
    li.querySelector('.reread').addEventListener('click', () => readStatus(item));
    li.querySelector('.write-in-place').addEventListener('click', () => writeInPlace(item));
    li.querySelector('.download').addEventListener('click', (event) => download(item, event));
    showName(item, kShownAsIs.test(file.name) ? file.name : '');
    if (!kShownAsIs.test(file.name)) words('shownName', file.name).then((shown) => showName(item, shown), () => {});
    setActionsEnabled(item, false);
    $('files').appendChild(li);
    $('no-files').hidden = true;
    return item;
  }

  function setActionsEnabled(item, enabled) {
    for (const b of item.li.querySelectorAll('.patch, .restore')) b.disabled = !enabled;
  }

  // Read again is offered where reading once more can tell more: after a
  // failure or a Cancel, but not for a file that changed since it was picked
  // and has no handle to take it anew from.
  function offerReread(item, offered) {
    item.li.querySelector('.reread').hidden = !offered || (item.changed && !item.handle);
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

  // The file can no longer be read as picked: no result is offered until it
  // is picked again (or read from its handle), which the sentence asks for.
  function markChanged(item) {
    item.changed = true;
    clearResult(item);
    offerReread(item, true);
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
        label.textContent = s.text;
        p.append(radio, label);
        list.appendChild(p);
      });
    }
    setActionsEnabled(item, r.outcome === 'found');
    if (r.outcome === 'changed') markChanged(item);
    else offerReread(item, r.outcome !== 'found' && r.outcome !== 'not-found');
  }

  // Where to write: the picked candidate, or the engine's own choice when the file holds one stretch.
  function where(item) {
    const picked = item.li.querySelector('.candidate-list input:checked');
    if (!picked) return { edition: 0, offset: -1 };
    const s = item.stretches[Number(picked.value)];
    return { edition: s.edition, offset: s.offset };
  }

  // Reads the file's status (from its handle anew, if it has one); `quiet`: shows it without announcing it.
  async function readStatus(item, quiet) {
    offerReread(item, false);
    try {
      if (item.handle) {
        item.file = await item.handle.getFile();
        item.changed = false;
      }
      const w = await pageText();
      const r = await engine.request('status', { file: item.file }, readingLabel(w, item));
      showStatus(item, r);
      if (!quiet) say(fill(w.announcement, item.shown, r.message));
    } catch (error) {
      item.li.querySelector('.file-message').textContent = failureText(error);
      offerReread(item, true);
      if (!quiet) say(failureText(error));
    }
  }

  function failureText(error) {
    return error.message;  // a Cancelled's is the cancelled request's own sentence
  }

  async function act(item, restore) {
    clearResult(item);
    if (!restore) lastPatched = item;
    const resultMessage = item.li.querySelector('.result-message');
    resultMessage.textContent = '';
    showSizeError('');
    try {
      const w = await pageText();
      const size = await engine.request('parseSize', { text: restore ? kOriginalSize : chosenSizeText() });
      if (!size.ok) {
        showSizeError(size.message);
        say(size.message);
        return;
      }
      const at = where(item);
      const plan = await engine.request('plan', {
        file: item.file, width: size.width, height: size.height, edition: at.edition, offset: at.offset,
      }, readingLabel(w, item));
      resultMessage.textContent = plan.message;
      if (plan.outcome === 'would-change') offerResult(w, item, plan, restore);
      if (plan.outcome === 'changed') markChanged(item);
      say(fill(w.announcement, item.shown, plan.message));
    } catch (error) {
      resultMessage.textContent = failureText(error);
      say(failureText(error));
    }
  }

  // The changed file as the original's slices around the new bytes: nothing of it is copied here.
  function offerResult(w, item, plan, restore) {
    item.plan = plan;
    const file = item.file;
    const blob = new Blob([file.slice(0, plan.offset), plan.newBytes, file.slice(plan.offset + plan.newBytes.length)],
                          { type: 'application/octet-stream' });
    item.url = URL.createObjectURL(blob);
    const link = item.li.querySelector('.download');
    link.href = item.url;
    link.download = file.name;
    link.textContent = fill(restore ? w.downloadRestored : w.downloadPatched, item.shown);
    link.hidden = false;
    const canWrite = item.handle && typeof item.handle.createWritable === 'function';
    item.li.querySelector('.write-in-place').hidden = !canWrite;
  }

  // The download is the picked file's slices: it is let go only once the file
  // still reads as picked, since a browser would otherwise fail it unseen.
  async function download(item, event) {
    const link = event.currentTarget;
    if (link.dataset.checked === 'yes') {
      delete link.dataset.checked;
      return;
    }
    event.preventDefault();
    const resultMessage = item.li.querySelector('.result-message');
    try {
      await item.file.slice(0, 1).arrayBuffer();
    } catch {
      markChanged(item);
      try {
        const w = await pageText();
        resultMessage.textContent = await words('changedSincePicked', item.file.name);
        say(fill(w.announcement, item.shown, resultMessage.textContent));
      } catch (error) {
        resultMessage.textContent = failureText(error);
      }
      return;
    }
    if (!link.hidden && link.href) {
      link.dataset.checked = 'yes';
      link.click();
    }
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
  // file now is, and puts the old bytes back when the check fails; then reads
  // the file's status again, which the write changed.
  async function writeInPlace(item) {
    const plan = item.plan;
    if (!plan || !item.handle) return;
    const resultMessage = item.li.querySelector('.result-message');
    const handle = item.handle;
    try {
      const w = await pageText();
      if (typeof handle.requestPermission === 'function' &&
          (await handle.queryPermission({ mode: 'readwrite' })) !== 'granted' &&
          (await handle.requestPermission({ mode: 'readwrite' })) !== 'granted') {
        resultMessage.textContent = fill(w.writeRefused, item.shown);
        say(resultMessage.textContent);
        return;
      }
      await writeBytes(handle, plan.offset, plan.newBytes);
      const written = await handle.getFile();
      const check = await engine.request('readBack', { file: written, offset: plan.offset, expected: plan.newBytes },
                                         { text: fill(w.checking, item.shown), cancelled: fill(w.cancelledChecking, item.shown) });
      let text = check.message;
      if (!check.ok) {
        await writeBytes(handle, plan.offset, plan.oldBytes);
        text = fill(w.putBack, text);
      }
      clearResult(item);
      resultMessage.textContent = text;
      say(fill(w.announcement, item.shown, text));
      await readStatus(item, true);
    } catch (error) {
      resultMessage.textContent = failureText(error);
      say(failureText(error));
    }
  }

  // A folder given where a file was asked for: said so, and nothing offered.
  async function showFolder(item) {
    try {
      const w = await pageText();
      item.li.querySelector('.file-message').textContent = await words('notRegularFile', item.file.name);
      say(fill(w.announcement, item.shown, item.li.querySelector('.file-message').textContent));
    } catch (error) {
      item.li.querySelector('.file-message').textContent = failureText(error);
    }
  }

  // ---- Files in: the picker, a drop, or file handles.

  // A file picked again in place of an entry whose file changed since it was
  // picked takes that entry's place; any other is a new entry.
  async function openFiles(entries) {
    const toRead = [];
    for (const { file, handle, folder } of entries) {
      const again = !folder && items.find((item) => item.changed && item.file.name === file.name);
      if (again) {
        again.file = file;
        again.handle = handle || again.handle;
        again.changed = false;
        toRead.push(again);
        continue;
      }
      const item = addItem(file, handle);
      if (folder) showFolder(item);
      else toRead.push(item);
    }
    await Promise.all(toRead.map((item) => readStatus(item)));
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
          const w = await pageText();
          handles = await window.showOpenFilePicker({
            multiple: true,
            types: [{ description: w.exeFileType, accept: { 'application/octet-stream': ['.exe'] } }],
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
      const dropped = [...event.dataTransfer.items].filter((i) => i.kind === 'file').map((i) => {
        const entry = typeof i.webkitGetAsEntry === 'function' ? i.webkitGetAsEntry() : null;
        return {
          file: i.getAsFile(),
          folder: Boolean(entry && entry.isDirectory),
          handle: typeof i.getAsFileSystemHandle === 'function' ? i.getAsFileSystemHandle().catch(() => null) : null,
        };
      });
      Promise.all(dropped.map(async ({ file, folder, handle }) => {
        const h = await handle;
        return { file, folder: folder || Boolean(h && h.kind === 'directory'), handle: h && h.kind === 'file' ? h : null };
      })).then((entries) => openFiles(entries.filter((e) => e.file)));
    });

    $('cancel').addEventListener('click', () => engine.cancel());
    $('size-list').addEventListener('change', () => { $('size-known').checked = true; });
    $('size-list').addEventListener('focus', () => { $('size-known').checked = true; });
    $('size-text').addEventListener('input', () => { $('size-typed').checked = true; });
    $('size-text').addEventListener('focus', () => { $('size-typed').checked = true; });
    // Enter patches the file last patched, or the only one that can be; with none, it checks the size alone.
    $('size-text').addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      event.preventDefault();
      const ready = items.filter((item) => !item.li.querySelector('.patch').disabled);
      const target = ready.includes(lastPatched) ? lastPatched : (ready.length === 1 ? ready[0] : null);
      if (target) {
        act(target, false);
        return;
      }
      engine.request('parseSize', { text: chosenSizeText() }).then((size) => {
        showSizeError(size.ok ? '' : size.message);
        if (!size.ok) say(size.message);
      }, (error) => say(failureText(error)));
    });
    window.addEventListener('resize', showScreenSize);
    watchScale();
  }

  // A change of devicePixelRatio alone (the window moved to another screen) fires no resize.
  function watchScale() {
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      showScreenSize();
      watchScale();
    }, { once: true });
  }

  // The common sizes, then the screen's, which they help tell.
  async function fillSizes() {
    try {
      const w = await pageText();
      screenSize.sizeText = w.size;
      screenSize.unknownText = await words('screenSizeUnknown');
      const { sizes } = await engine.request('knownSizes', {});
      const list = $('size-list');
      for (const s of sizes) list.add(new Option(fill(w.size, s.width, s.height), s.size));
      knownModes = sizes;
      showScreenSize();
    } catch (error) {
      say(failureText(error));
    }
  }

  function registerOffline() {
    if (!('serviceWorker' in navigator)) return;
    if (window.location.protocol !== 'http:' && window.location.protocol !== 'https:') return;
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  self.velkaroWords.ready.then(() => {
    showInLanguage();
    engine.start();
    pageText();
    wireInputs();
    fillSizes();
    registerOffline();
  });
})();
