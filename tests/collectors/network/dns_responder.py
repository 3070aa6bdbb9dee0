"""A UDP DNS responder on 127.0.0.1 for the DNS check's tests; prints its port first.

Names: answer.test (A and AAAA), v4only.test (A only), empty.test (no records),
nx.test (NXDOMAIN); names beginning with "silent" are never answered."""
import socket

from dnslib import AAAA, QTYPE, RCODE, RR, A, DNSRecord

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind(("127.0.0.1", 0))
print(sock.getsockname()[1], flush=True)

while True:
    data, peer = sock.recvfrom(4096)
    try:
        query = DNSRecord.parse(data)
    except Exception:
        continue
    name = str(query.q.qname).rstrip(".")
    if name.startswith("silent"):
        continue
    reply = query.reply()
    if name == "nx.test" or name not in ("answer.test", "v4only.test", "empty.test"):
        reply.header.rcode = RCODE.NXDOMAIN
    elif query.q.qtype == QTYPE.A and name != "empty.test":
        reply.add_answer(RR(query.q.qname, QTYPE.A, rdata=A("192.0.2.10"), ttl=60))
    elif query.q.qtype == QTYPE.AAAA and name == "answer.test":
        reply.add_answer(RR(query.q.qname, QTYPE.AAAA, rdata=AAAA("2001:db8::10"), ttl=60))
    sock.sendto(reply.pack(), peer)
