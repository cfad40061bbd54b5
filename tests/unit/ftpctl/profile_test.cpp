#include "ftpctl/profile.h"

#include "program.h"
#include "refused.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace
{

constexpr const char *BASE = "ftp://host/base/";

class Profile : public testing::Test
{
protected:
    temp_dir dir_;
    std::string file_ = dir_ / "cam.conf";

    profile_t read(const std::string &content) const
    {
        fill(file_, content);
        return profile_read(dir_.path.string(), "cam");
    }

    // Without the file's name, which every line must begin with.
    std::string refusal(const std::string &content) const
    {
        const std::string line = failure_of([&] { read(content); });
        const std::string begin = "2 " + file_ + ": ";
        return line.starts_with(begin) ? line.substr(begin.size()) : "??? " + line;
    }

    options_t options(const std::string &url = "f") const
    {
        options_t options;
        options.profile = "cam";
        options.profiles = dir_.path.string();
        options.url = url;
        return options;
    }

    options_t applied(const std::string &content, options_t options) const
    {
        fill(file_, content);
        profile_apply(options);
        return options;
    }
};

std::string whole(const std::string &more = "") { return std::string("url = ") + BASE + "\n" + more; }

} // namespace

TEST_F(Profile, HasAllKeys)
{
    const std::string pin = "sha1:" + std::string(40, 'a');
    profile_t profile =
        read("# the camera's server\n\nurl = sftp://host:2222/dir\nuser=anna\n"
             "  password-file = /etc/secret  \npin = " +
             pin + "\nmode = active\nproxy = bob@proxy:80\nproxy-password-credential = \"proxy\"\n");
    EXPECT_EQ(profile.url, "sftp://host:2222/dir");
    EXPECT_EQ(profile.user, "anna");
    EXPECT_EQ(profile.password_file, "/etc/secret");
    EXPECT_EQ(profile.password_credential, "");
    EXPECT_EQ(profile.pin, pin);
    EXPECT_EQ(profile.mode, "active");
    EXPECT_EQ(profile.proxy, "bob@proxy:80");
    EXPECT_EQ(profile.proxy_password_file, "");
    EXPECT_EQ(profile.proxy_password_credential, "proxy");
    profile = read(whole("user = anna\npassword-credential = camera\nmode = passive\nproxy = bob@proxy\n"
                         "proxy-password-file = /etc/proxy\n"));
    EXPECT_EQ(profile.password_credential, "camera");
    EXPECT_EQ(profile.mode, "passive");
    EXPECT_EQ(profile.proxy_password_file, "/etc/proxy");
    EXPECT_EQ(read(whole()).url, BASE);
}

TEST_F(Profile, TakesAValueLiterally)
{
    for (const char *user : {"a b", "a,b", "a#b", "a # b", "[a]", "a=b", "\"a", "a;b", "b\xC3\xBC"})
        EXPECT_EQ(read(whole("user = " + std::string(user) + "\n")).user, user);
    EXPECT_EQ(read(whole("user = \"a b\"\r\n")).user, "a b");
    EXPECT_EQ(read(whole("proxy = [::1]:80\nuser = anna\n")).proxy, "[::1]:80");
    const std::string pin = "sha1 Fingerprint=" + std::string(40, 'a');
    EXPECT_EQ(read(whole("pin = " + pin)).pin, pin);
}

