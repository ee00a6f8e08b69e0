#!/usr/bin/python3
"""The web page against the browser's own read and velkaro-patch, side by side in one run.

For each size (--mib, 8, 256 and 2048 MiB by default) one file of real blocks,
the game's code near its end, page-cached by a first read:

- velkaro-patch (the normal build's): `status` (with the SHA-256) and a
  dry-run `patch`;
- the browser's own read of the file as a stream (`file.stream()` in a
  worker, every chunk taken and dropped): the floor any read of the page's
  stands on; and its synchronous read in the engine's blocks (FileReaderSync),
  the read through the module's file system, which the page's worker takes;
- the page in headless Chromium: status (from the file dropped on the page,
  as from the disk, to the status shown), patch (from the click to the
  download offered), download (from the click to the whole file on disk),
  and the renderer's peak memory (the highest VmHWM of its processes) after
  each.

For the smallest size the page's status is also timed cold (the first file
after the page is ready) and warm (the next file, same page). Page times are
taken in the page (performance.now() at the drop or the button's click, and
when the result's text appears), so Selenium's polling is not in them. Each
is run --runs times, the best kept; peaks are the highest seen. The three
sizes take about a minute a run.

    web_bench.py --site build-web/web/site --tool build/cli/velkaro-patch [--mib 8 --mib 256] [--runs 1]
                 [--editions build-web/tests/support/edition_bytes.sh]
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_test  # noqa: E402  the browser tests' page driver, shared

MIB = page_test.MIB

# Marks, in the page, when a file was dropped and when an entry's
# message or result first showed text: window.benchMarks[name] = performance.now().
MARKS_JS = """
window.benchMarks = {};
const mark = (name) => { if (!(name in window.benchMarks)) window.benchMarks[name] = performance.now(); };
document.addEventListener('drop', () => mark('given'), true);
document.addEventListener('click', (event) => {
  if (event.target.closest && event.target.closest('.patch')) mark('patch');
}, true);
new MutationObserver(() => {
  for (const li of document.querySelectorAll('#files > li')) {
    const n = li.dataset.benchIndex || (li.dataset.benchIndex = String(document.querySelectorAll('#files > li').length));
    if (li.querySelector('.file-message').textContent) mark('status' + n);
    if (!li.querySelector('.download').hidden) mark('offered' + n);
  }
}).observe(document.getElementById('files'), { subtree: true, childList: true, characterData: true, attributes: true });
"""

# The browser's own read of the file in the bench's input, in a worker:
# seconds from the first read to the last byte, as a stream, or (`sync`) in
# the engine's 16 MiB blocks by FileReaderSync, as the engine's worker reads.
STREAM_JS = """
const [sync, done] = arguments;
const file = document.getElementById('bench-input').files[0];
const source = sync
  ? 'self.onmessage = (e) => { const t = performance.now(); const f = e.data; const r = new FileReaderSync();' +
    'let n = 0; for (let at = 0; at < f.size; at += 16 << 20) n += r.readAsArrayBuffer(f.slice(at, at + (16 << 20))).byteLength;' +
    'self.postMessage({ s: (performance.now() - t) / 1000, n }); };'
  : 'self.onmessage = async (e) => { const t = performance.now(); let n = 0;' +
    'const r = e.data.stream().getReader(); for (;;) { const { done, value } = await r.read();' +
    'if (done) break; n += value.byteLength; } self.postMessage({ s: (performance.now() - t) / 1000, n }); };';
const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
worker.onmessage = (e) => { worker.terminate(); done(e.data); };
worker.onerror = (e) => done({ error: String(e.message) });
worker.postMessage(file);
"""


def native_seconds(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def make_file(path, mib):
    """Real blocks, not a sparse file, so both read what a disk holds; Velkaro 1's code near the end."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    size = mib * MIB
    offset = size - (size >> 4) - 7
    with open(path, 'wb') as f:
        block = bytes([page_test.FILL]) * MIB
        for _ in range(mib):
            f.write(block)
        f.seek(offset)
        f.write(page_test.stretch(1, 640, 480))
    with open(path, 'rb') as f:  # into the page cache
        while f.read(64 * MIB):
            pass


def drop(page, path):
    """Drops `path` on the page as a file dragged from the disk."""
    data = {'items': [], 'files': [path], 'dragOperationsMask': 1}
    for kind in ('dragEnter', 'dragOver', 'drop'):
        page.driver.execute_cdp_cmd('Input.dispatchDragEvent', {'type': kind, 'x': 200, 'y': 200, 'data': data})


def marks(page):
    return page.js('return window.benchMarks')


def read_seconds(page, path, sync):
    if not page.js("return !!document.getElementById('bench-input')"):
        page.js("const i = document.createElement('input'); i.type = 'file'; i.id = 'bench-input';"
                "i.hidden = true; document.body.appendChild(i);")
        page.by_id('bench-input').send_keys(path)
    got = page.js_async(STREAM_JS, sync)
    page_test.check('error' not in got and got['n'] == os.path.getsize(path), 'the read took the file: %s' % got)
    return got['s']


