#!/usr/bin/env python3
"""The tree as an editor and a compile database see it.

    build_tree_test.py SOURCE_DIR BUILD_DIR CMAKE [SOURCE...]

- each source of the tree appears once in BUILD_DIR/compile_commands.json
  (the SOURCEs given, from the source root, are compiled twice on purpose);
- the only include folder of the tree any compile names is the source root;
- every quoted #include of the tree's files resolves to exactly one file
  of the tree (beside the including file, or from the source root), and
  each file is included by one spelling only;
- each target links the library of every toolkit header its sources reach
  (the targets and what they link from CMake's file API: the build's own
  reply when it has one, else that of a configure with CMAKE in a folder
  of the build, as the build's first configure cannot answer a query it
  writes itself);
- walking the tree with its links followed meets no folder twice (no loop).
"""
import collections
import glob
import json
import os
import re
import shlex
import subprocess
import sys

src, build = (os.path.realpath(a) for a in sys.argv[1:3])
cmake = sys.argv[3]
twice = set(sys.argv[4:])
failures = []


def fail(message):
    failures.append(message)


def rel(path):
    return os.path.relpath(path, src)


# Folders that hold no sources of the tree: the repository, build folders,
# installed packages.
def skipped_dir(path, name):
    return name in ('.git', 'node_modules') or os.path.isfile(os.path.join(path, 'CMakeCache.txt')) or \
        os.path.realpath(path) == build


# 1. The compile database.
db_path = os.path.join(build, 'compile_commands.json')
with open(db_path) as f:
    db = json.load(f)
count = collections.Counter(os.path.realpath(os.path.join(e['directory'], e['file'])) for e in db)
for path, n in sorted(count.items()):
    allowed = 2 if rel(path) in twice else 1
    if n > allowed:
        fail(f'{rel(path)} is compiled {n} times (compile_commands.json)')

# 2. The include folders the compiles name.
for e in db:
    args = e['arguments'] if 'arguments' in e else shlex.split(e['command'])
    dirs = []
    for i, a in enumerate(args):
        for flag in ('-I', '-isystem', '-iquote'):
            if a == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif a.startswith(flag) and len(a) > len(flag):
                dirs.append(a[len(flag):])
    for d in dirs:
        d = os.path.realpath(os.path.join(e['directory'], d))
        if (d == build or d.startswith(build + os.sep) or d.startswith(src + os.sep)) and d != src:
            fail(f'{rel(e["file"])} is compiled with the include folder {d}, not the source root')

# 3. Every quoted include of the tree, and how each file is spelled.
include_re = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
tree_files = []
for top in ('quaverna', 'apps', 'tools', 'examples', 'web', 'fuzz', 'tests', 'bench'):
    for root, dirs, files in os.walk(os.path.join(src, top)):
        dirs[:] = [d for d in dirs if not skipped_dir(os.path.join(root, d), d)]
        tree_files += [os.path.join(root, f) for f in files
                       if f.endswith(('.h', '.hpp', '.c', '.cc', '.cpp'))]

includes = {}  # file -> [resolved file]
spellings = collections.defaultdict(set)
for path in tree_files:
    with open(path, errors='replace') as f:
        text = f.read()
    includes[path] = []
    for name in include_re.findall(text):
        found = {os.path.realpath(os.path.join(d, name))
                 for d in (os.path.dirname(path), src) if os.path.isfile(os.path.join(d, name))}
        if len(found) != 1:
            fail(f'{rel(path)}: #include "{name}" resolves to {len(found)} files of the tree')
            continue
        target = found.pop()
        includes[path].append(target)
        spellings[target].add(name)
for target, names in sorted(spellings.items()):
    if len(names) > 1:
        fail(f'{rel(target)} is included by {len(names)} spellings: ' + ', '.join(sorted(names)))