TEST_F(Profile, IsRefusedWithALineThatNamesFileAndKeyAndNoValue)
{
    const std::pair<std::string, const char *> rows[] = {
        {"", "url: is missing"},
        {"# nothing\n", "url: is missing"},
        {"url = http://secret", "url: must begin with ftp://"},
        {"url = ftp://anna@host", "url: must name no user"},
        {"url = ftp://anna:secret@host", "url: must not hold a password"},
        {"url = ftp://host/%s", "url: path: '%' must be followed"},
        {whole("colour = secret"),
         "'colour' does not begin a valid line KEY = VALUE; the keys are url, user, password-file, "},
        {whole("password = secret"), "'password' does not begin a valid line"},
        {whole("password-file secret"), "'password-file' does not begin a valid line"},
        {whole("password: secret"), "'password' does not begin a valid line"},
        {whole("USER = secret"), "'USER' does not begin a valid line"},
        {whole("a.b = secret"), "'a' does not begin a valid line"},
        {whole("= secret"), "'' does not begin a valid line"},
        {"[camera]\n" + whole(), "'camera' does not begin a valid line"},
        {whole(whole()), "url: is given twice"},
        {whole("user = secret\nmode = active\nuser = secret"), "user: is given twice"},
        {whole("user ="), "user: has no value"},
        {whole("user = \"\""), "user: has no value"},
        {whole("user"), "user: has no value"},
        {whole("user = anna\npassword-file = secret"), "password-file: must be an absolute path"},
        {whole("user = anna\npassword-credential = se/cret"), "password-credential: must be a name"},
        {whole("proxy = a@p\nproxy-password-file = secret"), "proxy-password-file: must be an absolute path"},
        {whole("proxy = a@p\nproxy-password-credential = .."), "proxy-password-credential: must be a name"},
        {whole("pin = secret"), "pin: must be sha1:HEX or md5:HEX"},
        {whole("pin = sha1:00"), "pin: a SHA-1 fingerprint has 20 bytes"},
        {whole("mode = secret"), "mode: must be passive or active"},
        {whole("proxy = socks5://secret"), "proxy: only HTTP proxies"},
        {whole("proxy = anna:secret@proxy"), "proxy: must not hold a password"},
        {whole("user = a\npassword-file = /a\npassword-credential = a"),
         "password-credential: cannot be used together with password-file"},
        {whole("proxy = a@p\nproxy-password-file = /a\nproxy-password-credential = a"),
         "proxy-password-credential: cannot be used together with proxy-password-file"},
        {whole("password-file = /secret"), "password-file: needs the key user"},
        {whole("password-credential = secret"), "password-credential: needs the key user"},
        {whole("proxy-password-file = /secret"), "proxy-password-file: needs proxy = USER@HOST"},
        {whole("proxy = p\nproxy-password-credential = secret"),
         "proxy-password-credential: needs proxy = USER@HOST"},
    };
    for (const auto &[content, line] : rows)
        EXPECT_THAT(refusal(content), AllOf(StartsWith(line), Not(HasSubstr("secret")))) << content;
}

TEST_F(Profile, IsARegularFileThatOnlyItsOwnerCanWriteTo)
{
    fill(file_, whole());
    const auto complaint = [&](const std::string &name = "cam") {
        return failure_of([&] { profile_read(dir_.path.string(), name); });
    };
    for (const mode_t mode : {0600, 0644, 0444, 0400}) {
        chmod(file_.c_str(), mode);
        EXPECT_EQ(complaint(), "") << mode;
    }
    for (const mode_t mode : {0620, 0602, 0666}) {
        chmod(file_.c_str(), mode);
        EXPECT_EQ(complaint(), "1 " + file_ + ": must be a regular file that only its owner can write to");
    }
    EXPECT_EQ(complaint("none"), "1 " + dir_ / "none.conf" + ": No such file or directory");
    std::filesystem::create_directory(dir_ / "folder.conf");
    EXPECT_THAT(complaint("folder"), HasSubstr("must be a regular file"));
    chmod(file_.c_str(), 0600);
    EXPECT_EQ(failure_without_descriptors([&] { profile_read(dir_.path.string(), "cam"); }),
              "1 " + file_ + ": Too many open files");
}

TEST_F(Profile, TheInstalledExampleCanBeRead)
{
    fill(file_, content_of(EXAMPLE_PROFILE));
    EXPECT_EQ(profile_read(dir_.path.string(), "cam").url, "ftpes://server.example/archive/");
}

TEST(ProfileName, IsAPlainName)
{
    for (const char *name : {"camera", "a.b", "a b", "-", "b\xC3\xBC"})
        EXPECT_EQ(profile_name_fault(name), "") << name;
    for (const char *name : {"", ".", "..", ".a", "a/b", "/a", "../a"})
        EXPECT_EQ(profile_name_fault(name), "must be a name without '/' that does not begin with '.'")
            << name;
}

TEST_F(Profile, ItsUrlIsTheFolderOfAUrl)
{
    const std::tuple<const char *, const char *, const char *> rows[] = {
        {"ftp://host/base/", "dir/f", "ftp://host/base/dir/f"},
        {"ftp://host/base", "dir/f", "ftp://host/base/dir/f"},
        {"ftp://host", "f", "ftp://host/f"},
        {"ftp://host/", "dir/", "ftp://host/dir/"},
        {"ftp://host//tmp", "f", "ftp://host//tmp/f"},
        {"ftp://host/a%20b", "c%2Fd%3A%25", "ftp://host/a%20b/c%2Fd%3A%25"},
        {"ftp://host/base", "", "ftp://host/base/"},
        {"ftp://host/base", ".", "ftp://host/base/"},
        {"ftp://host/base", "./f", "ftp://host/base/./f"},
        {"ftp://host/base", "anna@other:21", "ftp://host/base/anna@other:21"},
    };
    for (const auto &[base, url, whole] : rows)
        EXPECT_EQ(applied("url = " + std::string(base), options(url)).url, whole);
    for (const char *url : {"ftp://host/f", "FTP://host/f", "http://host/f", "/f", "//host/f", "a://b"})
        EXPECT_EQ(failure_of([&] { applied(whole(), options(url)); }),
                  "2 URL: must be relative to the profile's, such as dir/file")
            << url;
}

