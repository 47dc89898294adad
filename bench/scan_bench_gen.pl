#!/usr/bin/perl
# Writes the netmail directory of the /scan benchmark: COUNT *.msg files
# (1.msg .. COUNT.msg), every fourth an AreaFix reply from one of the two
# uplinks 2:5020/10 and 2:5020/11 naming areas AREA.00000 .. AREA.(AREAS-1),
# the rest personal netmail from other nodes.
#
#   scan_bench_gen.pl DIR COUNT AREAS
use strict;
use warnings;

my ($dir, $count, $areas) = @ARGV;
die "usage: scan_bench_gen.pl DIR COUNT AREAS\n" unless defined $areas;
mkdir $dir unless -d $dir;

# The ways AreaFix robots word a dropped area, one for each MatchStr pattern
# of the benchmark's control file.
my @said = (
  "Area %s is not available at this node.",
  "Echo %s removed by uplink request",
  "-%s : not linked, area does not exist",
  "Unknown area: %s",
  "%s has been deleted by uplink",
  "Cannot link %s, no such echo",
  "Area %s killed by the hub",
  "No such area %s here",
  "%s - no such area, request ignored",
  "Dropped: %s",
);
my @words = qw(fido node echo mail point hub uplink sysop areafix tosser packet
  message bundle outbound inbound route netmail zone region net);

my $seed = 1;
# The high bits of a power-of-two LCG: its low bits repeat after a few steps.
sub rnd { $seed = ($seed * 1103515245 + 12345) % 2147483648; return int($seed / 65536) % $_[0]; }

sub text_line {
  my $n = 6 + rnd(8);
  return join(" ", map { $words[rnd(scalar @words)] } 1 .. $n);
}

for my $n (1 .. $count) {
  my ($from, $fnode, $to, $subj, @body);
  if ($n % 4 == 1) {
    $fnode = 10 + rnd(2);
    ($from, $to, $subj) = ("AreaFix", "Sysop", "AreaFix reply");
    push @body, "Hello Sysop!", "", "Your request was processed:", "";
    for my $i (1 .. 3 + rnd(4)) {
      push @body, sprintf($said[rnd(scalar @said)], sprintf("AREA.%05d", rnd($areas)));
      push @body, text_line() if rnd(2);
    }
    push @body, "", "Your current areas:";
    push @body, sprintf("  AREA.%05d", rnd($areas)) for 1 .. 12;
    push @body, "", "Help follows";
    push @body, text_line() for 1 .. 4;
  } else {
    $fnode = 100 + rnd(900);
    ($from, $to, $subj) = ("Some Body $fnode", "Sysop", "Re: " . text_line());
    push @body, text_line() for 1 .. 18 + rnd(12);
  }
  my $kludges = "\x01INTL 2:5020/1 2:5020/$fnode\r\x01MSGID: 2:5020/$fnode " . sprintf("%08x", $n) . "\r";
  my $text = $kludges . join("", map { "$_\r" } @body) . "--- bench\r\0";
  my $hdr = pack("a36 a36 a72 a20 v v v v v v V V v v v",
    $from, $to, substr($subj, 0, 71), "22 Dec 26  10:11:12",
    0, 1, $fnode, 0, 5020, 5020, 0, 0, 0, 0x0001, 0);
  open(my $fh, ">:raw", "$dir/$n.msg") or die "$dir/$n.msg: $!\n";
  print $fh $hdr, $text;
  close $fh;
}