def page_run(page, path, warm_copy=None):
    """One fresh page on `path`: seconds for status, patch, download, the peaks after each, and warm status."""
    driver_pid = page.driver.service.process.pid
    page.open()
    page.js(MARKS_JS)
    drop(page, path)
    item = page.wait_read(1, timeout=1800)[0]
    page_test.check('Velkaro 1' in page.text(item, '.file-message'), 'the page found the code')
    m = marks(page)
    out = {'status': (m['status1'] - m['given']) / 1000}
    out['status peak'] = page_test.renderer_peak_kib(driver_pid)
    page.choose_size('typed', '1920x1080')
    page.act(item, 'patch', timeout=1800)
    page_test.wait_for('the download offered', lambda: 'offered1' in marks(page))
    m = marks(page)
    out['patch'] = (m['offered1'] - m['patch']) / 1000
    out['patch peak'] = page_test.renderer_peak_kib(driver_pid)
    start = time.monotonic()
    item.find_element(page_test.By.CSS_SELECTOR, '.download').click()
    saved = os.path.join(page.downloads, os.path.basename(path))
    page_test.wait_for('the download', lambda: os.path.exists(saved) and not any(
        f.endswith('.crdownload') for f in os.listdir(page.downloads)), timeout=1800)
    out['download'] = time.monotonic() - start
    out['download peak'] = page_test.renderer_peak_kib(driver_pid)
    page_test.check(os.path.getsize(saved) == os.path.getsize(path), 'the whole file was downloaded')
    os.remove(saved)
    if warm_copy:
        page.js('window.benchMarks = {}')
        drop(page, warm_copy)
        page.wait_read(2, timeout=1800)
        m = marks(page)
        out['warm status'] = (m['status2'] - m['given']) / 1000
    out['stream'] = read_seconds(page, path, False)
    out['sync read'] = read_seconds(page, path, True)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--site', required=True, help='the built site folder')
    parser.add_argument('--tool', required=True, help='the native velkaro-patch')
    parser.add_argument('--mib', type=int, action='append', help="a file's size in MiB (repeatable)")
    parser.add_argument('--runs', type=int, default=1, help='runs of each, the best kept')
    parser.add_argument('--editions', help="the patch table's edition bytes that the build of --site wrote "
                        '(default: its tests/support/edition_bytes.sh)')
    env = parser.parse_args()
    sizes = env.mib or [8, 256, 2048]
    editions = env.editions or os.path.join(env.site, '..', '..', 'tests', 'support', 'edition_bytes.sh')
    if not os.path.exists(editions):
        parser.error('no %s: build the site with its tests, or give --editions' % editions)
    page_test.SIGNATURES.update(page_test.read_editions(editions))
    env.node = ['node', '--no-experimental-fetch']
    env.axe = None

    work = tempfile.mkdtemp(prefix='velkaro-web-bench-')
    rows = []
    try:
        for mib in sizes:
            path = os.path.join(work, str(mib), 'in', 'Velkaro.exe')
            make_file(path, mib)
            warm = None
            if mib == min(sizes):
                warm = os.path.join(work, str(mib), 'again', 'Velkaro.exe')
                os.makedirs(os.path.dirname(warm))
                shutil.copyfile(path, warm)
            best = {}
            for _ in range(env.runs):
                native = {'native status': native_seconds([env.tool, 'status', path]),
                          'native dry-run': native_seconds([env.tool, 'patch', '--dry-run', '--resolution',
                                                            '1920x1080', path])}
                page = page_test.Page(env, tempfile.mkdtemp(dir=work))
                try:
                    run = {**native, **page_run(page, path, warm)}
                finally:
                    page.close()
                for key, value in run.items():
                    keep = max if key.endswith('peak') else min
                    best[key] = keep(best[key], value) if key in best else value
            rows.append((mib, best))
            shutil.rmtree(os.path.join(work, str(mib)), ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print('best of %d run(s); seconds, and the renderer\'s peak in MiB' % env.runs)
    head = ('MiB', 'stream', 'sync read', 'native st', 'native dry', 'page st', 'st/stream', 'page patch', 'patch/stream',
            'download', 'peak st', 'peak patch', 'peak dl')
    print(' '.join('%10s' % h for h in head))
    for mib, b in rows:
        print(' '.join('%10s' % c for c in (
            mib, '%.3f' % b['stream'], '%.3f' % b['sync read'], '%.3f' % b['native status'], '%.3f' % b['native dry-run'],
            '%.3f' % b['status'], '%.2f' % (b['status'] / b['stream']), '%.3f' % b['patch'],
            '%.2f' % (b['patch'] / b['stream']), '%.3f' % b['download'], b['status peak'] // 1024,
            b['patch peak'] // 1024, b['download peak'] // 1024)))
    for mib, b in rows:
        if 'warm status' in b:
            print('%d MiB dropped to status shown: %.0f ms cold (the first file after the page is ready), %.0f ms warm'
                  % (mib, 1000 * b['status'], 1000 * b['warm status']))
    return 0


if __name__ == '__main__':
    sys.exit(main())
