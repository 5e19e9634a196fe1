"""A real SMTP server for the mail tests, on a free loopback port.

Prints "PORT <n>" once it listens. Every message it accepts is written to the output folder as
message-<n>.eml (the bytes as received, after the SMTP transparency is undone) and message-<n>.json
(the envelope, the authentication mechanism and whether the session ran under TLS) before the server
answers 250. Stops when its standard input closes.
"""
import argparse
import asyncio
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult

USER = b"jane"
PASSWORD = "s3cret; p\u00e4ss".encode("utf-8")


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "message-%d" % self.count)
        with open(base + ".eml", "wb") as eml:
            eml.write(envelope.original_content)
        with open(base + ".json", "w") as info:
            json.dump({
                "mail_from": envelope.mail_from,
                "mail_options": envelope.mail_options,
                "rcpt_tos": envelope.rcpt_tos,
                "mechanism": getattr(session, "mechanism", None),
                "tls": server.transport.get_extra_info("ssl_object") is not None,
            }, info)
        return "250 OK queued"


def authenticator(server, session, envelope, mechanism, auth_data):
    session.mechanism = mechanism
    return AuthResult(success=auth_data.login == USER and auth_data.password == PASSWORD, handled=False)


def main():
    # Refused handshakes are what some tests want; their tracebacks would only be noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--auth", action="store_true")
    parser.add_argument("--login-only", action="store_true")
    args = parser.parse_args()

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def factory():
        options = dict(hostname="mail.test", ident="TestSMTP")
        if args.auth:
            options.update(authenticator=authenticator, auth_required=True,
                           auth_require_tls=bool(context) and not args.implicit_tls)
            if args.login_only:
                options["auth_exclude_mechanism"] = ["PLAIN"]
        if context and not args.implicit_tls:
            options["tls_context"] = context
            options["require_starttls"] = True
        return SMTP(Handler(args.folder), **options)

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        factory, "127.0.0.1", 0, ssl=context if args.implicit_tls else None))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    try:
        loop.add_reader(sys.stdin.fileno(), lambda: loop.stop() if not os.read(sys.stdin.fileno(), 1024) else None)
    except (OSError, ValueError):
        pass  # standard input is no pipe: run until killed
    loop.run_forever()


if __name__ == "__main__":
    main()
