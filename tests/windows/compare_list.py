#!/usr/bin/env python3
"""Runs the Linux kavuro-list and kavuro-list.exe under Wine against one loopback playlist
service and fails unless they write the same bytes: standard output, standard error, the
exit status and the file -o writes, in every format, for a batch that holds Chinese names,
CSV and JSON specials, an unassigned GBK pair, an empty list and failures.

Usage: compare_list.py LINUX_KAVURO_LIST WINDOWS_KAVURO_LIST_EXE WINE_RUN
"""
import http.server
import os
import subprocess
import sys
import tempfile
import threading

PATH = "/fcg-bin/cgi_playlist_xml.fcg"


def cdata(name, value):
    return b"<%s><![CDATA[%s ]]></%s>" % (name, value, name)


def playlist(songs):
    records = b"".join(
        b"<song>\n" + cdata(b"xsinger_name", singer) + b"\n" + cdata(b"xsong_name", name)
        + b"\n" + cdata(b"xsong_url", url) + b"\n</song>\n"
        for singer, name, url in songs)
    return (b'<?xml version="1.0" encoding="gb2312"?>\n<qqmusic>\n'
            + cdata(b"xmusicnum", str(len(songs)).encode()) + b"\n<playlist>\n" + records
            + b"</playlist>\n</qqmusic>\n")


def gbk(text):
    return text.encode("gbk")


SONGS = [
    (gbk("周杰伦"), gbk("稻香"), b"http://music.example/1.mp3"),
    # 0x81 0x5D: a pair whose trail byte is ']'.
    (gbk("王菲") + b"\x81]", gbk("红豆"), b"http://music.example/2.wma?a=1&b=2"),
    (b"", gbk("一路向北"), b"http://music.example/3.mp3"),
    (b'"Quoted", singer', b"=SUM(1) &amp; &#26143;", b"http://music.example/4.mp3"),
]
ANSWERS = {
    "1001": (200, playlist(SONGS)),
    "1002": (200, playlist([])),
    "1003": (404, b"not here"),
    "1004": (200, b"<html>no playlist</html>"),
    # A user-defined pair (AAA1) and a stray byte: unassigned on both systems.
    "1005": (200, playlist([(b"\xaa\xa1x\x80", b"\xfe\xfe", b"http://music.example/5.mp3")])),
}


class Service(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path, _, query = self.path.partition("?")
        status, body = ANSWERS.get(query.removeprefix("uin="), (404, b""))
        if path != PATH:
            status, body = 404, b""
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=GB2312")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def main():
    linux, windows, wine_run = (os.path.abspath(a) for a in sys.argv[1:4])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    host = "127.0.0.1:%d" % server.server_address[1]
    numbers = sorted(ANSWERS)
    # Both speak the language wine-run gives Wine (Chinese), and English where asked to.
    chinese = dict(os.environ, LC_ALL="zh_CN.UTF-8")
    chinese.pop("LANGUAGE", None)
    english = dict(chinese, LANGUAGE="en")
    runs = [(chinese, ["-f", f, *numbers]) for f in ("txt", "csv", "m3u8", "json")]
    runs += [(chinese, ["-o", "list." + f, *numbers]) for f in ("txt", "csv", "m3u8", "json")]
    runs += [(chinese, ["-f", "csv"]), (chinese, ["--version"]), (chinese, ["-f", "xml", "1"]),
             (chinese, ["1001"]), (english, ["-f", "xml", "1"]), (english, ["1001", "1003"])]
    failures = 0
    for environment, args in runs:
        results = []
        for command in ([linux], [wine_run, windows]):
            with tempfile.TemporaryDirectory() as folder:
                done = subprocess.run(command + ["--host", host] + args, cwd=folder,
                                      env=environment,
                                      input="\r\n".join(numbers).encode() + b"\r\n",
                                      capture_output=True, timeout=120)
                written = None
                for name in os.listdir(folder):
                    with open(os.path.join(folder, name), "rb") as f:
                        written = (name, f.read())
                stdout = done.stdout
                if args == ["--version"]:
                    # The version and the licence; the libraries inside are each
                    # platform's own (its TLS library, the runtime linked into the exe).
                    stdout = b"\n".join(stdout.splitlines()[:2])
                results.append((done.returncode, stdout, done.stderr, written))
        same = results[0] == results[1]
        failures += not same
        print("%s kavuro-list %s (%s)" % ("same" if same else "DIFFERENT", " ".join(args),
                                          environment.get("LANGUAGE", "zh_CN")))
        if not same:
            for label, result in zip(("linux", "windows"), results):
                print("  %s: exit %d\n    stdout %r\n    stderr %r\n    file %r"
                      % (label, *result))
    server.shutdown()
    print("%d passed, %d failed" % (len(runs) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
