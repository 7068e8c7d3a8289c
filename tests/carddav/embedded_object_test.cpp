#include "carddav/embedded_object.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/http/web_dav.h"
#include "platform/rtl/exception.h"
#include "tests/support/ca_file_setting.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_certificates.h"

namespace qb {
namespace {

using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

std::unique_ptr<TVCardEmbeddedObject> ObjectAt(const std::string& url) {
  auto object = std::make_unique<TVCardEmbeddedObject>();
  object->SetEncoding("");
  object->SetObjectURL(url);
  return object;
}

TEST(EmbeddedObjectTest, AURIObjectIsFetchedOnceWithoutCredentials) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (!r.HasHeader("Authorization") && r.Target == "/private.png")
      return FakeReply::Answer(401, "Unauthorized", {"WWW-Authenticate: Basic realm=\"photos\""});
    if (r.Target == "/moved") return FakeReply::Redirect(302, "/photo.png");
    return FakeReply::Answer(200, "OK", {"Content-Type: image/png"}, "\x89PNG picture");
  });
  const std::string port = std::to_string(server.Port());
  for (const std::string url : {server.URL("/photo.png"), "http://jo:secret@127.0.0.1:" + port + "/moved"}) {
    auto object = ObjectAt(url);
    EXPECT_EQ(object->DataStream(), "\x89PNG picture") << url;
    EXPECT_EQ(object->ObjectType(), "image/png");
    EXPECT_EQ(object->DataStream(), "\x89PNG picture");  // no second fetch
  }
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // A server that asks for credentials gets none, not even those written into the URL.
  auto guarded = ObjectAt("http://jo:secret@127.0.0.1:" + port + "/private.png");
  EXPECT_THROW(guarded->DataStream(), http::EIdHTTPProtocolException);
  for (const FakeRequest& r : server.Requests()) {
    EXPECT_EQ(r.Method, "GET");
    EXPECT_FALSE(r.HasHeader("Authorization")) << r.Target;
    EXPECT_FALSE(r.HasHeader("Cookie")) << r.Target;
  }

  TVCardEmbeddedObject inline_;
  inline_.DataStream() = "bytes";
  inline_.SetObjectURL(server.URL("/photo.png"));
  EXPECT_EQ(inline_.DataStream(), "bytes");  // bytes at hand are never replaced
  EXPECT_EQ(server.Requests().size(), 4u);
}

TEST(EmbeddedObjectTest, OnlyHttpAndHttpsAreFetched) {
  FakeHttpServer server([](const FakeRequest&) { return FakeReply::Redirect(302, "file:///etc/passwd"); });
  for (const char* url : {"file:///etc/passwd", "FILE:///etc/hostname", "ftp://example.com/a.jpg",
                          "data:image/png,abc", "/relative.jpg", " "}) {
    auto object = ObjectAt(url);
    EXPECT_THROW(object->DataStream(), Exception) << url;
    EXPECT_TRUE(object->Data().empty());
  }
  auto redirected = ObjectAt(server.URL("/p.jpg"));
  EXPECT_THROW(redirected->DataStream(), http::EIdException);
  EXPECT_TRUE(redirected->Data().empty());
}

TEST(EmbeddedObjectTest, FailuresAndOversizedAnswersLeaveNoBytes) {
  FakeHttpServer server([](const FakeRequest& r) {
    if (r.Target == "/missing") return FakeReply::Answer(404, "Not Found");
    return FakeReply::Answer(200, "OK", {}, std::string(TVCardEmbeddedObject::kMaxDownloadSize + 1, 'x'));
  });
  auto missing = ObjectAt(server.URL("/missing"));
  EXPECT_THROW(missing->DataStream(), http::EIdHTTPProtocolException);
  auto huge = ObjectAt(server.URL("/huge"));
  EXPECT_THROW(huge->DataStream(), http::EIdException);
  EXPECT_TRUE(huge->Data().empty());
}

TEST(EmbeddedObjectTest, HttpsPeersAreVerified) {
  const auto& certificates = test::LoopbackCertificates();
  FakeHttpServer server([](const FakeRequest&) { return FakeReply::Answer(200, "OK", {"Content-Type: image/jpeg"}, "jpeg"); },
                        &certificates.Server);
  const std::string port = std::to_string(server.Port());
  // Not trusted without the test authority; then trusted for "localhost" only.
  auto untrusted = ObjectAt("https://localhost:" + port + "/p.jpg");
  EXPECT_THROW(untrusted->DataStream(), http::EIdException);
  test::CAFileSetting trust;
  trust.Set(certificates.CAFile);
  auto mismatch = ObjectAt("https://127.0.0.1:" + port + "/p.jpg");
  EXPECT_THROW(mismatch->DataStream(), http::EIdException);
  auto trusted = ObjectAt("https://localhost:" + port + "/p.jpg");
  EXPECT_EQ(trusted->DataStream(), "jpeg");
}

}  // namespace
}  // namespace qb
