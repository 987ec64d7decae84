#!/usr/bin/python3
"""Writes the expected record dumps of the dBASE fixtures, read by independent readers
(python3-dbfread, or DBD::XBase where dbfread refuses the file), into tests/data/dbase/.

One line per live record; values joined by " | "; null as <null>; text as the stored
bytes with non-printable ones as \\xHH; numbers with %.10g; dates YYYY-MM-DD; logicals T/F;
binary memos as <N bytes>. Run once when fixtures are added; the tests compare with it.
"""
import datetime
import json
import os
import subprocess
import sys

FIXTURES = os.environ.get('KORVEX_FIXTURES_DIR', '/work/shared/fixtures')
OUT = os.path.join(os.path.dirname(__file__), '..', 'tests', 'data', 'dbase')

PERL = r'''
use XBase; use JSON::PP;
my $t = new XBase name => $ARGV[0], ignorememo => 0 or die XBase->errstr;
my @types = $t->field_types; my @out;
for my $i (0 .. $t->last_record) {
  my ($del, @v) = $t->get_record($i); next if $del;
  push @out, [map { defined $_ ? "$_" : undef } @v];
}
print JSON::PP->new->encode({types => \@types, rows => \@out});
'''


def text(b):
    return ''.join(chr(c) if 32 <= c < 127 and c != 0x5C else '\\x%02X' % c for c in b)


def fmt(v, ftype):
    if v is None:
        return '<null>'
    if isinstance(v, bool):
        return 'T' if v else 'F'
    if isinstance(v, (int, float)):
        return '%.10g' % v
    if isinstance(v, datetime.datetime):
        return v.strftime('%Y-%m-%d %H:%M:%S.') + '%03d' % (v.microsecond // 1000)
    if isinstance(v, datetime.date):
        return v.strftime('%Y-%m-%d')
    if isinstance(v, bytes):
        return '<%d bytes>' % len(v)
    b = v.encode('latin1')
    if (ftype == 'C' and not b.rstrip(b' \0')) or not b:
        return '<null>'
    return text(b)


def with_dbfread(path):
    import dbfread
    t = dbfread.DBF(path, encoding='latin1', recfactory=list, char_decode_errors='strict')
    types = [f.type for f in t.fields]
    return [[fmt(v, ty) for (_, v), ty in zip(r, types)] for r in t]


def perl_value(v, ty):
    if v is None:
        return '<null>'
    if ty == 'D':
        return '<null>' if not v.strip() else '%s-%s-%s' % (v[:4], v[4:6], v[6:8])
    if ty == 'L':
        return {'1': 'T', '0': 'F'}.get(v, '<null>')
    if ty in 'NF':
        return '<null>' if not v.strip() else '%.10g' % float(v)
    return fmt(v, ty)


def with_perl(path):
    out = subprocess.run(['perl', '-e', PERL, path], capture_output=True, check=True).stdout
    data = json.loads(out.decode('latin1'))
    return [[perl_value(v, ty) for v, ty in zip(r, data['types'])] for r in data['rows']]


def main(names):
    for name in names:
        # "perl:" asks for DBD::XBase where dbfread misreads a file
        force_perl = name.startswith('perl:')
        name = name[5:] if force_perl else name
        path = os.path.join(FIXTURES, name)
        try:
            if force_perl:
                raise RuntimeError('DBD::XBase asked for')
            rows = with_dbfread(path)
            reader = 'dbfread'
        except Exception as e:  # dbfread refuses some real files
            print('%s: dbfread failed (%s), using DBD::XBase' % (name, e), file=sys.stderr)
            rows = with_perl(path)
            reader = 'DBD::XBase'
        target = os.path.join(OUT, name.replace('/', '__') + '.golden')
        with open(target, 'w', encoding='ascii', newline='\n') as f:
            f.write('# %s read by %s\n' % (name, reader))
            for r in rows:
                f.write(' | '.join(r) + '\n')


if __name__ == '__main__':
    main(sys.argv[1:])
