// The asset protocol's loopback server, asked by a real HTTP client: whole files, byte ranges (what
// the video element's seeking sends), the secret token, the scope, and unusual file names.

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asset_server.h"
#include "gobject.h"
#include "url_encoding.h"

namespace ov::shell {
namespace {

namespace fs = std::filesystem;

// Holds what a test checks from one exchange. A header the server left out stays an empty string,
// so the tests compare against "" when they expect no header.
struct Reply {
  unsigned status = 0;
  std::string body;
  std::string content_type;
  std::string content_range;
  std::string allow_origin;
};

// Sends one request with a new session on each call and waits for the whole body. A given range
// replaces any Range header. The method defaults to GET, so the scope test can also try HEAD and
// POST.
Reply get(const std::string& url, const char* range = nullptr, const char* method = "GET") {
  // Loopback only: no proxy lookup (libproxy would start threads of its own).
  auto session = adopt(soup_session_new_with_options("proxy-resolver", nullptr, nullptr));
  auto message = adopt(soup_message_new(method, url.c_str()));
  // A URL that libsoup cannot parse gives a null message. The failure is recorded and a default
  // Reply with status 0 is returned, so the caller's checks fail instead of crashing.
  EXPECT_TRUE(message) << url;
  if (!message) return {};
  if (range != nullptr) soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Range", range);
  GErrorSlot error;
  GBytesPtr body(soup_session_send_and_read(session.get(), message.get(), nullptr, error.out()));
  // Only a transport failure counts as an error here. An HTTP error status such as 403 or 416
  // still arrives in reply.status.
  EXPECT_FALSE(error) << error.message();
  Reply reply;
  reply.status = soup_message_get_status(message.get());
  if (body) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(body.get(), &size));
    // An empty body may come back as a null data pointer, so null is replaced by "". Passing the
    // size keeps the exact length, including any zero bytes.
    reply.body.assign(data != nullptr ? data : "", size);
  }
  SoupMessageHeaders* headers = soup_message_get_response_headers(message.get());
  auto header = [headers](const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    return std::string(value != nullptr ? value : "");
  };
  reply.content_type = header("Content-Type");
  reply.content_range = header("Content-Range");
  reply.allow_origin = header("Access-Control-Allow-Origin");
  return reply;
}

class AssetProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name stops concurrent runs of this program from sharing or
    // deleting each other's files.
    folder_ = fs::temp_directory_path() / ("ov-assets-" + std::to_string(getpid()));
    fs::create_directories(folder_);
    // 1000 bytes cycling through a to z, so a wrong offset in a range reply shows up as a
    // different substring.
    for (int i = 0; i < 1000; ++i) content_.push_back(static_cast<char>('a' + i % 26));
    std::ofstream(folder_ / "talk.mp4", std::ios::binary) << content_;
  }
  // Removes the folder and everything the tests added inside it, including the sub.mp4 folder. It
  // does not remove the file beside the folder.
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string content_;
};

TEST_F(AssetProtocol, ServesWholeFilesAndByteRanges) {
  // The pattern "**" puts every path in scope, so only the serving and range handling are under
  // test here.
  auto server = AssetServer::start({"**"});
  ASSERT_TRUE(server.has_value()) << server.error().message;
  std::string url = (*server)->url_for((folder_ / "talk.mp4").string());
  ASSERT_TRUE(url.starts_with("http://127.0.0.1:" + std::to_string((*server)->port()) + "/" + (*server)->token() + "/"));
  EXPECT_EQ((*server)->token().size(), 32u);

  Reply whole = get(url);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, content_);
  EXPECT_EQ(whole.content_type, "video/mp4");
  EXPECT_EQ(whole.allow_origin, "*");

  // Ranges of the 1000-byte file: a range running past the end is cut at the end (media players ask
  // for such ranges), one starting past it is unsatisfiable, and what is not one plain byte range is
  // answered with the whole file.
  struct Case {
    const char* range;
    unsigned status;
    std::size_t first, count;
    const char* content_range;
  };
  // Worked cases for the 1000-byte file. bytes=-100 is a suffix, so it returns the last 100 bytes,
  // 900 to 999. bytes=-2000 asks for more than the file holds and gets all of it as 206. bytes=-0
  // is an empty suffix and gets 416. The start 18446744073709551616 is 2^64, too large for 64
  // bits, and is treated as no range. bytes=500-400 is reversed and is ignored.
  const Case cases[] = {
      {"bytes=100-199", 206, 100, 100, "bytes 100-199/1000"},
      {"bytes=990-", 206, 990, 10, "bytes 990-999/1000"},
      {"bytes=900-2000", 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=0-1000", 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=999-999", 206, 999, 1, "bytes 999-999/1000"},
      {"bytes=-100", 206, 900, 100, "bytes 900-999/1000"},
      {"bytes=-2000", 206, 0, 1000, "bytes 0-999/1000"},
      {"bytes=1000-", 416, 0, 0, "bytes */1000"},
      {"bytes=5000-6000", 416, 0, 0, "bytes */1000"},
      {"bytes=-0", 416, 0, 0, "bytes */1000"},
      {"bytes=500-400", 200, 0, 1000, ""},
      {"bytes=0-0,5-9", 200, 0, 1000, ""},
      {"bytes=+5-9", 200, 0, 1000, ""},
      {"bytes=18446744073709551616-", 200, 0, 1000, ""},
      {"pages=1-2", 200, 0, 1000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    Reply reply = get(url, c.range);
    EXPECT_EQ(reply.status, c.status);
    // For 416 cases the count is 0, so the body must be empty.
    EXPECT_EQ(reply.body, content_.substr(c.first, c.count));
    EXPECT_EQ(reply.content_range, c.content_range);
  }
}

