#!/usr/bin/python3
"""SMTP server for tests: listens on 127.0.0.1, prints "PORT <n>" on its
first output line and saves each message it accepts.

Modes:
  plain              no TLS; AUTH LOGIN/PLAIN offered but not required
  auth               no TLS; AUTH required before MAIL
  starttls           STARTTLS offered; AUTH offered before and after TLS
  starttls-required  STARTTLS must come first; AUTH offered after TLS
  auth-after-tls     STARTTLS offered; AUTH offered only after TLS
  noauth             no TLS; AUTH never offered
  silent             accepts connections and never says a word
  drop-in-data       takes the envelope, reads part of the message, then
                     closes the connection
  mute-after-data    takes the whole message (saved as OUT/handed.msg) and
                     never answers its final "."
  mute-after-message takes the whole message (OUT/handed.msg), accepts it and
                     never answers what comes after (QUIT)
  slow-reader        takes the message at 128 kB a second, for ever
  slow-taker         takes the message at --read-rate bytes a second, then
                     accepts it (OUT/handed.msg)
  stops-taking       takes --take-bytes of the message, then reads nothing
                     more and says nothing
  mute-after-ehlo    greets and answers EHLO, then says nothing more
--greeting-delay S delays the greeting of any mode.
--size-limit N refuses messages of more than N bytes with 552: announced in
the EHLO reply (SIZE N) and so refused at MAIL FROM, or with
--size-unannounced only after the message data.
--refuse ADDRESS=REPLY (repeatable) answers RCPT TO for that address with
the reply ("550 5.1.1 No such user"), so no message goes out.

The scripted modes keep small receive buffers (32 kB in the kernel, 16 kB in
the script), so that a client sees how much of the message the script has
read. Each accepted message is saved as OUT/NNN.eml (the bytes as received, dot
stuffing undone) and OUT/NNN.json (envelope, login name, and whether the
login and the message travelled over TLS). The server ends by itself after
--lifetime seconds, or when its standard input closes (the test is gone).
"""
import argparse
import asyncio
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Saver:
    def __init__(self, out, refusals=None):
        self.out = out
        self.count = 0
        self.refusals = refusals or {}

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.refusals:
            return self.refusals[address.lower()]
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, "%03d" % self.count)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": getattr(session, "test_login", None),
            "login_over_tls": getattr(session, "test_login_tls", None),
            "tls": server._tls_protocol is not None,
        }
        with open(base + ".json", "w") as f:
            json.dump(info, f)
        # The .eml appears last and whole: a reader that sees it sees both.
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        if auth_data.login != self.user or auth_data.password != self.password:
            # handled=False: the server answers 535 itself; True would leave
            # the client waiting for a reply.
            return AuthResult(success=False, handled=False)
        session.test_login = auth_data.login.decode()
        session.test_login_tls = server._tls_protocol is not None
        return AuthResult(success=True)


class DelayedSMTP(SMTP):
    greeting_delay = 0.0
    announce_size = True

    async def _handle_client(self):
        if self.greeting_delay > 0:
            await asyncio.sleep(self.greeting_delay)
        await super()._handle_client()

    async def push(self, status):
        # A server that keeps its limit to itself: the client learns of it
        # only when the data is refused.
        if not self.announce_size and status.startswith("250-SIZE"):
            return
        await super().push(status)


MODES = {
    # mode: (tls, require_starttls, auth_required, auth_require_tls)
    "plain": (False, False, False, False),
    "auth": (False, False, True, False),
    "starttls": (True, False, False, False),
    "starttls-required": (True, True, False, True),
    "auth-after-tls": (True, False, False, True),
    "noauth": (False, False, False, True),
}


async def silent_client(reader, writer):
    try:
        while await reader.read(4096):
            pass
    finally:
        writer.close()


SCRIPTED_MODES = ("drop-in-data", "mute-after-data", "mute-after-message", "slow-reader", "mute-after-ehlo",
                  "slow-taker", "stops-taking")


