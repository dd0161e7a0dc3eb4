# What the scripted RTSP cameras share: reading a request, answering the
# requests of one RTP/JPEG stream's session, and a camera that drops its
# first session and refuses connections for a while.
import socket
import threading
import time

# One RTP/JPEG video stream.
JPEG_SDP = b"v=0\r\ns=Camera\r\nm=video 0 RTP/AVP 26\r\na=control:trackID=0\r\n"


def read_request(conn):
    """The bytes of one request up to its blank line; None once the client
    closed the connection."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
    return data


def cseq(request):
    """A request's CSeq value (b"0" without one)."""
    for line in request.split(b"\r\n"):
        if line.startswith(b"CSeq: "):
            return line[6:]
    return b"0"


class Drop:
    """A session that reaches `after` pictures has its connection closed and
    its stream ended; the camera then refuses connections (its port closed)
    for `refuse` seconds, and serves as before once it listens again.
    Prints "dropped" and the monotonic clock's nanoseconds when it closes
    the connection, and "serving" once it listens again.  No `after`:
    nothing is dropped.  With sends_on the session's stream goes on without
    its connection."""

    def __init__(self, after=0, refuse=0.0, sends_on=False):
        self.after, self.refuse, self.sends_on = after, refuse, sends_on
        self.dropped = threading.Event()
        self._lock = threading.Lock()

    def due(self, pictures, conn):
        """Whether the session that sent `pictures` ends now; if so its
        connection is closed."""
        with self._lock:
            if not self.after or pictures != self.after or self.dropped.is_set():
                return False
            print("dropped", time.monotonic_ns(), flush=True)
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.dropped.set()
            return True


def serve(conn, address, stream, record=None, sends_on=False):
    """Answers one connection's requests until its client goes: DESCRIBE
    with JPEG_SDP, SETUP with the port of a UDP socket of its own on
    address, the first PLAY by stream(udp, peer, playing, conn) on a thread
    of its own (stream None: nothing is sent), anything else with 200 OK.
    record, when given, hears every request first.  playing is cleared when
    the connection ends, unless the stream sends on without it."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind((address, 0))
    server_port = udp.getsockname()[1]
    playing = threading.Event()
    client_port = 0
    try:
        while True:
            request = read_request(conn)
            if request is None:
                return
            if record:
                record(request)
            for line in request.split(b"\r\n"):
                if line.startswith(b"Transport: ") and b"client_port=" in line:
                    client_port = int(line.split(b"client_port=")[1].split(b"-")[0])
            head = b"RTSP/1.0 200 OK\r\nCSeq: " + cseq(request) + b"\r\n"
            if request.startswith(b"DESCRIBE"):
                conn.sendall(head + b"Content-Type: application/sdp\r\nContent-Length: %d\r\n\r\n" % len(JPEG_SDP)
                             + JPEG_SDP)
            elif request.startswith(b"SETUP"):
                conn.sendall(head + b"Transport: RTP/AVP;unicast;client_port=%d-%d;server_port=%d-%d\r\n"
                             b"Session: 5E55;timeout=60\r\n\r\n" % (client_port, client_port + 1, server_port,
                                                                    server_port + 1))
            elif request.startswith(b"PLAY"):
                conn.sendall(head + b"Session: 5E55\r\n\r\n")
                if stream and not playing.is_set():
                    playing.set()
                    threading.Thread(target=stream, args=(udp, (conn.getpeername()[0], client_port), playing, conn),
                                     daemon=True).start()
            else:
                conn.sendall(head + b"\r\n")
    except OSError:
        pass
    finally:
        if not (sends_on and playing.is_set()):
            playing.clear()
            udp.close()


def listen(address, port):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, port))
    listener.listen(8)
    return listener


def accept_forever(listener, handle, drop=None):
    """Hands each connection to handle(conn) on a thread of its own, which
    closes it after; once drop dropped a session, the port is closed for
    drop.refuse seconds, then listened on again.  Never returns."""
    address, port = listener.getsockname()

    def run(conn):
        try:
            handle(conn)
        finally:
            conn.close()

    listener.settimeout(0.05)
    while True:
        try:
            conn, _ = listener.accept()
            conn.settimeout(None)
            threading.Thread(target=run, args=(conn,), daemon=True).start()
        except socket.timeout:
            pass
        if drop and drop.dropped.is_set():
            # Refused: nothing listens on the port meanwhile.
            listener.close()
            time.sleep(drop.refuse)
            listener = listen(address, port)
            listener.settimeout(0.05)
            print("serving", flush=True)
            drop.dropped.clear()