TEST_F(Profile, FillsInWhatTheOptionsLeaveOpen)
{
    const options_t found =
        applied(whole("user = anna\npassword-file = /p\npin = md5:" + std::string(32, '0') +
                      "\nmode = active\nproxy = bob@proxy\nproxy-password-credential = c\n"),
                options());
    EXPECT_EQ(found.user, "anna");
    EXPECT_EQ(found.password.file, "/p");
    EXPECT_TRUE(found.password.must_be_private);
    EXPECT_EQ(found.pin, "md5:" + std::string(32, '0'));
    EXPECT_TRUE(found.active);
    EXPECT_EQ(found.proxy, "bob@proxy");
    EXPECT_EQ(found.proxy_password.credential, "c");
    EXPECT_TRUE(found.proxy_password.must_be_private);
    const options_t little = applied(whole("mode = passive"), options());
    EXPECT_EQ(little.user, std::nullopt);
    EXPECT_FALSE(little.active);
    EXPECT_TRUE(little.password.is_empty());
}

TEST_F(Profile, OptionsThatWereGivenWin)
{
    const std::string content = whole("user = anna\npassword-file = /p\npin = md5:" + std::string(32, '0') +
                                      "\nproxy = bob@proxy\nproxy-password-file = /q\n");
    const struct {
        const char *name;
        void (*give)(options_t &);
        std::string (*value)(const options_t &);
        const char *wanted;
    } rows[] = {
        {"password", [](auto &o) { o.password.file = "-"; }, [](auto &o) { return o.password.file; }, "-"},
        {"no check", [](auto &o) { o.password.file = "-"; },
         [](auto &o) { return std::to_string(o.password.must_be_private); }, "0"},
        {"user stays", [](auto &o) { o.password.file = "-"; }, [](auto &o) { return *o.user; }, "anna"},
        {"user", [](auto &o) { o.user = "eve"; }, [](auto &o) { return *o.user; }, "eve"},
        {"another's password", [](auto &o) { o.user = "eve"; }, [](auto &o) { return o.password.file; }, ""},
        {"pin", [](auto &o) { o.pin = "sha1:1"; }, [](auto &o) { return o.pin; }, "sha1:1"},
        {"active", [](auto &o) { o.active = true; }, [](auto &o) { return std::to_string(o.active); }, "1"},
        {"proxy", [](auto &o) { o.proxy = "other"; }, [](auto &o) { return o.proxy; }, "other"},
        {"other proxy's password", [](auto &o) { o.proxy = "other"; },
         [](auto &o) { return o.proxy_password.file; }, ""},
        {"proxy's password", [](auto &o) { o.proxy_password.file = "-"; },
         [](auto &o) { return o.proxy_password.file; }, "-"},
        {"proxy stays", [](auto &o) { o.proxy_password.file = "-"; }, [](auto &o) { return o.proxy; },
         "bob@proxy"},
    };
    for (const auto &row : rows) {
        options_t given = options();
        row.give(given);
        EXPECT_EQ(row.value(applied(content, given)), row.wanted) << row.name;
    }
}

TEST_F(Profile, IsReadOnlyWhenAskedFor)
{
    options_t options;
    options.url = "ftp://host/f";
    options.profiles = "/nonexistent";
    profile_apply(options);
    EXPECT_EQ(options.url, "ftp://host/f");
}

TEST_F(Profile, WithAnErrorEndsTheCommandLikeAnyFailure)
{
    fill(file_, "mode = fast");
    for (const std::vector<std::string> &words : std::vector<std::vector<std::string>>{
             {"get", "f"}, {"put", "f", "."}, {"info", "f"}, {"identity"}}) {
        std::vector<std::string> all = words;
        all.insert(all.end(), {"--json", "--profile", "cam", "--profiles", dir_.path.string()});
        const outcome_t outcome = run(all);
        EXPECT_EQ(outcome.status, 2) << words[0];
        EXPECT_EQ(outcome.err, "ftpctl: " + file_ + ": mode: must be passive or active\n");
        EXPECT_EQ(nlohmann::json::parse(outcome.out)["error"], "usage");
    }
    EXPECT_THAT(run({"info", "f", "--profile", "none", "--profiles", dir_.path.string()}).err,
                EndsWith("none.conf: No such file or directory\n"));
}
