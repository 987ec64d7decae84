#!/usr/bin/perl
# Prints the record numbers of one tag of a .mdx (or an .ndx) in the order DBD::XBase's index
# reader walks its B-tree, one a line. Usage: mdx_order.pl INDEX TAG
use strict;
use XBase::Index;
my $index = XBase::Index->new($ARGV[0], tag => $ARGV[1]) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $recno) = $index->fetch) { print "$recno\n"; }
