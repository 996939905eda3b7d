#!/usr/bin/env python3
"""Checks that every Debian package the build actually used is installed by
scripts/deps: named in its list, pulled in by the list's Depends, or part of
the base system. A package present only by accident on one machine (say,
brought by a recommendation long ago) fails here, not on a user's fresh one.

Used: the headers every object was compiled from (ninja's dependency log),
the libraries every built program loads (ldd), the CMake package files the
configuration read (the *_DIR entries of CMakeCache.txt), and the programs
the scripts and the workstation start."""
import argparse, glob, os, re, shutil, subprocess, sys

def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, **kw)

def used_files(build):
    files = set()
    top = os.path.realpath(os.path.join(os.path.dirname(__file__), '..'))
    inside = (top + '/', os.path.realpath(build) + '/')
    out = run(['ninja', '-C', build, '-t', 'deps']).stdout
    for line in out.splitlines():
        path = line.strip()
        if path.startswith('/') and not path.startswith(inside):
            files.add(os.path.normpath(path))
    for exe in glob.glob(os.path.join(build, '**', '*'), recursive=True):
        if not os.path.isfile(exe) or not os.access(exe, os.X_OK) or exe.endswith(('.sh', '.py')):
            continue
        with open(exe, 'rb') as f:
            if f.read(4) != b'\x7fELF':
                continue
        for m in re.finditer(r'=> (/\S+)', run(['ldd', exe]).stdout):
            files.add(m.group(1))
    with open(os.path.join(build, 'CMakeCache.txt'), encoding='utf-8', errors='replace') as f:
        for line in f:
            m = re.match(r'^[A-Za-z0-9_]+_DIR:PATH=(/\S+)$', line.strip())
            if m and not m.group(1).startswith(inside):
                files.update(glob.glob(os.path.join(m.group(1), '*onfig.cmake')))
            m = re.match(r'^(FIREBIRD_INCLUDE_DIR|FIREBIRD_CLIENT_LIB):[A-Z]+=(/\S+)$', line.strip())
            if m:
                path = m.group(2)
                files.add(os.path.join(path, 'firebird/Interface.h') if os.path.isdir(path) else path)
    return files

def variants(path):
    """The names dpkg may know a file by: as given, resolved, with and without
    the /usr prefix (merged /usr)."""
    out = []
    for p in (path, os.path.realpath(path)):
        out += [p, p[4:] if p.startswith('/usr/') else '/usr' + p]
    return list(dict.fromkeys(out))

def owners(paths):
    """Maps each used path to the package that holds it."""
    pending = {v: path for path in paths for v in variants(path)}
    known = {}
    names = sorted(pending)
    for i in range(0, len(names), 500):
        out = run(['dpkg', '-S'] + names[i:i + 500]).stdout
        for line in out.splitlines():
            pkgs, _, path = line.partition(': ')
            if path in pending and not pkgs.startswith('diversion'):
                known[path] = pkgs.split(',')[0].split(':')[0].strip()
    result, missing = {}, []
    for path in sorted(paths):
        pkg = next((known[v] for v in variants(path) if v in known), None)
        if pkg:
            result.setdefault(pkg, []).append(path)
        else:
            missing.append(path)
    return result, missing

def closure(packages):
    out = run(['apt-cache', 'depends', '--recurse', '--no-recommends', '--no-suggests',
               '--no-conflicts', '--no-breaks', '--no-replaces', '--no-enhances'] + packages).stdout
    names = set()
    for line in out.splitlines():
        if line and not line[0].isspace():
            names.add(line.strip().split(':')[0])
        else:
            m = re.match(r'\s+\|?(?:Pre)?Depends:\s+<?([^>\s]+)>?', line)
            if m:
                names.add(m.group(1).split(':')[0])
    return names

def base_system():
    """Packages every Debian system has: essential or of required priority."""
    out = run(['dpkg-query', '-W', '-f', '${Package} ${Essential} ${Priority}\n']).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) == 3 and (fields[1] == 'yes' or fields[2] == 'required'):
            names.add(fields[0])
    return names

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('--packages', nargs='+', required=True)
    ap.add_argument('--programs', nargs='+', required=True)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.build, 'build.ninja')):
        sys.exit(f'deps --check: {a.build} holds no build; run scripts/build first')
    files = used_files(a.build)
    problems = []
    for prog in a.programs:
        # The system's own copy: a machine may have another one first on its
        # PATH (a Python of its own), which a fresh machine would not.
        path = shutil.which(prog, path='/usr/bin:/usr/sbin:/bin:/sbin') or shutil.which(prog)
        if path:
            files.add(path)
        else:
            problems.append(f'program {prog} is not installed')
    used, unowned = owners(files)
    allowed = closure(a.packages) | base_system() | set(a.packages)
    for pkg, paths in sorted(used.items()):
        if pkg not in allowed:
            problems.append(f'package {pkg} is used ({paths[0]}) but scripts/deps neither '
                            f'lists it nor pulls it in')
    for path in unowned:
        problems.append(f'{path} belongs to no Debian package')
    if problems:
        print('deps --check: ' + '\n  '.join(['the set-up would fail on a fresh machine:'] + problems),
              file=sys.stderr)
        sys.exit(1)
    print(f'deps --check: {len(used)} packages used, all installed by scripts/deps')

if __name__ == '__main__':
    main()
