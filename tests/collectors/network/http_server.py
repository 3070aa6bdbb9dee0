"""A loopback HTTP server for the HTTP probe's tests; prints its port first.

/status/N answers N; /redirect/K redirects K more times, then to /status/200;
/endless answers 200 with a body that never ends; /silent accepts the request and never
answers; /generate_204 answers 204, also when asked as a proxy (absolute URL). With a file
argument, every request target is appended to that file before the answer."""
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        if len(sys.argv) > 1:
            with open(sys.argv[1], "a") as targets:
                targets.write(self.path + "\n")
        parts = urlsplit(self.path).path.strip("/").split("/")
        if parts[0] == "generate_204":
            self.send_response(204)
            self.end_headers()
        elif parts[0] == "status":
            self.send_response(int(parts[1]))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif parts[0] == "redirect":
            left = int(parts[1])
            self.send_response(302)
            self.send_header("Location", f"/redirect/{left - 1}" if left > 1 else "/status/200")
            self.send_header("Content-Length", "5")
            self.end_headers()
            self.wfile.write(b"moved")
        elif parts[0] == "endless":
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            self.wfile.write(b"x")
            self.wfile.flush()
            threading.Event().wait()
        elif parts[0] == "silent":
            threading.Event().wait()

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
