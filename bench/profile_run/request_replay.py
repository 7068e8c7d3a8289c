"""The requests of one run of a profile, read back from the run's "Sync" log, and replayed against
the same server: the server's own time for exactly the request set the run sent.

The log has one line per block of traffic, each with its time and, for a worker thread, the
thread's number (foundation/log.h, platform/http/traffic_log.h):

  13:45:11.123  PROPFIND /qbtest/calendar/ HTTP/1.1<EOL>Host: 127.0.0.1:5232<EOL>...<EOL><EOL>
  13:45:11.124  <?xml version="1.0" encoding="utf-8"?>...               the request's body
  13:45:11.160  HTTP/1.0 207 Multi-Status<EOL>Content-Type: ...<EOL><EOL>
  13:45:11.161  4711  <?xml version="1.0"?><multistatus ...                 a worker's answer

A request is its head and the body blocks that follow it on the same thread; it ends with the last
block of its answer. Every pass counts, a challenged pass without credentials included, since the
server answered each. Replayed "with the run's parallelism", a request starts once every request
that had ended before it started in the run has ended in the replay (so the run's own waits
between requests vanish, but not its order); replayed "one at a time", each waits for the one
before. Basic credentials, which the log leaves out, are put back; a pass in another scheme, which
the server refused, is sent as logged, to be refused again. Each replayed request must
get the status the run got, or the replay is not of the same work. Like the client, the replay
acknowledges what it receives at once, so that its time holds no wait for a delayed
acknowledgement.
"""

import base64
import concurrent.futures
import http.client
import io
import re
import socket
import ssl
import time
import urllib.parse

LINE = re.compile(r"^(\d\d):(\d\d):(\d\d)\.(\d{3})  (?:(\d+)  )?(.*)$")
REQUEST_HEAD = re.compile(r"^([A-Z]+) (\S+) HTTP/1\.[01]<EOL>")
# A head received ends with its blank line. A block of a body may begin with "HTTP/1.1 200" too
# (a propstat's status cut at a block's edge) and, as the last block of a chunked answer, end with
# a blank line; but its first line goes on with markup, which a status line's reason never holds.
RESPONSE_HEAD = re.compile(r"^HTTP/\d(?:\.\d)? \d{3}[^<>]*<EOL>(?:.*<EOL>)?<EOL>$")
# Traffic blocks carry line ends or markup; the run's status lines carry neither.
TRAFFIC = re.compile(r"<EOL>|<LF>|<CR>|^<|^BEGIN:")
LEFT_OUT = ("content-length", "connection", "expect", "transfer-encoding")


def bytes_of(text):
    return text.replace("<EOL>", "\r\n").replace("<CR>", "\r").replace("<LF>", "\n").encode("utf-8")


class Request:
    def __init__(self, thread, start, head):
        self.thread, self.start, self.end = thread, start, start
        lines = head.split("<EOL>")
        self.method, self.target = lines[0].split(" ")[:2]
        self.headers = []
        for line in lines[1:]:
            if not line:
                break
            name, _, value = line.partition(":")
            self.headers.append((name.strip(), value.strip()))
        self.body = []
        self.status = None  # of the run's answer


def read_requests(path):
    """The requests of a Sync log in the order they started."""
    requests, last = [], {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\r\n"))
            if not m:
                continue
            when = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)) + int(m.group(4)) / 1000
            thread, text = m.group(5) or "main", m.group(6)
            if REQUEST_HEAD.match(text):
                last[thread] = Request(thread, when, text)
                requests.append(last[thread])
                continue
            request = last.get(thread)
            if request is None or not TRAFFIC.search(text):
                continue
            if RESPONSE_HEAD.match(text):
                request.status = int(text.split(" ", 2)[1])
            elif request.status is None:
                request.body.append(text)
            request.end = when
    for request in requests:
        if request.body and "bytes of" in request.body[-1] and "left out" in request.body[-1]:
            raise ValueError("%s %s: the log holds only the head of its body" % (request.method, request.target))
        request.body = bytes_of("".join(request.body)) if request.body else None
    return requests


def dependencies(requests):
    """For each request, the earlier requests that had ended before it started."""
    result = []
    for i, request in enumerate(requests):
        result.append([j for j in range(i) if requests[j].thread == request.thread or requests[j].end < request.start])
    return result


class AcknowledgingSocket:
    """A connection's socket that acknowledges what it receives at once, as the client does: a
    server that holds back a short write until the one before is acknowledged would otherwise wait
    out the receiver's delayed acknowledgement, which is not the server's own time."""

    def __init__(self, sock):
        self.sock = sock

    def __getattr__(self, name):
        return getattr(self.sock, name)

    def recv_into(self, buffer, nbytes=0, flags=0):
        received = self.sock.recv_into(buffer, nbytes, flags)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return received

    def makefile(self, mode="rb"):
        # As socket.makefile: the connection's close leaves the socket open for the answer still
        # being read (an HTTP/1.0 server closes after it).
        self.sock._io_refs += 1
        return io.BufferedReader(socket.SocketIO(self, "rb"))


def acknowledging(connection_class):
    class Connection(connection_class):
        def connect(self):
            super().connect()
            self.sock = AcknowledgingSocket(self.sock)
    return Connection


HTTPConnection = acknowledging(http.client.HTTPConnection)
HTTPSConnection = acknowledging(http.client.HTTPSConnection)


def send(request, server):
    """One request on a fresh connection, as the client sends each; its answer read whole."""
    url = urllib.parse.urlsplit(server["url"])
    if url.scheme == "https":
        connection = HTTPSConnection(url.hostname, url.port, timeout=600, context=ssl._create_unverified_context())
    else:
        connection = HTTPConnection(url.hostname, url.port, timeout=600)
    target = urllib.parse.urlsplit(request.target)
    path = target.path + ("?" + target.query if target.query else "") if target.scheme else request.target
    connection.putrequest(request.method, path, skip_host=True, skip_accept_encoding=True)
    for name, value in request.headers:
        if name.lower() in LEFT_OUT:
            continue
        if name.lower() == "authorization" and value.startswith("Basic"):
            value = "Basic " + base64.b64encode(("%s:%s" % (server["user"], server["password"])).encode()).decode()
        connection.putheader(name, value)
    if request.body is not None:
        connection.putheader("Content-Length", str(len(request.body)))
    connection.endheaders(request.body)
    response = connection.getresponse()
    response.read()
    connection.close()
    if response.status != request.status:
        raise RuntimeError("replaying %s %s got %d where the run got %s"
                           % (request.method, request.target, response.status, request.status))


def replay_parallel(requests, server):
    """Wall time of the replay with the run's parallelism."""
    needs = dependencies(requests)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=64) as pool:
        futures = []
        for i, request in enumerate(requests):
            concurrent.futures.wait([futures[j] for j in needs[i]])
            futures.append(pool.submit(send, request, server))
        for future in futures:
            future.result()
    return time.monotonic() - started


def replay_serial(requests, server):
    """Wall time of the replay one request at a time."""
    started = time.monotonic()
    for request in requests:
        send(request, server)
    return time.monotonic() - started
