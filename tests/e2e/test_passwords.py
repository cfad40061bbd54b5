"""No password in the log of a daemon that was built with FTP_CLIENTD_REDACT_PASSWORDS."""

import base64
import urllib.parse

import pytest

from harness import client, wire
from harness.scripted import Plan
from harness.sftp import HostKey, Sshd
from harness.squid import PORT, answer
from harness.tls import Certificate

PASSWORDS = [
    "secret",
    "with a blank",
    "p@ss:w/ör%d#?;&=",
    "http://in:side@it/",
    "PASS again",
    "x" * 223,
]
LISTING = b"-rw-r--r-- 1 alice alice 1 Jan 15 2012 a\r\n"


@pytest.fixture
def redacting(launch):
    return launch(sibling="ftp_clientd_redacting")


def forms(user, password):
    """A password's possible forms in a log: plain, in a URL, in a header."""
    yield password
    yield urllib.parse.quote(password, safe="")
    yield urllib.parse.quote(password)
    yield base64.b64encode(f"{user}:{password}".encode()).decode()


def assert_not_logged(log, password, user="alice"):
    texts = log.texts
    for form in forms(user, password):
        assert not [text for text in texts if form in text], form


@pytest.fixture
def outcomes(jobs, local):
    """A function that runs a job of each kind; returns their outcomes."""
    return lambda **fields: [notice.outcome for notice in jobs.each(local, **fields)]


DONE, FAILED = (0, 0), (1, wire.NETWORK)


@pytest.mark.parametrize("protocol", wire.PROTOCOLS)
@pytest.mark.parametrize("expected", [DONE, FAILED], ids=["right", "wrong"])
def test_a_servers_password_is_not_logged(redacting, scripted, scripted_tls, log, outcomes, protocol, expected):
    fields = wire.by(wire.PROTOCOLS[protocol])
    plan = Plan(listing=LISTING) if expected == DONE else Plan(replies={"PASS": "530 no"})
    if protocol == "sftp":
        Sshd(HostKey()).put("a", b"1")
        passwords = ["secret" if expected == DONE else "a wrong one"]
    elif protocol == "ftp":
        server, passwords = scripted(plan, files={"a": b"1"}), PASSWORDS
    else:
        server = scripted_tls(plan, control=Certificate(), protocol=fields["protocol"], files={"a": b"1"})
        passwords = PASSWORDS[:3]
    for password in passwords:
        assert outcomes(password=password, **fields) == [expected] * 3
        assert protocol == "sftp" or f"PASS {password}" in server.commands
        assert_not_logged(log, password)
    # The dialogue was logged.
    if protocol == "sftp":
        assert log.count(r"SSH") > 0
    else:
        assert log.count(r"^> PASS \*\*\*\*$") == 3 * len(passwords)


def test_a_password_in_a_host_is_refused_and_not_logged(redacting, log):
    assert client.download("a", "/run/l", host="carol:hidden@127.0.0.1") == (1, wire.INTERNAL)
    assert log.count(r"Failed\(5\)") == 1
    assert_not_logged(log, "hidden", "carol")


@pytest.mark.parametrize("status, expected", [(200, DONE), (407, FAILED)])
def test_a_proxys_password_is_not_logged(redacting, proxy, log, outcomes, status, expected):
    asked = proxy(answer(status))
    fields = {"proxy_type": 1, "proxy_port": PORT, "proxy_host": "http://carol:tunnel@127.0.0.1"}
    refused = (1, wire.NOT_SUPPORTED)
    for password in PASSWORDS:
        assert outcomes(password=password, **fields) == [expected, expected, refused]
        assert base64.b64encode(f"alice:{password}".encode()) in asked.heads[-1]
        assert base64.b64encode(b"carol:tunnel") in asked.heads[-1]
        assert_not_logged(log, password)
    assert_not_logged(log, "tunnel", "carol")
    requests = 2 * len(PASSWORDS)
    assert log.count(r"^> (GET|PUT) ftp://\*\*\*\*@127\.0\.0\.1(:21)?/[ab] HTTP/1\.1$") == requests
    assert log.count(r"^> Authorization: .*\*\*\*\*$") == requests
    assert log.count(r"^> Proxy-Authorization: .*\*\*\*\*$") == requests