async def scripted_client(reader, writer, mode, out, read_rate=65536, take_bytes=100000):
    """Just enough SMTP to take an envelope, then the misbehaviour."""
    async def say(line):
        writer.write((line + "\r\n").encode())
        await writer.drain()

    try:
        await say("220 test.smtp.local ESMTP")
        while True:
            line = await reader.readline()
            if not line:
                return
            verb = line.decode(errors="replace").strip().upper()
            if verb.startswith("EHLO"):
                await say("250-test.smtp.local")
                await say("250 8BITMIME")
                if mode == "mute-after-ehlo":
                    while await reader.read(4096):
                        pass
                    return
            elif verb.startswith("DATA"):
                await say("354 End data with <CR><LF>.<CR><LF>")
                break
            elif verb.startswith("QUIT"):
                await say("221 Bye")
                return
            else:
                await say("250 OK")
        if mode == "drop-in-data":
            await reader.read(1024)
            writer.transport.abort()
            return
        if mode == "slow-reader":
            while await reader.read(128 * 1024):
                await asyncio.sleep(1)
            return
        if mode == "stops-taking":
            taken = 0
            while taken < take_bytes:
                chunk = await reader.read(min(65536, take_bytes - taken))
                if not chunk:
                    return
                taken += len(chunk)
            await asyncio.sleep(3600)
            return
        # A tenth of a second's share at a time.
        piece = max(1, read_rate // 10) if mode == "slow-taker" else 65536
        message = b""
        while not message.endswith(b"\r\n.\r\n"):
            if mode == "slow-taker":
                await asyncio.sleep(0.1)
            chunk = await reader.read(piece)
            if not chunk:
                return
            message += chunk
        with open(os.path.join(out, "handed.msg.part"), "wb") as f:
            f.write(message)
        os.rename(os.path.join(out, "handed.msg.part"), os.path.join(out, "handed.msg"))
        if mode in ("mute-after-message", "slow-taker"):
            await say("250 Message accepted for delivery")
        if mode == "slow-taker":
            line = await reader.readline()
            if line.decode(errors="replace").strip().upper().startswith("QUIT"):
                await say("221 Bye")
            return
        while await reader.read(4096):
            pass
    finally:
        writer.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", default="plain", choices=sorted(MODES) + ["silent"] + list(SCRIPTED_MODES))
    p.add_argument("--out", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user", default="tester")
    p.add_argument("--password", default="secret")
    p.add_argument("--greeting-delay", type=float, default=0.0)
    p.add_argument("--lifetime", type=float, default=300.0)
    p.add_argument("--size-limit", type=int, default=None)
    p.add_argument("--size-unannounced", action="store_true")
    p.add_argument("--refuse", action="append", default=[])
    p.add_argument("--read-rate", type=int, default=65536)
    p.add_argument("--take-bytes", type=int, default=100000)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)

    if a.mode == "silent":
        server = loop.run_until_complete(asyncio.start_server(silent_client, "127.0.0.1", 0))
    elif a.mode in SCRIPTED_MODES:
        # Small buffers on the server's side, as a busy server's are: what
        # the script has not read stays with the client rather than piling
        # up here unseen.
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 32768)
        listener.bind(("127.0.0.1", 0))
        server = loop.run_until_complete(asyncio.start_server(
            lambda r, w: scripted_client(r, w, a.mode, a.out, a.read_rate, a.take_bytes), sock=listener,
            limit=16384))
    else:
        tls, require_starttls, auth_required, auth_require_tls = MODES[a.mode]
        context = None
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(a.cert, a.key)
        refusals = {}
        for entry in a.refuse:
            address, reply = entry.split("=", 1)
            refusals[address.lower()] = reply
        handler = Saver(a.out, refusals)
        authenticator = Authenticator(a.user, a.password)

        def factory():
            s = DelayedSMTP(handler, hostname="test.smtp.local", tls_context=context,
                            require_starttls=require_starttls,
                            auth_required=auth_required, auth_require_tls=auth_require_tls,
                            authenticator=authenticator, timeout=60,
                            data_size_limit=a.size_limit)
            s.greeting_delay = a.greeting_delay
            s.announce_size = not a.size_unannounced
            return s

        server = loop.run_until_complete(loop.create_server(factory, "127.0.0.1", 0))

    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        finally:
            loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.call_later(a.lifetime, loop.stop)
    loop.run_forever()


if __name__ == "__main__":
    main()
