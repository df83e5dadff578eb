#!/usr/bin/python3
# Forged frames that anyone on the unit's link can send, one each, out of DEVICE (run it inside
# the unit namespace):
#   forge_frames.py arp DEVICE HW CLAIMED ASKED
#       an ARP request from HW: who has ASKED, tell CLAIMED (the kernel that holds ASKED notes
#       CLAIMED at HW)
#   forge_frames.py decline DEVICE HW SOURCE SERVER ADDRESS
#       a DHCPDECLINE of ADDRESS for the client HW to the server SERVER, from the IP address SOURCE
import sys

from scapy.all import ARP, BOOTP, DHCP, IP, UDP, Ether, conf, sendp

conf.verb = 0
mode, device, hw = sys.argv[1:4]
broadcast = Ether(src=hw, dst="ff:ff:ff:ff:ff:ff")
if mode == "arp":
    claimed, asked = sys.argv[4:6]
    frame = broadcast / ARP(op=1, hwsrc=hw, psrc=claimed, hwdst="00:00:00:00:00:00", pdst=asked)
elif mode == "decline":
    source, server, address = sys.argv[4:7]
    chaddr = bytes.fromhex(hw.replace(":", "")) + bytes(10)
    frame = (broadcast / IP(src=source, dst="255.255.255.255") / UDP(sport=68, dport=67) /
             BOOTP(op=1, chaddr=chaddr, xid=0x5EED) /
             DHCP(options=[("message-type", "decline"), ("server_id", server), ("requested_addr", address), "end"]))
else:
    sys.exit("forge_frames.py: no such frame: " + mode)
sendp(frame, iface=device, count=1)
