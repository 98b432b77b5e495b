#!/usr/bin/env python3
"""lang_update.py: brings resources/lang/Skopra.{de,en,zh}.po in line with the program's keys.

    build/tools/langkeys/skopra-langkeys src > /tmp/keys.tsv
    scripts/lang_update.py /tmp/keys.tsv resources/lang [--fill en=/tmp/en.tsv] [--fill zh=/tmp/zh.tsv]

Keys the program lost are dropped, new ones added (German: the text itself; others: empty, or
the text of a --fill file "key<TAB>translation"), entries whose German text changed lose their
translation. One entry per key, sorted; entries sharing a German text carry their key as
context. Then run the tool's --check: it reports what is still empty.
"""
import collections
import re
import sys

HEADER = '''# Skopra user-interface texts ({lang}).
msgid ""
msgstr ""
"Project-Id-Version: Skopra 0.70\\n"
"PO-Revision-Date: 2026-12-15 12:00+0000\\n"
"Last-Translator: Skopra developers\\n"
"Language-Team: Skopra developers\\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
"Language: {lang}\\n"

'''


def unescape_tsv(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == '\\' and i + 1 < len(s):
            out.append({'n': '\n', 't': '\t', '\\': '\\'}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return ''.join(out)


def po_quote(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n').replace('\t', '\\t') + '"'


def po_unquote(s):
    s = s.strip()
    assert s[0] == '"' and s[-1] == '"', s
    return unescape_tsv(s[1:-1].replace('\\"', '\x00')).replace('\x00', '"')


def read_tsv(path):
    table = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#') or '\t' not in line:
                continue
            key, text = line.split('\t', 1)
            table[key] = unescape_tsv(text)
    return table


def read_po(path):
    """key -> (msgid, msgstr) of a catalogue written by this script."""
    entries = {}
    try:
        text = open(path, encoding='utf-8').read()
    except FileNotFoundError:
        return entries
    for block in text.split('\n\n'):
        keys, fields, last = [], {}, None
        for line in block.split('\n'):
            if line.startswith('#: '):
                keys += line[3:].split()
            elif line.startswith('msgctxt ') or line.startswith('msgid ') or line.startswith('msgstr '):
                last, rest = line.split(' ', 1)
                fields[last] = po_unquote(rest)
            elif line.startswith('"') and last:
                fields[last] += po_unquote(line)
        if keys and 'msgid' in fields and fields['msgid']:
            for k in keys:
                entries[k.lower()] = (fields['msgid'], fields.get('msgstr', ''))
    return entries


def main():
    args = sys.argv[1:]
    fills = {}
    while '--fill' in args:
        i = args.index('--fill')
        lang, path = args[i + 1].split('=', 1)
        fills[lang] = read_tsv(path)
        del args[i:i + 2]
    keys = read_tsv(args[0])
    podir = args[1]
    shared = collections.Counter(keys.values())
    for lang in ('de', 'en', 'zh'):
        path = f'{podir}/Skopra.{lang}.po'
        old = read_po(path)
        fill = fills.get(lang, {})
        out = [HEADER.format(lang=lang)]
        for key in sorted(keys):
            german = keys[key]
            if lang == 'de':
                text = german
            elif key in fill:
                text = fill[key]
            elif key in old and old[key][0] == german:
                text = old[key][1]
            else:
                text = ''
            entry = f'#: {key}\n'
            if shared[german] > 1:
                entry += f'msgctxt {po_quote(key)}\n'
            entry += f'msgid {po_quote(german)}\nmsgstr {po_quote(text)}\n\n'
            out.append(entry)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(''.join(out).rstrip('\n') + '\n')


if __name__ == '__main__':
    main()
