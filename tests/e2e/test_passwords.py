"""No password in the log of a daemon that was built with FTP_CLIENTD_REDACT_PASSWORDS."""

import base64
import urllib.parse

import pytest

from harness import client, wire
from harness.ftp_servers import one_user_only
from harness.scripted import Plan
from harness.sftp import HostKey, Sshd
from harness.squid import PORT, HttpProxy, answer
from harness.tls import PORTS, Certificate, TlsServer

PASSWORDS = [
    "secret",
    "with a blank",
    "p@ss:w/ör%d#?;&=",
    "http://in:side@it/",
    "PASS again",
    "x" * 223,
]
LISTING = b"-rw-r--r-- 1 alice alice 1 Jan 15 2012 a\r\n"
REFUSING = Plan(replies={"PASS": "530 no"})


@pytest.fixture
def redacting(unstarted, network_manager):
    unstarted.launch(sibling="ftp_clientd_redacting")
    unstarted.find()
    network_manager.wait_for(wire.NOTICE_STARTED)
    return unstarted


def forms(user, password):
    """How a password may stand in a log: as it is, in a URL, in a header."""
    yield password
    yield urllib.parse.quote(password, safe="")
    yield urllib.parse.quote(password)
    yield base64.b64encode(f"{user}:{password}".encode()).decode()


def assert_not_logged(log, password, user="alice"):
    texts = log.texts
    for form in forms(user, password):
        assert not [text for text in texts if form in text], form


class Jobs:
    """One job of each kind after the other, whatever becomes of them."""

    def __init__(self, network_manager, local):
        self._network_manager = network_manager
        self._folder = local
        self._rounds = 0
        (local / "b").write_bytes(b"content")

    def run(self, **fields):
        """The outcomes of a download, an upload and a look."""
        self._rounds += 1
        client.download("a", self._folder / "a", **fields)
        yield self._end(wire.NOTICE_DOWNLOAD)
        client.upload(self._folder / "b", "b", **fields)
        yield self._end(wire.NOTICE_UPLOAD)
        client.file_info("a", **fields)
        yield self._end(wire.NOTICE_FILE_INFO)

    def _end(self, code):
        return self._network_manager.wait_for(code, self._rounds).outcome


@pytest.fixture
def jobs(network_manager, local):
    return Jobs(network_manager, local)


DONE, FAILED = (0, 0), (1, wire.NETWORK)


@pytest.mark.parametrize("plan", [Plan(listing=LISTING), REFUSING], ids=["right", "wrong"])
def test_ftp(redacting, scripted, log, jobs, plan):
    server = scripted(plan, files={"a": b"1"})
    expected = FAILED if plan is REFUSING else DONE
    for password in PASSWORDS:
        assert list(jobs.run(password=password)) == [expected] * 3
        assert f"PASS {password}" in server.commands
        assert_not_logged(log, password)
    assert log.count(r"^> PASS \*\*\*\*$") == 3 * len(PASSWORDS)


@pytest.mark.parametrize("protocol", [wire.FTPS_IMPLICIT, wire.FTPS_EXPLICIT])
@pytest.mark.parametrize("plan", [Plan(listing=LISTING), REFUSING], ids=["right", "wrong"])
def test_ftps(redacting, log, jobs, plan, protocol):
    server = TlsServer(plan, control=Certificate(), protocol=protocol, files={"a": b"1"})
    expected = FAILED if plan is REFUSING else DONE
    for password in PASSWORDS[:3]:
        fields = {"protocol": protocol, "port": PORTS[protocol], "password": password}
        assert list(jobs.run(**fields)) == [expected] * 3
        assert f"PASS {password}" in server.commands
        assert_not_logged(log, password)
    assert log.count(r"^> PASS \*\*\*\*$") == 9
    server.stop()


def test_sftp(redacting, log, jobs):
    if one_user_only():
        pytest.skip("sshd logs users in: needs root")
    Sshd(HostKey()).put("a", b"1")
    fields = {"protocol": wire.SFTP, "port": 22}
    assert list(jobs.run(password="secret", **fields)) == [DONE] * 3
    assert list(jobs.run(password="a wrong one", **fields)) == [FAILED] * 3
    for password in ("secret", "a wrong one"):
        assert_not_logged(log, password)
    assert log.count(r"SSH") > 0  # the conversation was logged


def test_a_password_in_a_host_is_refused_and_not_logged(redacting, log):
    assert client.download("a", "/run/l", host="carol:hidden@127.0.0.1") == (1, wire.INTERNAL)
    assert log.count(r"Failed\(5\)") == 1
    assert_not_logged(log, "hidden", "carol")


@pytest.mark.parametrize("status, expected", [(200, DONE), (407, FAILED)])
def test_a_proxy(redacting, log, jobs, status, expected):
    proxy = HttpProxy(answer(status))
    fields = {"proxy_type": 1, "proxy_port": PORT, "proxy_host": "http://carol:tunnel@127.0.0.1"}
    refused = (1, wire.NOT_SUPPORTED)
    for password in PASSWORDS:
        assert list(jobs.run(password=password, **fields)) == [expected, expected, refused]
        assert base64.b64encode(f"alice:{password}".encode()) in proxy.heads[-1]
        assert base64.b64encode(b"carol:tunnel") in proxy.heads[-1]
        assert_not_logged(log, password)
    assert_not_logged(log, "tunnel", "carol")
    requests = 2 * len(PASSWORDS)
    assert log.count(r"^> (GET|PUT) ftp://\*\*\*\*@127\.0\.0\.1/[ab] HTTP/1\.1$") == requests
    assert log.count(r"^> Authorization: .*\*\*\*\*$") == requests
    assert log.count(r"^> Proxy-Authorization: .*\*\*\*\*$") == requests
    proxy.stop()
