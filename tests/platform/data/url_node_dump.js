// Reads one JSON string per line on standard input, parses each with Node's URL and writes one
// JSON object per line: the URL's fields, or {"error": ...} when the constructor throws.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(0, 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line === '') continue;
  const input = JSON.parse(line);
  let record;
  try {
    const u = new URL(input);
    record = {
      href: u.href, protocol: u.protocol, username: u.username, password: u.password, host: u.host,
      hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search, hash: u.hash,
    };
  } catch (e) {
    record = { error: String(e.code || e.message) };
  }
  out.push(JSON.stringify(record));
  if (out.length >= 8192) {
    fs.writeSync(1, out.join('\n') + '\n');
    out.length = 0;
  }
}
if (out.length > 0) fs.writeSync(1, out.join('\n') + '\n');
