#!/usr/bin/env bash
# Faulty units files: each fault with its file and line on standard error, exit 2, and nothing
# served: the run ends before it takes port 67. It runs in a namespace all the same, so that a
# file wrongly accepted could serve no one but the test peer.
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"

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
mask|--gateway 192.0.2.1|hw,ip,mask\n02:00:00:00:00:01,192.0.2.20,255.255.255.0\n02:00:00:00:00:02,192.0.2.21,255.0.255.0.1|@:3: Invalid Subnet Mask
no-mask|--gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20|@:1: no subnet mask: give one on the line or --mask
no-gateway|--mask 255.255.255.0|02:00:00:00:00:01,192.0.2.20|@:1: no default gateway: give one on the line or --gateway
same-hw|--mask 255.255.255.0 --gateway 192.0.2.1|# two lines for one unit\n02:00:00:00:00:01,192.0.2.20\n\n02-00-00-00-00-01,192.0.2.21|@:4: hardware address 02:00:00:00:00:01 is on line 2 too
same-address|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.20|@:2: address 192.0.2.20 is on line 1 too
every-line|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.300\nnot-hex,192.0.2.21\n02:00:00:00:00:03,192.0.2.22,255.255.255.0,192.0.2.x\n02:00:00:00:00:04|@:1: Invalid IP Address\n@:2: Invalid Hardware Address\n@:3: Invalid Default Gateway Address\n@:4: expected hw,ip[,mask[,gateway]]
escaped|--mask 255.255.255.0 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20,\e[2J|@:1: Invalid Subnet Mask
empty|--mask 255.255.255.0 --gateway 192.0.2.1|# nothing yet\n|@: no units
bad-default|--mask 255.255.255.255 --gateway 192.0.2.1|02:00:00:00:00:01,192.0.2.20|Invalid Subnet Mask
directory|--mask 255.255.255.0 --gateway 192.0.2.1 --units /||wrenset-cli: cannot read the units file '/': Is a directory
missing-file|--mask 255.255.255.0 --gateway 192.0.2.1 --units @.gone||wrenset-cli: cannot read the units file '@.gone': No such file or directory
ROWS

# Standard input, named "<stdin>".
printf '02:00:00:00:00:01,192.0.2.20\n02:00:00:00:00:02,192.0.2.20\n' >"$NETNS_TMP/stdin.csv"
COMMISSION_STDIN="$NETNS_TMP/stdin.csv" commission_launch stdin --units - --mask 255.255.255.0 \
    --gateway 192.0.2.1 --verify none --timeout 5
commission_finish stdin
expect_eq "$CLI_STATUS" 2 "stdin: exit status"
expect_file "$NETNS_TMP/stdin.err" "<stdin>:2: address 192.0.2.20 is on line 1 too"$'\n' "stdin: standard error"

finish
