"""ping.py HOST PORT: exits 0 when a MongoDB server there answers {ping: 1} with ok 1.

A readiness check without a driver: one OP_MSG round trip over a plain socket.
"""
import socket
import struct
import sys


def bson_ping():
    body = b"\x10ping\x00" + struct.pack("<i", 1)
    db = b"admin\x00"
    body += b"\x02$db\x00" + struct.pack("<i", len(db)) + db
    return struct.pack("<i", len(body) + 5) + body + b"\x00"


def read_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("connection closed")
        data += chunk
    return data


def ok_value(doc):
    """The top-level "ok" of a BSON document as a number (double, int32 or int64)."""
    for type_byte, size, fmt in ((1, 8, "<d"), (0x10, 4, "<i"), (0x12, 8, "<q")):
        marker = bytes([type_byte]) + b"ok\x00"
        at = doc.find(marker, 4)
        if at >= 0:
            start = at + len(marker)
            return struct.unpack(fmt, doc[start:start + size])[0]
    return None


def main():
    host, port = sys.argv[1], int(sys.argv[2])
    payload = struct.pack("<I", 0) + b"\x00" + bson_ping()
    header = struct.pack("<iiii", 16 + len(payload), 1, 0, 2013)
    with socket.create_connection((host, port), timeout=5) as sock:
        sock.sendall(header + payload)
        length, _, _, opcode = struct.unpack("<iiii", read_exact(sock, 16))
        reply = read_exact(sock, length - 16)
    if opcode != 2013 or reply[4] != 0:
        sys.exit(1)
    sys.exit(0 if ok_value(reply[5:]) == 1 else 1)


if __name__ == "__main__":
    try:
        main()
    except (OSError, ValueError, struct.error) as error:
        print(f"ping: {error}", file=sys.stderr)
        sys.exit(1)
