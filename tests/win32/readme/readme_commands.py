#!/usr/bin/env python3
"""Runs the README's shell blocks as a reader would, in order, and fails on
the first that fails.

Usage: readme_commands.py README TRNX_FOLDER WORK

Every fenced block marked `sh` runs with bash (-e, -u, pipefail) in WORK,
a fresh folder that stands in for the checkout's root: its `examples`
leads to the checkout's own, and TRNX_FOLDER (where `trnx` lies with its
stub and engine beside it) comes first on PATH, as the README's install
section puts it.  A block runs after the blocks above it, so a block may
use what an earlier one made (`try/myapp/setup.exe`).  A block whose
fence follows the line `<!-- readme-test: skip (REASON) -->` is not run;
its reason is printed, and a skip without a reason is an error, so that
the README says why a reader's command is not tried.
"""
import os
import re
import shutil
import subprocess
import sys

SKIP = re.compile(r'^<!-- readme-test: skip \((.+)\) -->$')


def blocks(lines):
    """Yields (line number, skip reason or None, text) for each sh block."""
    i = 0
    while i < len(lines):
        if lines[i].strip() == '```sh':
            start = i + 1
            previous = lines[i - 1].strip() if i > 0 else ''
            reason = None
            if previous.startswith('<!-- readme-test'):
                match = SKIP.match(previous)
                if not match:
                    raise SystemExit(f'README line {i}: a skip needs a reason: {previous}')
                reason = match.group(1)
            j = start
            while j < len(lines) and lines[j].strip() != '```':
                j += 1
            if j == len(lines):
                raise SystemExit(f'README line {start}: the block is never closed')
            yield start, reason, '\n'.join(lines[start:j]) + '\n'
            i = j
        i += 1


def main():
    readme, trnx_folder, work = sys.argv[1:4]
    root = os.path.dirname(os.path.abspath(readme))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.symlink(os.path.join(root, 'examples'), os.path.join(work, 'examples'))
    env = dict(os.environ)
    env['PATH'] = os.path.abspath(trnx_folder) + os.pathsep + env.get('PATH', '')
    with open(readme, encoding='utf-8') as f:
        lines = f.read().split('\n')
    ran = 0
    for line, reason, text in blocks(lines):
        if reason is not None:
            print(f'README line {line}: skipped ({reason})')
            continue
        print(f'README line {line}:\n{text}', flush=True)
        result = subprocess.run(['bash', '-euo', 'pipefail', '-c', text], cwd=work, env=env)
        if result.returncode != 0:
            print(f'README line {line}: the block failed with status {result.returncode}')
            return 1
        ran += 1
    if ran == 0:
        print('the README has no block to run: was it read?')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
