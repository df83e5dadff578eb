#!/usr/bin/env bash
# commission's community: --community of eight characters verifies a unit whose snmpd answers
# only that community, and a unit's community column is used for that unit's probe instead (its
# snmpd answers only its own, so the run's community would leave it not active).
set -u
source "$(dirname "$0")/commission_lib.sh" "$@"
source "$(dirname "$0")/snmpd_unit.sh"
netns_require snmpd ss jq

hw=(02:00:00:00:00:31 02:00:00:00:00:32)
ip=(192.0.2.31 192.0.2.32)
community=(private1 "$(printf 'c%.0s' {1..32})")
printf 'hw,ip,community\n%s,%s,\n%s,%s,%s\n' "${hw[0]}" "${ip[0]}" "${hw[1]}" "${ip[1]}" "${community[1]}" \
    >"$NETNS_TMP/units.csv"
for i in 0 1; do
    netns_unit_device "${hw[$i]}" "${ip[$i]}/24"
    snmpd_unit_start 60 "${ip[$i]}" "${community[$i]}" "snmpd$i" || netns_fail "snmpd for ${ip[$i]} did not start"
done

commission_start run --units "$NETNS_TMP/units.csv" --mask 255.255.255.0 --gateway 192.0.2.254 \
    --community "${community[0]}" --verify-within 15 --json --no-address-check
for i in 0 1; do
    peer_bootp "run$i" --hw "${hw[$i]}" --replies 5 --wait-ms 3000 || check_failed "${hw[$i]} got no reply"
done
commission_finish run
expect_eq "$CLI_STATUS" 0 "exit status"
expect_eq "$(jq -c 'select(.event == "summary") | [.units[] | [.hw, .verified]]' "$NETNS_TMP/run.out")" \
    "[[\"${hw[0]^^}\",\"active\"],[\"${hw[1]^^}\",\"active\"]]" "each unit active by its community"

finish
