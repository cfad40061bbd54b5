#include "ftpctl/url.h"

#include "refused.h"

#include <span>

using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// A text, and the beginning of the line that refuses it.
using refusal_t = std::pair<const char *, const char *>;

template <typename Parse> static void expect_refused(Parse parse, std::span<const refusal_t> cases)
{
    for (const auto &[text, line] : cases)
        EXPECT_THAT(failure_of([&] { parse(text); }), AllOf(StartsWith(line), Not(HasSubstr("secret"))))
            << text;
}

TEST(Url, HasProtocolUserHostPortAndPath)
{
    const struct {
        const char *text;
        int protocol;
        const char *user; // NULL: none
        const char *host;
        uint32_t port;
        const char *path;
    } cases[] = {
        {"ftp://host/file", 0, nullptr, "host", 21, "file"},
        {"ftps://host/file", 1, nullptr, "host", 990, "file"},
        {"ftpes://host/file", 2, nullptr, "host", 21, "file"},
        {"sftp://anna@host/file", 3, "anna", "host", 22, "file"},
        {"zixi://host/dir/file", 4, nullptr, "host", 2088, "dir/file"},
        {"FTP://Host/File", 0, nullptr, "Host", 21, "File"},
        {"ftp://host:2121/file", 0, nullptr, "host", 2121, "file"},
        {"ftp://host:/file", 0, nullptr, "host", 21, "file"},
        {"ftp://host:65535/file", 0, nullptr, "host", 65535, "file"},
        {"ftp://host/dir/file", 0, nullptr, "host", 21, "dir/file"},
        {"ftp://host//dir/file", 0, nullptr, "host", 21, "/dir/file"},
        {"ftp://host/%2Fdir/file", 0, nullptr, "host", 21, "/dir/file"},
        {"ftp://host/%2fdir/file", 0, nullptr, "host", 21, "/dir/file"},
        {"ftp://host/a%20b%25%C3%A9", 0, nullptr, "host", 21, "a b%\xC3\xA9"},
        {"ftp://host/a+b;c=d@e:f", 0, nullptr, "host", 21, "a+b;c=d@e:f"},
        {"ftp://host/a%23%3F%0D%0A", 0, nullptr, "host", 21,
         "a#?\r\n"}, // decoded here, refused later by the request
        {"ftp://a%40b.c@host/f", 0, "a@b.c", "host", 21, "f"},
        {"ftp://a@b@host/f", 0, "a@b", "host", 21, "f"},
        {"ftp://@host/f", 0, "", "host", 21, "f"},
        {"ftp://anna%3Ax@host/f", 0, "anna:x", "host", 21, "f"},
        {"ftp://192.168.0.1:21/f", 0, nullptr, "192.168.0.1", 21, "f"},
        {"ftp://[::1]/f", 0, nullptr, "[::1]", 21, "f"},
        {"sftp://u@[2001:db8::7]:2222/f", 3, "u", "[2001:db8::7]", 2222, "f"},
        {"ftp://[fe80::1%25eth0]/f", 0, nullptr, "[fe80::1%eth0]", 21, "f"},
        {"ftp://b%C3%BCro.example/f", 0, nullptr, "b\xC3\xBCro.example", 21, "f"},
        {"ftp://my_host-1.example/f", 0, nullptr, "my_host-1.example", 21, "f"},
    };
    for (const auto &c : cases) {
        const url_t url = url_parse(c.text);
        EXPECT_EQ(url.protocol, c.protocol) << c.text;
        EXPECT_EQ(url.user.value_or("(none)"), c.user == nullptr ? "(none)" : c.user) << c.text;
        EXPECT_EQ(url.host, c.host) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.path, c.path) << c.text;
    }
}