TEST_F(AssetProtocol, ServesAnEmptyFileWhole) {
  // Writes a zero-byte file. Even bytes=0- starts past its end, so it gets 416 while a plain GET
  // gets 200.
  std::ofstream(folder_ / "empty.mp4", std::ios::binary).close();
  auto server = AssetServer::start({"**"});
  ASSERT_TRUE(server.has_value()) << server.error().message;
  const std::string url = (*server)->url_for((folder_ / "empty.mp4").string());
  Reply whole = get(url);
  EXPECT_EQ(whole.status, 200u);
  EXPECT_EQ(whole.body, "");
  EXPECT_EQ(get(url, "bytes=0-").status, 416u);
}

TEST_F(AssetProtocol, RefusesRequestsWithoutTheTokenOrOutsideTheScope) {
  // Only .mp4 files directly inside the test folder are in scope, so notes.txt falls outside it.
  auto server = AssetServer::start({folder_.string() + "/*.mp4"});
  ASSERT_TRUE(server.has_value());
  const AssetServer& s = **server;
  // Encoded here so the cases can pair the path with a wrong, shortened or missing token.
  std::string file = encode_uri_component((folder_ / "talk.mp4").string());
  std::string base = "http://127.0.0.1:" + std::to_string(s.port()) + "/";

  struct Case {
    std::string url;
    const char* method;
    unsigned status;
  };
  // Has the real token's length, so only its value differs. A later case tries the real token cut
  // to 31 characters.
  std::string wrong_token(32, '0');
  std::ofstream(folder_ / "notes.txt") << "private";
  // A file beside the scope's folder, and a name whose "%2E%2E" would climb there if it were decoded
  // once more after the server's own decoding.
  fs::path outside = folder_.string() + "-outside.mp4";
  std::ofstream(outside) << "private";
  const Case cases[] = {
      {s.url_for((folder_ / "talk.mp4").string()), "GET", 200},
      {s.url_for((folder_ / "talk.mp4").string()), "HEAD", 200},
      {base + wrong_token + "/" + file, "GET", 403},
      {base + s.token().substr(0, 31) + "/" + file, "GET", 403},
      {base + file, "GET", 403},
      {base, "GET", 403},
      {s.url_for((folder_ / "notes.txt").string()), "GET", 403},  // outside the scope
      {s.url_for("talk.mp4"), "GET", 403},                         // not absolute
      {s.url_for((folder_ / "gone.mp4").string()), "GET", 404},
      {s.url_for(folder_.string() + "/sub.mp4"), "GET", 404},
      {s.url_for((folder_ / "talk.mp4").string()), "POST", 405},
      {s.url_for(folder_.string() + "/%2E%2E/" + outside.filename().string()), "GET", 404},
  };
  // Created after the URLs are built but before any request is sent. The path is in scope yet
  // names a folder, and a missing file gets the same 404.
  fs::create_directories(folder_ / "sub.mp4");  // a folder is not a file
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.url);
    EXPECT_EQ(get(c.url, nullptr, c.method).status, c.status);
  }
  // The file lies beside the test folder, so TearDown's remove_all does not reach it.
  fs::remove(outside);
}

TEST_F(AssetProtocol, ServesFilesWhoseNamesNeedEncoding) {
  auto server = AssetServer::start({"**"});
  ASSERT_TRUE(server.has_value());
  // These names hold URL-special characters (#, &, %, +, ?, =), non-ASCII UTF-8 bytes and text
  // that already looks percent-encoded. url_for must encode each one so the server maps it back to
  // exactly that file.
  for (const char* name : {"my talk #1 & 50%+more.mp4", "presentatie \xC3\xA9\xC3\xA9n.mp4", "a?b=c.mp4",
                           "rehearsal 100%25 %41.mp4"}) {
    SCOPED_TRACE(name);
    // Each file holds its own name, so a reply from the wrong file is caught.
    std::ofstream(folder_ / name, std::ios::binary) << name;
    Reply reply = get((*server)->url_for((folder_ / name).string()));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, name);
  }
}

}  // namespace
}  // namespace ov::shell
