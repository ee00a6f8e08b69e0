#!/usr/bin/python3
"""The web page against velkaro-patch on the same file, side by side in one run.

Status (with the file's SHA-256, which both compute) and patch of one file of
--mib MiB, the game's code near its end: velkaro-patch from the normal build,
then the page in headless Chromium (its worker reading the file in slices;
patch there is the read that plans the change, the download being only a Blob
of the original's slices). Each is timed --runs times, the best kept; the
page's peak memory is the highest VmHWM of its renderer processes.

    web_bench.py --site build-web/web/site --tool build/cli/velkaro-patch [--mib 1024] [--runs 3]
                 [--editions build-web/tests/support/edition_bytes.sh]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import page_test  # noqa: E402  the browser tests' page driver, shared


def native_seconds(command):
    start = time.monotonic()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.monotonic() - start


def page_seconds(page, path):
    """Status and patch of `path` in a freshly opened page, in seconds."""
    page.open()
    start = time.monotonic()
    page.by_id('file-input').send_keys(path)
    item = page.wait_read(1, timeout=1800)[0]
    status = time.monotonic() - start
    said = page.text(item, '.file-message')
    page_test.check('Velkaro 1' in said, 'the page found the code: ' + said)
    page.choose_size('typed', '1920x1080')
    start = time.monotonic()
    result = page.act(item, 'patch', timeout=1800)
    patch = time.monotonic() - start
    page_test.check(item.find_element(page_test.By.CSS_SELECTOR, '.download').is_displayed(),
                    'the page offers the patched file: ' + result)
    return status, patch


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--site', required=True, help='the built site folder')
    parser.add_argument('--tool', required=True, help='the native velkaro-patch')
    parser.add_argument('--mib', type=int, default=1024, help='the file\'s size in MiB')
    parser.add_argument('--runs', type=int, default=3, help='runs of each, the best kept')
    parser.add_argument('--editions', help="the patch table's edition bytes that the build of --site wrote "
                        '(default: its tests/support/edition_bytes.sh)')
    env = parser.parse_args()
    editions = env.editions or os.path.join(env.site, '..', '..', 'tests', 'support', 'edition_bytes.sh')
    if not os.path.exists(editions):
        parser.error('no %s: build the site with its tests, or give --editions' % editions)
    page_test.SIGNATURES.update(page_test.read_editions(editions))
    env.node = ['node', '--no-experimental-fetch']
    env.axe = None

    work = tempfile.mkdtemp(prefix='velkaro-web-bench-')
    path = os.path.join(work, 'in', 'Velkaro.exe')
    os.makedirs(os.path.dirname(path))
    size = env.mib << 20
    offset = size - (size >> 4) - 7
    with open(path, 'wb') as f:  # real blocks, not a sparse file: both read what a disk holds
        block = bytes([page_test.FILL]) * (1 << 20)
        for _ in range(env.mib):
            f.write(block)
        f.seek(offset)
        f.write(page_test.stretch(1, 640, 480))

    native = {'status': [], 'patch': []}
    for _ in range(env.runs):
        native['status'].append(native_seconds([env.tool, 'status', path]))
        native['patch'].append(native_seconds([env.tool, 'patch', '--resolution', '1920x1080', path]))
        subprocess.run([env.tool, 'restore', '--quiet', path], check=True, stdout=subprocess.DEVNULL)

    web = {'status': [], 'patch': []}
    peak = 0
    for _ in range(env.runs):
        page = page_test.Page(env, tempfile.mkdtemp(dir=work))
        try:
            status, patch = page_seconds(page, path)
            peak = max(peak, page_test.renderer_peak_kib(page.driver.service.process.pid))
        finally:
            page.close()
        web['status'].append(status)
        web['patch'].append(patch)

    print('%d MiB file, best of %d runs' % (env.mib, env.runs))
    print('%-8s %16s %10s %8s' % ('action', 'velkaro-patch s', 'page s', 'ratio'))
    for action in ('status', 'patch'):
        n, w = min(native[action]), min(web[action])
        print('%-8s %16.2f %10.2f %8.1f' % (action, n, w, w / n if n else float('inf')))
    print('page peak memory: %d MiB (%.1f%% of the file)' % (peak // 1024, 100.0 * peak * 1024 / size))
    return 0


if __name__ == '__main__':
    sys.exit(main())