TEST(Url, IsRefusedWithOneLineThatNamesThePart)
{
    const refusal_t cases[] = {
        {"", "2 URL: must begin with ftp://"},
        {"host/file", "2 URL: must begin with ftp://"},
        {"http://host/file", "2 URL: must begin with ftp://"},
        {"ftp:/host/file", "2 URL: must begin with ftp://"},
        {"ftp://", "2 URL: the host is missing"},
        {"ftp:///file", "2 URL: the host is missing"},
        {"ftp://anna@/file", "2 URL: the host is missing"},
        {"ftp://host", "2 URL: names no file"},
        {"ftp://host/", "2 URL: names no file"},
        {"ftp://host/dir/", "2 URL: names no file"},
        {"ftp://anna:secret@host/f", "2 URL: must not hold a password"},
        {"ftp://:@host/f", "2 URL: must not hold a password"},
        {"ftp://host:0/f", "2 URL: the port must be"},
        {"ftp://host:65536/f", "2 URL: the port must be"},
        {"ftp://host:21x/f", "2 URL: the port must be"},
        {"ftp://host:-1/f", "2 URL: the port must be"},
        {"ftp://host:99999999999/f", "2 URL: the port must be"},
        {"ftp://ho st/f", "2 URL: a host name has"},
        {"ftp://ho%2Fst/f", "2 URL: a host name has"},
        {"ftp://host?x/f", "2 URL: a host name has"},
        {"ftp://::1/f", "2 URL: the host is missing"},
        {"ftp://[::1/f", "2 URL: ']' is missing"},
        {"ftp://[::1]21/f", "2 URL: only ':' and a port"},
        {"ftp://[host]/f", "2 URL: no IPv6 address"},
        {"ftp://[]/f", "2 URL: no IPv6 address"},
        {"ftp://[fe80::1%25]/f", "2 URL: no IPv6 address"},
        {"ftp://[fe80::1%eth0]/f", "2 URL: '%' must be followed"},
        {"ftp://[fe80::1%25e/x]/f", "2 URL: ']' is missing"},
        {"ftp://host/a%", "2 URL: path: '%' must be followed"},
        {"ftp://host/a%2", "2 URL: path: '%' must be followed"},
        {"ftp://host/a%g0", "2 URL: path: '%' must be followed"},
        {"ftp://host/a%-1", "2 URL: path: '%' must be followed"},
        {"ftp://host/a%00b", "2 URL: path: %00 cannot be sent"},
        {"ftp://a%00b@host/f", "2 URL: user: %00 cannot be sent"},
    };
    expect_refused([](const char *text) { url_parse(text); }, cases);
}

TEST(Url, MayNameAFolderOrAServerWhereThatIsEnough)
{
    EXPECT_EQ(url_parse("ftp://host/dir/", url_names::A_FILE_OR_FOLDER).path, "dir/");
    EXPECT_EQ(url_parse("ftp://host", url_names::A_FILE_OR_FOLDER).path, "");
    EXPECT_EQ(url_parse("ftp://host/f", url_names::A_FILE_OR_FOLDER).path, "f");
    EXPECT_EQ(url_parse("ftp://host/dir/", url_names::A_FOLDER).path, "dir/");
    EXPECT_EQ(url_parse("ftps://host", url_names::A_SERVER).host, "host");
    EXPECT_EQ(failure_of([] { url_parse("ftp://host/f", url_names::A_FOLDER); }),
              "2 URL: must end in '/' for several files");
}

TEST(Url, TheFileNameIsTheDecodedLastPart)
{
    EXPECT_EQ(url_file_name(url_parse("ftp://host/dir/a%20b")), "a b");
    EXPECT_EQ(url_file_name(url_parse("ftp://host/f")), "f");
    EXPECT_EQ(url_file_name(url_parse("ftp://host//tmp/f")), "f");
}

TEST(Url, DecodingReversesEncoding)
{
    const std::string name = "a b%#?\xC3\xA9;c=d@e,f+g~h-i_j.k\n";
    EXPECT_EQ(url_encoded(name), "a%20b%25%23%3F%C3%A9%3Bc=d@e,f+g~h-i_j.k%0A");
    EXPECT_EQ(url_parse("ftp://h/" + url_encoded(name)).path, name);
}

TEST(Proxy, HasADefaultPortAndMayHaveASchemeAndAUser)
{
    const struct {
        const char *text;
        const char *user; // NULL: none
        const char *host;
        uint32_t port;
    } cases[] = {{"proxy", nullptr, "proxy", 3128},
                 {"http://proxy:80", nullptr, "proxy", 80},
                 {"[::1]:3129", nullptr, "[::1]", 3129},
                 {"anna@proxy", "anna", "proxy", 3128},
                 {"http://a%40b@proxy:1", "a@b", "proxy", 1},
                 {"a%3Ab@proxy", "a:b", "proxy", 3128},
                 {"@proxy", "", "proxy", 3128}};
    for (const auto &c : cases) {
        const server_t proxy = url_parse_proxy(c.text);
        EXPECT_EQ(proxy.user.value_or("(none)"), c.user == nullptr ? "(none)" : c.user) << c.text;
        EXPECT_EQ(proxy.host, c.host) << c.text;
        EXPECT_EQ(proxy.port, c.port) << c.text;
    }
}

TEST(Proxy, IsRefusedWithOneClearLine)
{
    const refusal_t cases[] = {
        {"socks5://proxy", "2 --proxy: only HTTP proxies"},
        {"", "2 --proxy: the host is missing"},
        {"anna@", "2 --proxy: the host is missing"},
        {"proxy:0", "2 --proxy: the port"},
        {"anna:secret@proxy", "2 --proxy: must not hold a password; use --proxy-password-file"},
        {":@proxy", "2 --proxy: must not hold a password"}};
    expect_refused([](const char *text) { url_parse_proxy(text); }, cases);
}
