#!/usr/bin/env bash
# Faulty units files: each fault with its file and line on standard error, exit 2, and nothing
# served: the run ends before it takes port 67. It runs in a namespace all the same, so that a
# file wrongly accepted could serve no one but the test peer.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"

# A FIFO with no writer: refused at once, where open() would wait for a writer.
mkfifo "$NETNS_TMP/units.csv.fifo"

# name | options after --units FILE | the file's lines (\n between) | standard error (\n between)
while IFS='|' read -r name options lines expected; do
    file="$NETNS_TMP/units.csv"
    printf '%b' "$lines" >"$file"
    # shellcheck disable=SC2086
    commission_launch "$name" --units "$file" --verify none --timeout 5 ${options//@/$file}
    commission_finish "$name"
    expect_eq "$CLI_STATUS" 2 "$name: exit status"
    expect_file "$NETNS_TMP/$name.err" "$(printf '%b' "${expected//@/$file}")"$'\n' "$name: standard error"
    expect_file "$NETNS_TMP/$name.out" "" "$name: standard output"
    if ip netns exec "$NETNS_ADMIN" ss -Hlun 'sport = :67' | grep -q .; then
        check_failed "$name: something holds port 67"
    fi
done <<'ROWS'
mask|--gateway 192.0.2.1|hw,ip,mask\n02:00:00:00:00:01,192.0.2.20,255.255.255.0\n02:00:00:00:00:02,192.0.2.21,255.0.255.0.1|@:3: mask '255.0.255.0.1': not four numbers joined by dots
no-mask|--gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20|@:1: no subnet mask: give one on the line or --mask
no-gateway|--mask 255.255.255.0|02:00:00:00:00:01,192.0.2.20|@:1: no default gateway: give one on the line or --gateway
same-hw|--mask 255.255.255.0 --gateway 192.0.2.1|# two lines for one unit\n02:00:00:00:00:01,192.0.2.20\n\n02-00-00-00-00-01,192.0.2.21|@:4: hardware address 02:00:00:00:00:01 is on line 2 too
same-address|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.20|@:2: address 192.0.2.20 is on line 1 too
every-line|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.300\nnot-hex,192.0.2.21\n02:00:00:00:00:03,192.0.2.22,255.255.255.0,192.0.2.x\n02:00:00:00:00:04|@:1: address '192.0.2.300': 300 is above 255\n@:2: hardware address 'not-hex': not six hexadecimal bytes, such as 12:34:56:78:9A:BC, 12-34-56-78-9A-BC, 123456789ABC or 1234.5678.9ABC\n@:3: gateway '192.0.2.x': 'x' is not a decimal number\n@:4: expected hw,ip[,mask[,gateway]]
escaped|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20,\e[2J|@:1: mask '\\x1b[2J': neither a dotted mask nor a prefix length such as /24
empty|--mask 255.255.255.0 --gateway 192.0.2.1|# nothing yet\n|@: no units
bad-default|--mask 255.255.255.255 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20|--mask '255.255.255.255': a unit's subnet has a prefix of 8 to 30 bits
directory|--mask 255.255.255.0 --gateway 192.0.2.1 --units /||wrenset-cli: cannot read the units file '/': Is a directory
missing-file|--mask 255.255.255.0 --gateway 192.0.2.1 --units @.gone||wrenset-cli: cannot read the units file '@.gone': No such file or directory
strict|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.021\n02:00:00:00:00:02,3221226004|@:1: address '192.0.2.021': '021' starts with a zero, which some programs read as octal\n@:2: address '3221226004': not four numbers joined by dots
subnet|--gateway 192.0.2.1|mac;ip;prefix\n02:00:00:00:00:01;192.0.2.64;26\n02:00:00:00:00:02;192.0.2.70;/26|@:2: address 192.0.2.64 is the network address of 192.0.2.64/26: no unit can have it\n@:3: gateway 192.0.2.1 is outside the unit's subnet 192.0.2.64/26: the unit could not reach it
bad-prefix|--gateway 192.0.2.1 --mask /31|02:00:00:00:00:01,192.0.2.20|--mask '/31': a unit's subnet has a prefix of 8 to 30 bits
nul|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,198.51.100.12\0junk\n02:00:00:00:00:03,192.0.2.22|@:2: a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read
fifo|--mask 255.255.255.0 --gateway 192.0.2.1 --units @.fifo||wrenset-cli: cannot read the units file '@.fifo': a FIFO, not a regular file
device|--mask 255.255.255.0 --gateway 192.0.2.1 --units /dev/zero||wrenset-cli: cannot read the units file '/dev/zero': a device, not a regular file
ROWS

# Standard input, named "<stdin>".
printf '02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.20\n' >"$NETNS_TMP/stdin.csv"
COMMISSION_STDIN="$NETNS_TMP/stdin.csv" commission_launch stdin --units - --mask 255.255.255.0 \
    --gateway 192.0.2.1 --verify none --timeout 5
commission_finish stdin
expect_eq "$CLI_STATUS" 2 "stdin: exit status"
expect_file "$NETNS_TMP/stdin.err" "<stdin>:2: address 192.0.2.20 is on line 1 too"$'\n' "stdin: standard error"

# A line of a megabyte, and /dev/zero on standard input: each refused at its line, at once.
{
    head -c $((1 << 20)) /dev/zero | tr '\0' x
    printf '\n02:00:00:00:00:01,192.0.2.20\n'
} >"$NETNS_TMP/long.csv"
commission_launch long --units "$NETNS_TMP/long.csv" --mask 255.255.255.0 --gateway 192.0.2.1 --verify none --timeout 5
commission_finish long
expect_eq "$CLI_STATUS" 2 "long: exit status"
expect_file "$NETNS_TMP/long.err" "$NETNS_TMP/long.csv:1: longer than 4096 bytes: not a units file's line"$'\n' \
    "long: standard error"
COMMISSION_STDIN=/dev/zero commission_launch zero --units - --mask 255.255.255.0 --gateway 192.0.2.1 --verify none \
    --timeout 5
commission_finish zero
expect_eq "$CLI_STATUS" 2 "zero: exit status"
expect_file "$NETNS_TMP/zero.err" \
    "<stdin>:1: a NUL byte: this is not a text file (UTF-16 needs its byte-order mark); the rest was not read"$'\n' \
    "zero: standard error"

finish
