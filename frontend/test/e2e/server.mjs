// A loopback server for the built page: files from the build output, every other path the page.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
};

export async function servePage(dist) {
  const server = createServer(async (request, response) => {
    const wanted = path.normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    let file = path.join(dist, wanted);
    if (!file.startsWith(dist + path.sep) || wanted === "/") file = path.join(dist, "index.html");
    let body;
    try {
      body = await readFile(file);
    } catch {
      file = path.join(dist, "index.html");
      body = await readFile(file);
    }
    response.writeHead(200, {
      "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream",
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}
