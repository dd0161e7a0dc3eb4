# A scripted Cisco camera on one loopback address: HTTP on port 80 answers
# login and logout as the mode says, RTSP on port 554 answers OPTIONS and
# DESCRIBE.  Every request is appended, raw, to the log file, each followed
# by a zero byte.  Prints "ready" once both ports listen.
import socket
import sys
import threading
import time

address, mode, log = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


def record(data):
    with lock, open(log, "ab") as f:
        f.write(data + b"\0")


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def login_body():
    if mode == "fail":
        return b"<Result>Failure</Result>"
    if mode == "badid":
        return b"<Result>Success</Result>\r\nsessionID: !ab12\r\n"
    return b"<Result>Success</Result>\r\nsessionID:   ab12\r\n"


def serve_http(conn):
    request = read_request(conn)
    if request is None:
        return
    record(request)
    if mode == "silent":
        time.sleep(3600)
    body = login_body() if b"action=login" in request else b"<Result>Success</Result>"
    if mode == "nolength":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + body)
    elif mode == "long":
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n")
        try:
            conn.sendall(b"x" * 300000)
        except OSError:
            pass
    elif mode == "upper":
        # The header in capitals, the body in small pieces and bytes after
        # the stated length that must not be read.
        head = b"HTTP/1.1 200 OK\r\nCONTENT-LENGTH: %d\r\n\r\n" % len(body)
        conn.sendall(head)
        for i in range(0, len(body), 7):
            conn.sendall(body[i:i + 7])
            time.sleep(0.01)
        time.sleep(0.2)
        conn.sendall(b"trailing")
    else:
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
    time.sleep(0.5)


def serve_rtsp(conn):
    while True:
        request = read_request(conn)
        if request is None:
            return
        record(request)
        cseq = b"0"
        for line in request.split(b"\r\n"):
            if line.startswith(b"CSeq: "):
                cseq = line[6:]
        head = b"RTSP/1.0 200 OK\r\nCSeq: " + cseq + b"\r\n"
        if request.startswith(b"DESCRIBE"):
            body = b"v=0\r\ns=Camera\r\nm=video 0 RTP/AVP 26\r\na=control:trackID=0\r\n"
            conn.sendall(head + b"Content-Type: application/sdp\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        else:
            conn.sendall(head + b"\r\n")


def listen(port, serve):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(8)

    def loop():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=lambda: (serve(conn), conn.close()), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


listen(80, serve_http)
listen(554, serve_rtsp)
print("ready", flush=True)
while True:
    time.sleep(3600)
