#!/bin/bash
# commission --check FILE, as a user checks a units file before a run: every fault of the file in
# one pass on standard error with status 2, or a line that counts its units on standard output
# with status 0. It serves nothing, so it runs as any user: run as root, the rows run as nobody.
#     check_test.sh CLI
set -u
source "$(dirname "$0")/../netns/checks.sh"
cli=$(realpath "$1")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cd "$dir" || exit 1
as_user=()
if [ "$(id -u)" -eq 0 ]; then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

hint='save the file as UTF-8 ("CSV UTF-8" in a spreadsheet)'
no_gateway='no default gateway: give one on the line or --gateway'
no_mask='no subnet mask: give one on the line or --mask'
cyrillic=$(printf 'Ж%.0s' $(seq 63))

# name | units.csv's bytes (printf %b; "" for none) | arguments after commission | status |
# standard output | standard error (both with \n between lines)
while IFS='|' read -r name bytes arguments status stdout stderr; do
    rm -f units.csv report.csv
    printf '%b' "$bytes" >units.csv
    [ -n "$bytes" ] || rm units.csv
    eval "set -- $arguments"
    STATUS=0
    timeout 10 "${as_user[@]}" "$cli" commission "$@" <"$([ -e units.csv ] && echo units.csv || echo /dev/null)" >out 2>err || STATUS=$?
    expect_eq "$STATUS" "$status" "$name: exit status"
    expect_eq "$(cat out)" "$(printf '%b' "$stdout")" "$name: standard output"
    expect_eq "$(cat err)" "$(printf '%b' "$stderr")" "$name: standard error"
    [ ! -e report.csv ] || check_failed "$name: --check wrote the report"
done <<ROWS
sound, with the defaults|hw,ip\n02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.21\n|--check units.csv --mask 24 --gateway 192.0.2.1|0|units.csv: 2 units, no faults|
one unit|02:00:00:00:00:01,192.0.2.20,/24,192.0.2.1\n|--check units.csv|0|units.csv: 1 unit, no faults|
a Name;MAC;IP export without defaults: both missing fields of each row in one pass|Name;MAC;IP\npump 1;02:00:00:00:00:01;192.0.2.20\npump 2;02:00:00:00:00:02;192.0.2.21\n|--check units.csv|2||units.csv:2: $no_gateway\nunits.csv:2: $no_mask\nunits.csv:3: $no_gateway\nunits.csv:3: $no_mask
only --mask given|Name;MAC;IP\npump 1;02:00:00:00:00:01;192.0.2.20\n|--check units.csv --mask 24|2||units.csv:2: $no_gateway
a run's command line: the options of serving are ignored|hw,ip\n02:00:00:00:00:01,192.0.2.20\n|--check units.csv --mask 24 --gateway 192.0.2.1 --interface no-such --verify bogus --timeout x --json --report report.csv|0|units.csv: 1 unit, no faults|
standard input|hw,ip\n02:00:00:00:00:01,192.0.2.20\n|--check - --mask 24 --gateway 192.0.2.1|0|<stdin>: 1 unit, no faults|
Windows-1252: the byte, its reading and the hint, and the other faults too|Name;MAC;IP\nK\xfchler;02:00:00:00:00:01;192.0.2.20\n|--check units.csv --mask 24|2||units.csv:2: not UTF-8 or UTF-16 text: byte 0xFC at column 2 reads as 'ü' in Windows-1252; $hint\nunits.csv:2: $no_gateway
63 Cyrillic letters are a name|name,hw,ip\n$cyrillic,02:00:00:00:00:01,192.0.2.20\n|--check units.csv --mask 24 --gateway 192.0.2.1|0|units.csv: 1 unit, no faults|
a faulty default|hw,ip\n02:00:00:00:00:01,192.0.2.20\n|--check units.csv --mask 24.0|2||--mask '24.0': not four numbers joined by dots
no units|# none yet\n|--check units.csv|2||units.csv: no units
no such file||--check missing.csv|2||wrenset-cli: cannot read the units file 'missing.csv': No such file or directory
--units beside it|hw,ip\n|--check units.csv --units units.csv|2||wrenset-cli: --check FILE is the units file: give no --units, --hw or --ip with it\nSee 'wrenset-cli commission --help'.
a unit's extras and their defaults, - for none|mac,ip,host name,dns,ntp,boot server,boot file,option 43\n02:00:00:00:00:01,192.0.2.20,unit1,192.0.2.53 192.0.2.54,192.0.2.123,192.0.2.9,unit1.img,01:04:c0:00:02:35\n02:00:00:00:00:02,192.0.2.21,,,,,-,-\n|--check units.csv --mask 24 --gateway 192.0.2.1 --dns 192.0.2.53 --boot-file all.img --option 43=\\'x\\' --option 150=c0:00:02:09 --host-name-from-name|0|units.csv: 2 units, no faults|
every extra's fault on its line|name,mac,ip,host name,dns,boot file,option 43\nu1,02:00:00:00:00:01,192.0.2.20,-unit1,,,\nu2,02:00:00:00:00:02,192.0.2.21,,192.0.2.1 192.0.2.2 192.0.2.3 192.0.2.4 192.0.2.5,,\nu3,02:00:00:00:00:03,192.0.2.22,,,$(printf 'f%.0s' $(seq 128)),\nu4,02:00:00:00:00:04,192.0.2.23,,,,0x01\n|--check units.csv --mask 24 --gateway 192.0.2.1|2||units.csv:2: host name '-unit1': letters, digits and '-' in labels of 1 to 63 between dots, 255 in all (RFC 1123)\nunits.csv:3: 5 name servers: up to 4\nunits.csv:4: boot file: 128 bytes, longer than the 127 a reply's file field holds\nunits.csv:5: option 43 '0x01': 1 to 255 bytes in hexadecimal, such as 01:04:c0:00:02:35, or text in quotes
an option the server owns|mac,ip,option 53\n02:00:00:00:00:01,192.0.2.20,05\n|--check units.csv --mask 24 --gateway 192.0.2.1|2||units.csv:1: header: 'option 53': options 2 to 254 may be given, but not 1, 3, 50–59, 61 or 82, which the server writes itself
a faulty extra's default|hw,ip\n02:00:00:00:00:01,192.0.2.20\n|--check units.csv --mask 24 --gateway 192.0.2.1 --option 82=01|2||--option 82: options 2 to 254 may be given, but not 1, 3, 50–59, 61 or 82, which the server writes itself
ROWS

finish
