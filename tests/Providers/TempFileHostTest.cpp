#include "Providers/TempFileHost.h"

#include "GatewayFixture.h"

namespace corvanta::testing {
namespace {

const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + "png-body";
const std::string kUploadPath = "/tempfile/api/upload/local";
const std::string kUploadFailed = "Image editing requires a public image URL. Temporary upload failed.";

class TempFileHostTest : public GatewayFixture {
protected:
    TempFileHostTest() { configure([&](GatewaySettings& s) { point(s); }); }

    void point(GatewaySettings& s) const {
        s.endpoints.tempfileHostBaseURL = server.baseURL() + "/tempfile";
        s.mcpEnabled = true;
        s.mcpServersHeader = R"([{"name":"x"}])";
        s.mcpApiKey = "mcp-token";
    }

    void answerUpload(int status, const std::string& body, const std::string& type = "application/json") {
        server.on("POST", kUploadPath).reply(status, type, body);
    }

    std::vector<RecordedRequest> deletes() const {
        std::vector<RecordedRequest> found;
        for (const RecordedRequest& request : server.requests()) {
            if (request.method == "DELETE") found.push_back(request);
        }
        return found;
    }

    // Destroys the gateway, which lets its queued deletions finish first.
    void releaseGateway() { service.reset(); }
};

TEST(TempfileUploadCall, IsByteExactAndCarriesNoMCPHeaders) {
    GatewaySettings settings;
    settings.endpoints.tempfileHostBaseURL = "https://files.example";
    const providers::ProviderCall call = providers::buildTempfileUploadCall(settings, kPNG, "Boundary-X");
    EXPECT_EQ(call.url, "https://files.example/api/upload/local");
    EXPECT_EQ(call.method, http::Method::post);
    EXPECT_EQ(call.headers.value("Content-Type"), "multipart/form-data; boundary=Boundary-X");
    EXPECT_EQ(call.headers.value("User-Agent"), "Corvanta/1.0");
    EXPECT_FALSE(call.withMCPHeaders);
    EXPECT_EQ(call.idleTimeout, std::chrono::seconds(120));
    EXPECT_EQ(call.body,
              "--Boundary-X\r\nContent-Disposition: form-data; name=\"expiryHours\"\r\n\r\n1\r\n"
              "--Boundary-X\r\nContent-Disposition: form-data; name=\"files\"; filename=\"edit.png\"\r\n"
              "Content-Type: image/png\r\n\r\n" +
                  kPNG + "\r\n--Boundary-X--\r\n");

    // Bytes that are no image still go up, as edit.jpg of type image/jpeg.
    const providers::ProviderCall raw = providers::buildTempfileUploadCall(settings, "not an image", "B");
    EXPECT_NE(raw.body.find("filename=\"edit.jpg\"\r\nContent-Type: image/jpeg\r\n\r\nnot an image\r\n"),
              std::string::npos);
}

TEST(TempfileUploadCall, RefusesHostsThatAreNotHttps) {
    for (const char* base : {"", "http://files.example", "ftp://files.example", "not a url"}) {
        GatewaySettings settings;
        settings.endpoints.tempfileHostBaseURL = base;
        EXPECT_THROW(providers::buildTempfileUploadCall(settings, kPNG, "B"), PollinationsError) << base;
    }
}

TEST_F(TempFileHostTest, UploadReturnsThePublicAddressOfTheId) {
    // A present "url" is never used to form an address.
    answerUpload(200, R"({"success":true,"files":[{"id":"f-1","url":"https://elsewhere/x"}],"extra":1})");
    const TempfileUpload upload = service->uploadImageForEdit(kPNG);
    EXPECT_EQ(upload.publicURL, server.baseURL() + "/tempfile/f-1/download");

    const RecordedRequest request = onlyRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.header("Content-Type").starts_with("multipart/form-data; boundary=Boundary-"));
    EXPECT_EQ(request.header("User-Agent"), "Corvanta/1.0");
    EXPECT_FALSE(request.hasHeader("X-MCP-Servers"));
    EXPECT_FALSE(request.hasHeader("X-MCP-Token"));
}

TEST_F(TempFileHostTest, UploadIdIsOnePathSegment) {
    server.on("POST", kUploadPath)
        .reply(200, "application/json", R"({"success":true,"files":[{"id":"../a/b"}]})")
        .reply(200, "application/json", R"({"success":true,"files":[{"id":".."}]})");
    EXPECT_EQ(service->uploadImageForEdit(kPNG).publicURL, server.baseURL() + "/tempfile/..%2Fa%2Fb/download");
    EXPECT_EQ(service->uploadImageForEdit(kPNG).publicURL, server.baseURL() + "/tempfile/%2E%2E/download");
}

struct UploadFailureCase {
    const char* name;
    int status;
    std::string body;
    std::string loggedFailure;  // the inner failure, as the log line shows it
};

TEST_F(TempFileHostTest, EveryUploadFailureReachesTheCallerAsOneError) {
    const std::vector<UploadFailureCase> cases{
        {"empty files", 200, R"({"success":true,"files":[]})", "Parse error: Tempfile upload failed"},
        {"no files", 200, R"({"success":true})", "Parse error: Tempfile upload failed"},
        {"empty id", 200, R"({"success":true,"files":[{"id":""}]})", "Parse error: Tempfile upload failed"},
        {"host error", 200, R"({"success":false,"error":"quota exceeded"})", "Parse error: quota exceeded"},
        {"no success", 200, R"({"files":[{"id":"f"}]})", "The reply is not valid JSON"},
        {"id not text", 200, R"({"success":true,"files":[{"id":7}]})", "The reply is not valid JSON"},
        {"malformed", 200, R"({"success":tr)", "The reply is not valid JSON"},
        {"server error", 500, "boom", "API error (500): boom"},
        {"not UTF-8", 503, "\xff\xfe", "API error (503): Tempfile upload failed"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const UploadFailureCase& c = cases[index];
        SCOPED_TRACE(c.name);
        // A host of its own per case, so each case's reply is the first of its route.
        const std::string host = "/host" + std::to_string(index);
        const std::string base = server.baseURL();
        configure([&](GatewaySettings& s) { s.endpoints.tempfileHostBaseURL = base + host; });
        server.clearRequests();
        server.on("POST", host + "/api/upload/local").reply(c.status, "application/json", c.body);
        ScopedLogCapture capture;
        EXPECT_EQ(failureOf([&] { service->uploadImageForEdit(kPNG); }),
                  PollinationsError::configurationMissing(kUploadFailed));
        ASSERT_EQ(capture.lines().size(), 1u);
        EXPECT_TRUE(capture.lines()[0].starts_with("[Pollinations] Tempfile upload failed: " + c.loggedFailure))
            << capture.lines()[0];
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

TEST_F(TempFileHostTest, UploadAcceptsAny2xxStatus) {
    answerUpload(201, R"({"success":true,"files":[{"id":"f"}]})");
    EXPECT_EQ(service->uploadImageForEdit(kPNG).publicURL, server.baseURL() + "/tempfile/f/download");
}

TEST_F(TempFileHostTest, UploadToAnUnreachableHostFails) {
    configure([](GatewaySettings& s) { s.endpoints.tempfileHostBaseURL = "http://127.0.0.1:1"; });
    EXPECT_EQ(failureOf([&] { service->uploadImageForEdit(kPNG); }),
              PollinationsError::configurationMissing(kUploadFailed));
    EXPECT_TRUE(logs.contains("[Pollinations] Tempfile upload failed: "));
}

TEST_F(TempFileHostTest, CancelledUploadStaysCancelled) {
    answerUpload(200, R"({"success":true,"files":[{"id":"f"}]})");
    std::stop_source source;
    source.request_stop();
    EXPECT_EQ(failureOf([&] { service->uploadImageForEdit(kPNG, source.get_token()); }),
              PollinationsError::cancelled());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(TempFileHostTest, CleanupDeletesOncePerCallWithoutMCPHeaders) {
    answerUpload(200, R"({"success":true,"files":[{"id":"f-1"}]})");
    server.on("DELETE", "/tempfile/api/file/f-1").reply(200, "application/json", R"({"success":true})");
    const TempfileUpload upload = service->uploadImageForEdit(kPNG);
    upload.cleanup();
    upload.cleanup();
    releaseGateway();

    const auto sent = deletes();
    ASSERT_EQ(sent.size(), 2u);
    for (const RecordedRequest& request : sent) {
        EXPECT_EQ(request.path, "/tempfile/api/file/f-1");
        EXPECT_EQ(request.header("User-Agent"), "Corvanta/1.0");
        EXPECT_FALSE(request.hasHeader("X-MCP-Servers"));
        EXPECT_TRUE(request.body.empty());
    }
    EXPECT_FALSE(logs.contains("Tempfile delete failed"));
    EXPECT_FALSE(logs.contains("f-1"));
}

TEST_F(TempFileHostTest, CleanupAfterTheGatewayIsGoneSendsNothing) {
    answerUpload(200, R"({"success":true,"files":[{"id":"f-1"}]})");
    const TempfileUpload upload = service->uploadImageForEdit(kPNG);
    releaseGateway();
    upload.cleanup();
    EXPECT_TRUE(deletes().empty());
}

struct DeleteCase {
    const char* name;
    int status;
    std::string body;
    std::optional<std::string> logged;  // the line's detail; nothing when no line is printed
};

TEST_F(TempFileHostTest, DeleteFailuresAreOnlyLogged) {
    const std::vector<DeleteCase> cases{
        {"deleted", 200, R"({"success":true,"message":"gone"})", std::nullopt},
        {"refused bare", 200, R"({"success":false})", "unknown"},
        {"refused with both", 200, R"({"success":false,"error":"locked","message":"later"})", "locked"},
        {"refused with message", 200, R"({"success":false,"message":"later"})", "later"},
        {"undecodable", 200, "<html>", "unknown"},
        {"no success member", 200, R"({"message":"x"})", "unknown"},
        {"status", 404, R"({"success":false})", "404"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const DeleteCase& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::string id = "f" + std::to_string(index);
        server.on("DELETE", "/tempfile/api/file/" + id).reply(c.status, "application/json", c.body);
        ScopedLogCapture capture;
        providers::deleteTempfile(*service->settings(), id, {});
        if (c.logged) {
            EXPECT_EQ(capture.lines(), std::vector<std::string>{"[Pollinations] Tempfile delete failed: " + *c.logged});
        } else {
            EXPECT_TRUE(capture.lines().empty());
        }
    }
}

TEST_F(TempFileHostTest, DeleteTransportFailureIsLogged) {
    configure([](GatewaySettings& s) { s.endpoints.tempfileHostBaseURL = "http://127.0.0.1:1"; });
    providers::deleteTempfile(*service->settings(), "f", {});
    EXPECT_TRUE(logs.contains("[Pollinations] Tempfile delete failed: "));
}

TEST_F(TempFileHostTest, DeleteOfADotSegmentStaysUnderTheDeleteRoute) {
    server.on("DELETE", "/tempfile/api/file/..").reply(200, "application/json", R"({"success":true})");
    providers::deleteTempfile(*service->settings(), "..", {});
    ASSERT_EQ(deletes().size(), 1u);
    EXPECT_EQ(deletes()[0].path, "/tempfile/api/file/..");  // the server decodes %2E%2E back to ".."
}

TEST(TempfileCleaner, DestructionAbortsDeletionsBeyondTheGrace) {
    FakeHttpServer server;
    server.on("DELETE", "/api/file/slow").reply(200, "application/json", R"({"success":true})").delay(
        std::chrono::seconds(30));
    auto settings = std::make_shared<GatewaySettings>();
    settings->endpoints.tempfileHostBaseURL = server.baseURL();
    ScopedLogCapture capture;
    {
        providers::TempfileCleaner cleaner(std::chrono::milliseconds(50));
        cleaner.schedule(settings, "slow");
        cleaner.schedule(settings, "never");
        ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    }
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(capture.contains("[Pollinations] Tempfile delete failed: Request cancelled"));
}

}  // namespace
}  // namespace corvanta::testing