# 4. Each target links what its sources include, after CMake's file API.
def codemodel_reply(folder):
    """The file API's reply folder and its codemodel object, or None."""
    reply = os.path.join(folder, '.cmake', 'api', 'v1', 'reply')
    for index in sorted(glob.glob(os.path.join(reply, 'index-*.json')), reverse=True):
        with open(index) as f:
            for o in json.load(f)['objects']:
                if o['kind'] == 'codemodel':
                    return reply, o
    return None


answer = codemodel_reply(build)
if answer is None:
    scratch = os.path.join(build, 'tests', 'build', 'file-api')
    query = os.path.join(scratch, '.cmake', 'api', 'v1', 'query', 'codemodel-v2')
    os.makedirs(os.path.dirname(query), exist_ok=True)
    open(query, 'w').close()
    cache = {}
    with open(os.path.join(build, 'CMakeCache.txt')) as f:
        for line in f:
            m = re.match(r'(CMAKE_C_COMPILER|CMAKE_CXX_COMPILER|CMAKE_TOOLCHAIN_FILE|QV_\w+):\w+=(.*)', line.strip())
            if m:
                cache[m.group(1)] = m.group(2)
    status = subprocess.run([cmake, '-S', src, '-B', scratch] + [f'-D{k}={v}' for k, v in cache.items()],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if status.returncode != 0:
        fail('the configure for the file API failed: ' + status.stderr[-2000:])
    answer = codemodel_reply(scratch)
index = answer is not None
if not index:
    fail('no reply of the file API')
else:
    reply, codemodel = answer
    with open(os.path.join(reply, codemodel['jsonFile'])) as f:
        configuration = json.load(f)['configurations'][0]
    targets = {}
    for t in configuration['targets']:
        with open(os.path.join(reply, t['jsonFile'])) as f:
            targets[t['id']] = json.load(f)
    by_source = collections.defaultdict(set)  # a source of the tree -> its targets
    for t in targets.values():
        for s in t.get('sources', []):
            path = os.path.realpath(os.path.join(src, s['path']))
            if path.startswith(src + os.sep) and not path.endswith('.o'):
                by_source[path].add(t['name'])

    def owners(header):
        """The targets a toolkit header belongs to: the one that compiles
        the file's .cpp, else every one that compiles a file of its folder."""
        if not rel(header).startswith('quaverna' + os.sep):
            return set()
        stem = os.path.splitext(header)[0]
        for ext in ('.cpp', '.cc', '.c'):
            if stem + ext in by_source:
                return by_source[stem + ext]
        folder = os.path.dirname(header)
        return set().union(*(names for p, names in by_source.items() if os.path.dirname(p) == folder))

    def reached(path, seen):
        for h in includes.get(path, []):
            if h not in seen:
                seen.add(h)
                reached(h, seen)
        return seen

    for t in targets.values():
        linked = {t['name']} | {targets[d['id']]['name'] for d in t.get('dependencies', []) if d['id'] in targets}
        for s in t.get('sources', []):
            path = os.path.realpath(os.path.join(src, s['path']))
            if path not in includes:
                continue
            for h in sorted(reached(path, set())):
                own = owners(h)
                if own and not own & linked:
                    fail(f'{t["name"]}: {rel(path)} reaches {rel(h)} of {"/".join(sorted(own))}, '
                         'which the target does not link')

# 5. No folder loop, build folders too (grep -R walks them).
seen_dirs = set()
for root, dirs, files in os.walk(src, followlinks=True):
    real = os.path.realpath(root)
    if real in seen_dirs:
        fail(f'the folder {rel(real)} is reached twice (a link loop or a second path): {root}')
        dirs[:] = []
        continue
    seen_dirs.add(real)
    dirs[:] = [d for d in dirs if d not in ('.git', 'node_modules')]

for message in failures:
    print('FAIL:', message)
if failures:
    sys.exit(1)
print(f'{len(count)} sources once each in the compile database, {sum(map(len, includes.values()))} '
      f'includes of {len(includes)} files resolved once, {len(targets) if index else 0} targets '
      'link what they include, no folder loop')
