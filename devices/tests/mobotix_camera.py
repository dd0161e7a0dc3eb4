# A scripted MOBOTIX camera on one loopback address, port 80: every request
# is appended, raw, to the log file followed by a zero byte; the answer is an
# HTTP/1.0 header and the clip's bytes, then the connection closes ("close")
# or stays open and silent ("hold"); "empty" closes after the header;
# "flood" follows the clip with the bytes of the file given after it, sent
# over and over until the client goes.  Prints "ready" once it listens.
import socket
import sys
import threading
import time

address, mode, log, clip = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
extra = sys.argv[5] if len(sys.argv) > 5 else None


def serve(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return
        data += chunk
    with open(log, "ab") as f:
        f.write(data + b"\0")
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=ffmpeg\r\n\r\n")
    if mode != "empty":
        with open(clip, "rb") as f:
            conn.sendall(f.read())
    if mode == "hold":
        time.sleep(3600)
    if mode == "flood":
        with open(extra, "rb") as f:
            picture = f.read()
        try:
            while True:
                conn.sendall(picture)
                time.sleep(0.01)
        except OSError:
            pass
    conn.close()


listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind((address, 80))
listener.listen(8)
print("ready", flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
