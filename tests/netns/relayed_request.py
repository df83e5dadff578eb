#!/usr/bin/python3
"""A relay's side of an exchange, run in the relay namespace: scapy writes a DHCP request as a relay
forwards it (giaddr set, hops 1, relay agent information added), it goes from port 67 to the
server's port 67, and the reply that comes back to port 67 with its xid is written out as hex.

    relayed_request.py SERVER GIADDR HW XID TYPE OPTION82 OPTION61 OPTION57 REQUESTED

TYPE is a DHCP message type's name, or bootp for none. OPTION82 and OPTION61 are hex ("-" for none), OPTION57 a number (0 for none), REQUESTED the
address option 50 asks for ("-" for none). Three sends at most, two seconds' wait each; exits 1
when nothing came back.
"""
import socket
import sys
import time

from scapy.layers.dhcp import BOOTP, DHCP

ATTEMPTS = 3
WAIT_SECONDS = 2


def request(giaddr, hw, xid, message_type, agent, identifier, max_size, requested):
    # A BOOTP request has the cookie and its options, but no message type.
    options = [] if message_type == "bootp" else [("message-type", message_type)]
    if requested != "-":
        options.append(("requested_addr", requested))
    if max_size:
        options.append(("max_dhcp_size", max_size))
    if identifier != "-":
        options.append(("client_id", bytes.fromhex(identifier)))
    # A relay adds its option last (RFC 3046 2.1).
    if agent != "-":
        options.append(("relay_agent_information", bytes.fromhex(agent)))
    options.append("end")
    chaddr = bytes.fromhex(hw.replace(":", "")) + bytes(10)
    return bytes(BOOTP(op=1, hops=1, xid=xid, giaddr=giaddr, chaddr=chaddr) / DHCP(options=options))


def main():
    server, giaddr, hw, xid, message_type, agent, identifier, max_size, requested = sys.argv[1:]
    xid = int(xid, 16)
    datagram = request(giaddr, hw, xid, message_type, agent, identifier, int(max_size), requested)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as relay:
        relay.bind((giaddr, 67))
        for _ in range(ATTEMPTS):
            relay.sendto(datagram, (server, 67))
            deadline = time.monotonic() + WAIT_SECONDS
            while (left := deadline - time.monotonic()) > 0:
                relay.settimeout(left)
                try:
                    reply = relay.recv(2048)
                except socket.timeout:
                    break
                if len(reply) >= 8 and int.from_bytes(reply[4:8], "big") == xid:
                    print(reply.hex())
                    return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
