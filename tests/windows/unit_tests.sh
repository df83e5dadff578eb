#!/usr/bin/env bash
# The unit tests, cross-built for Windows, under Wine in a namespace of their own: the socket
# layer's tests send real datagrams on its loopback interface.
#     unit_tests.sh UNIT_TESTS_EXE
set -u
unit_tests=$1
[ -f "$unit_tests" ] || { echo "FAIL: no such file '$unit_tests' (argument: UNIT_TESTS_EXE)" >&2; exit 1; }
here=$(dirname "$0")
source "$here/../netns/netns.sh"
source "$here/../netns/checks.sh"

netns_require wine wineserver
netns_setup none
source "$here/wine_lib.sh"
wine_require
wine_prefix "$NETNS_ADMIN"

wine_start 300 "$NETNS_ADMIN" unit "$unit_tests"
status=0
netns_wait "$WINE_PID" 300 || status=$?
# The C runtime ends lines with CR LF.
tr -d '\r' <"$NETNS_TMP/unit.out" >"$NETNS_TMP/unit.txt"
cat "$NETNS_TMP/unit.txt"
expect_eq "$status" 0 "exit status of the unit tests"
# A Wine that cannot run the program prints nothing and exits 0: the count must be there.
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\.$/\1/p' "$NETNS_TMP/unit.txt")
[ -n "$passed" ] && [ "$passed" -gt 0 ] || check_failed "the unit tests never said how many passed"
grep -q '^\[  FAILED  \]' "$NETNS_TMP/unit.txt" && check_failed "some unit tests failed"
finish
