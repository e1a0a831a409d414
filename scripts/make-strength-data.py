#!/usr/bin/env python3
"""Makes the strength estimate's data from Debian's packages, reproducibly:

  third_party/zxcvbn-c/   zxcvbn-c's estimator and its licence as Debian's source package
                          zxcvbn-c (2.5+dfsg-1) has them, and dict-src.h, its dictionary made by
                          the package's own dict-generate from the package's word lists
  src/strength/word_tables.cpp
                          the passphrase lists (English: EFF's large list from the package
                          diceware; Swedish: the most used words of Viggo Kann's thesaurus from the
                          package mythes-sv) and the project's own Swedish words
                          (src/strength/data/swedish_common.txt), all as 8-bit (Latin-1) text

Needs a deb-src line for bookworm (apt-get source) and a C++ compiler.
Run from the repository's root:  python3 scripts/make-strength-data.py
"""
import collections
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
ZXCVBN_VERSION = '2.5+dfsg-1'
# zxcvbn's own JavaScript edition keeps the first 30,000 Wikipedia words and 10,000 surnames; the
# first 20,000 of every list keep the page within its budget (see the README).
DICTIONARY_RANK_LIMIT = 20000
ZXCVBN_WORD_FILES = ['words-eng_wiki.txt', 'words-female.txt', 'words-male.txt', 'words-10k-pass.txt',
                     'words-surname.txt', 'words-tv_film.txt']
SWEDISH_PASSPHRASE_WORDS = 4096
SWEDISH_WORD = re.compile('^[a-zåäö]{3,8}$')


def run(*command, cwd):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def fetch(work):
    run('apt-get', 'source', f'zxcvbn-c={ZXCVBN_VERSION}', cwd=work)
    run('apt-get', 'download', 'diceware', 'mythes-sv', cwd=work)
    for deb in work.glob('*.deb'):
        run('dpkg-deb', '-x', str(deb), 'extracted', cwd=work)
    return next(work.glob('zxcvbn-c-*')), work / 'extracted'


def vendor_zxcvbn(source, work):
    target = ROOT / 'third_party' / 'zxcvbn-c'
    target.mkdir(parents=True, exist_ok=True)
    for name in ['zxcvbn.c', 'zxcvbn.h', 'LICENSE.txt']:
        (target / name).write_bytes((source / name).read_bytes())
    (target / 'copyright').write_bytes((source / 'debian' / 'copyright').read_bytes())
    run('c++', '-O2', '-std=c++11', '-o', str(work / 'dictgen'), 'dict-generate.cpp', cwd=source)
    run(str(work / 'dictgen'), '-r', str(DICTIONARY_RANK_LIMIT), '-o', str(target / 'dict-src.h'),
        *ZXCVBN_WORD_FILES, cwd=source)


def latin1_literal(word):
    return '"' + ''.join(c if ' ' <= c < '\x7f' and c not in '"\\' else f'\\{ord(c):03o}'
                         for c in word) + '"'


def listed(path):
    return [line.strip() for line in path.read_text(encoding='utf-8').splitlines()
            if line.strip() and not line.startswith('#')]


def english_words(extracted):
    path = next(extracted.glob('usr/lib/python3/dist-packages/diceware/wordlists/wordlist_en_eff.txt'))
    words = [line.split('\t')[1].strip() for line in path.read_text(encoding='utf-8').splitlines() if line]
    assert len(words) == 7776 and len(set(words)) == 7776
    return words


def swedish_words(extracted):
    """The thesaurus's words by how often they stand in it, headword or synonym: a word that many
    entries name is a word people use."""
    lines = (extracted / 'usr/share/mythes/th_sv_SE_v2.dat').read_text(encoding='latin-1').splitlines()[1:]
    count = collections.Counter()
    for line in lines:
        parts = line.split('|')[1:] if line.startswith(('|', '(')) else [line.split('|')[0]]
        for part in parts:
            count[part.strip()] += 1
    excluded = set(listed(ROOT / 'src/strength/data/passphrase_excluded_swedish.txt'))
    ranked = [word for word, _ in sorted(count.items(), key=lambda item: (-item[1], item[0]))
              if SWEDISH_WORD.match(word) and word not in excluded]
    return ranked[:SWEDISH_PASSPHRASE_WORDS]


def folded(word):
    return word.translate(str.maketrans('åäö', 'aao'))


def common_swedish():
    words = []
    for word in listed(ROOT / 'src/strength/data/swedish_common.txt'):
        for form in (word, folded(word)):
            if form not in words:
                words.append(form)
    return words


def table(name, words):
    body = ''.join(f'    {latin1_literal(word)},\n' for word in words)
    return f'const char* const {name}[] = {{\n{body}}};\n'


def write_tables(english, swedish, common):
    text = ('// Made by scripts/make-strength-data.py from Debian\'s packages diceware (EFF\'s large word\n'
            '// list, CC-BY-3.0) and mythes-sv (Viggo Kann\'s Swedish thesaurus, see README) and from\n'
            '// src/strength/data/swedish_common.txt; do not edit. Words are 8-bit (Latin-1) text.\n'
            '// clang-format off\n'
            '#include "strength/word_tables.h"\n\nnamespace veilscript::word_tables {\n\n'
            + table('kEnglishPassphraseWords', english) + '\n'
            + table('kSwedishPassphraseWords', swedish) + '\n'
            + table('kCommonSwedishWords', common) + '\n'
            + f'const std::size_t kEnglishPassphraseWordCount = {len(english)};\n'
            + f'const std::size_t kSwedishPassphraseWordCount = {len(swedish)};\n'
            + f'const std::size_t kCommonSwedishWordCount = {len(common)};\n\n'
            + '}  // namespace veilscript::word_tables\n')
    (ROOT / 'src/strength/word_tables.cpp').write_text(text, encoding='ascii')


def main():
    with tempfile.TemporaryDirectory() as directory:
        work = pathlib.Path(directory)
        source, extracted = fetch(work)
        vendor_zxcvbn(source, work)
        write_tables(english_words(extracted), swedish_words(extracted), common_swedish())
    return 0


if __name__ == '__main__':
    sys.exit(main())
