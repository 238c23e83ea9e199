#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>

#include <fstream>

#include "Foundation/Completion.h"
#include "Foundation/Identifiers.h"
#include "Foundation/ManualMainLoop.h"
#include "Learning/PersonaCreation.h"
#include "Learning/RoleSourceText.h"
#include "Localization/UIText.h"
#include "Storage/AppSettings.h"
#include "Storage/StorageManager.h"
#include "support/FakeHttpServer.h"
#include "support/TempDir.h"
#include "support/WidgetTestSupport.h"

namespace corvanta::testing {
namespace {

using namespace std::chrono_literals;
using Kind = CloneServiceError::Kind;

// A persona service the test answers by hand: each request waits until finish() or fail().
class ScriptedBuilder : public PersonaProfileBuilder {
public:
    struct Call {
        std::string source;
        bool isText;
    };
    Task<CloneProfile> buildProfile(std::string source, bool isText) override {
        calls.push_back({source, isText});
        pending = Completion<CloneProfile>::create();
        const auto waiting = pending;
        co_return co_await waiting->wait();
    }
    void finish(CloneProfile profile) { pending->succeed(std::move(profile)); }
    void fail(std::exception_ptr error) { pending->fail(std::move(error)); }

    std::vector<Call> calls;
    std::shared_ptr<Completion<CloneProfile>> pending;
};

std::filesystem::path write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class PersonaTest : public ::testing::Test {
protected:
    std::shared_ptr<CreateRoleModel> makeModel(bool isEnglish = true) {
        return CreateRoleModel::create({.loop = loop, .storage = storage, .builder = builder, .isEnglish = isEnglish,
                                        .clock = [this] { return now; }});
    }
    const AppSettings& settings() const { return storage->settings(); }

    TempDir dir;
    ManualMainLoop loop;
    std::shared_ptr<StorageManager> storage = std::make_shared<StorageManager>(
        StorageManager::Dependencies{StoragePaths::underBases(dir.path() / "config", dir.path() / "data"), loop, nullptr, {}});
    std::shared_ptr<ScriptedBuilder> builder = std::make_shared<ScriptedBuilder>();
    TimePoint now = TimePoint(std::chrono::seconds(1'800'000'000));
};

// ---- Reading persona sources ----

TEST_F(PersonaTest, PlainTextFilesDecodeByTheFirstEncodingThatFits) {
    const std::string text = "Grüße, 你好";
    auto utf16 = [&](bool little, bool bom) {
        const std::u16string units = u"Grüße, 你好";
        std::string bytes = bom ? (little ? std::string("\xFF\xFE") : std::string("\xFE\xFF")) : std::string();
        for (char16_t unit : units) {
            const char lo = static_cast<char>(unit & 0xFF);
            const char hi = static_cast<char>(unit >> 8);
            bytes += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"utf8.txt", text, text},
        {"bom8.md", "\xEF\xBB\xBF" + text, text},
        {"le.txt", utf16(true, true), text},
        {"be.csv", utf16(false, true), text},
        {"le-nobom.json", utf16(true, false), text},
        // Odd length: no UTF-16 reading; only Latin-1 takes it.
        {"latin1.txt", "caf\xE9!", "café!"},
        // A lone high surrogate in either byte order, so Latin-1 again.
        {"surrogate.text", "\xD8\xD8", "ØØ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readRoleSourceText(write(dir.path() / c.name, c.bytes)), c.expected) << c.name;
    }
}

TEST_F(PersonaTest, DocumentsAreReadAsTheirText) {
    ensureWidgetApplication();
    const std::filesystem::path pdf = dir.path() / "two.pdf";
    {
        QPdfWriter writer(QString::fromStdString(pdf.string()));
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        painter.drawText(QPointF(200, 400), QStringLiteral("First page"));
        writer.newPage();
        painter.drawText(QPointF(200, 400), QStringLiteral("Second page"));
    }
    const std::string pdfText = readRoleSourceText(pdf);
    const auto first = pdfText.find("First page");
    const auto second = pdfText.find("Second page");
    ASSERT_NE(first, std::string::npos) << pdfText;
    ASSERT_NE(second, std::string::npos) << pdfText;
    EXPECT_LT(first, second);
    EXPECT_EQ(pdfText.back(), '\n');
    EXPECT_NE(pdfText.find('\n', first), std::string::npos);

    const std::string rtf = R"({\rtf1\ansi{\fonttbl\f0 Helvetica;}\f0 Hello \b world\b0\par Caf\'e9})";
    EXPECT_EQ(readRoleSourceText(write(dir.path() / "a.RTF", rtf)), "Hello world\nCafé");
    EXPECT_EQ(readRoleSourceText(write(dir.path() / "a.htm", "<html><head><title>x</title></head><body><p>Hi "
                                                              "<b>there</b></p><script>no()</script></body></html>")),
              "Hi there");

    const std::filesystem::path bundle = dir.path() / "notes.rtfd";
    std::filesystem::create_directories(bundle);
    try {
        readRoleSourceText(bundle);
        ADD_FAILURE() << "a bundle without TXT.rtf";
    } catch (const CloneServiceError& error) {
        EXPECT_EQ(error.kind(), Kind::unsupportedFile);
    }
    write(bundle / "TXT.rtf", rtf);
    EXPECT_EQ(readRoleSourceText(bundle), "Hello world\nCafé");

    try {
        readRoleSourceText(write(dir.path() / "broken.pdf", "not a pdf"));
        ADD_FAILURE() << "a PDF that does not open";
    } catch (const CloneServiceError& error) {
        EXPECT_EQ(error.kind(), Kind::unsupportedFile);
    }
}

TEST_F(PersonaTest, AFileAboveTheCapIsRefusedUnread) {
    const std::filesystem::path big = dir.path() / "big.txt";
    std::ofstream(big).close();
    std::filesystem::resize_file(big, kMaxRoleSourceFileBytes + 1);
    try {
        readRoleSourceText(big);
        ADD_FAILURE() << "over the cap";
    } catch (const CloneServiceError& error) {
        EXPECT_EQ(error.kind(), Kind::unsupportedFile);
    }
    std::filesystem::resize_file(big, kMaxRoleSourceFileBytes);
    EXPECT_EQ(readRoleSourceText(big).size(), kMaxRoleSourceFileBytes);
}

// ---- Names and messages ----

TEST(PersonaNames, LinksFilesAndFallbacks) {
    struct LinkCase {
        std::string link;
        std::string name;
    };
    for (const LinkCase& c : {LinkCase{"https://Example.COM/@user", "Example.COM"},
                              LinkCase{"https://blog.example.org", "blog.example.org"},
                              LinkCase{"profiles/jane%20doe/", "jane doe"}, LinkCase{"?q=1", "Cloned Role"},
                              LinkCase{"#top", "Cloned Role"}, LinkCase{"not a url", "Cloned Role"}}) {
        EXPECT_EQ(roleNameFromLink(c.link, true), c.name) << c.link;
    }
    EXPECT_EQ(roleNameFromLink("?q=1", false), "克隆角色");

    struct FileCase {
        std::filesystem::path file;
        std::string name;
    };
    for (const FileCase& c : {FileCase{"/tmp/My Style.md", "My Style"}, FileCase{"/tmp/ note .txt", " note "},
                              FileCase{"/tmp/  .txt", "File Role"}, FileCase{"/tmp/a.b.pdf", "a.b"}}) {
        EXPECT_EQ(roleNameFromFile(c.file, true), c.name) << c.file;
    }
    EXPECT_EQ(roleNameFromFile("/tmp/ .txt", false), "文件角色");
}

TEST(PersonaNames, CreationErrorsMapToTheirTexts) {
    struct Case {
        std::exception_ptr error;
        std::string text;
    };
    const Case cases[] = {
        {std::make_exception_ptr(CloneServiceError::contentTooShort(50)),
         uitext::contentMustBeAtLeast100Characters()},
        {std::make_exception_ptr(CloneServiceError::serverError("quota exceeded")), "quota exceeded"},
        {std::make_exception_ptr(CloneServiceError::serverError("")), uitext::invalidResponseFromServer()},
        {std::make_exception_ptr(CloneServiceError::invalidBaseURL()), uitext::setAValidAPIBaseURL()},
        {std::make_exception_ptr(CloneServiceError::unsupportedFile()), uitext::unsupportedOrUnreadableFile()},
        {std::make_exception_ptr(CloneServiceError::invalidResponse()), uitext::invalidResponseFromServer()},
        {std::make_exception_ptr(CloneServiceError::missingLanguageStyle()), uitext::personaProfileNotReturned()},
        {std::make_exception_ptr(CloneServiceError::missingSystemPrompt()), uitext::personaProfileNotReturned()},
        {std::make_exception_ptr(CloneServiceError::scrapeTimeout()), uitext::scrapeTimedOut()},
        {std::make_exception_ptr(std::runtime_error("disk on fire")), "disk on fire"},
    };
    for (const Case& c : cases) EXPECT_EQ(roleCreationErrorMessage(c.error), c.text);
}

// ---- The create model ----

TEST_F(PersonaTest, ALinkCreationStoresAndActivatesTheRole) {
    auto model = makeModel();
    model->setLinkInput("   ");
    model->createRoleFromLink();
    EXPECT_EQ(model->state().errorMessage, uitext::enterAValidLink());
    loop.runUntilIdle();
    EXPECT_TRUE(builder->calls.empty());

    model->setLinkInput("  https://example.com/@jane \n");
    model->createRoleFromLink();
    EXPECT_TRUE(model->state().isCloning);
    EXPECT_EQ(model->state().errorMessage, std::nullopt);
    loop.runUntilIdle();
    model->createRoleFromLink();  // busy: nothing new
    loop.runUntilIdle();
    ASSERT_EQ(builder->calls.size(), 1u);
    EXPECT_EQ(builder->calls[0].source, "https://example.com/@jane");
    EXPECT_FALSE(builder->calls[0].isText);
    builder->finish({"Be Jane.", "terse"});
    loop.runUntilIdle();
    EXPECT_TRUE(model->state().dismissed);
    EXPECT_EQ(model->state().statusMessage, "Role created.");
    EXPECT_EQ(model->state().linkInput, "");
    ASSERT_EQ(settings().cloneRoles.size(), 1u);
    const CloneRole& role = settings().cloneRoles[0];
    EXPECT_EQ(role.name, "example.com");
    EXPECT_EQ(role.systemPrompt, "Be Jane.");
    EXPECT_EQ(role.languageStyle, "terse");
    EXPECT_EQ(role.updatedAt, now);
    EXPECT_EQ(settings().activeCloneRoleId, role.id);
    EXPECT_EQ(settings().cloneSystemPrompt, "Be Jane.");
}

TEST_F(PersonaTest, ALinkFailureShowsTheMappedTextAndKeepsTheLink) {
    auto model = makeModel();
    model->setLinkInput("https://example.com");
    model->createRoleFromLink();
    loop.runUntilIdle();
    builder->fail(std::make_exception_ptr(CloneServiceError::scrapeTimeout()));
    loop.runUntilIdle();
    EXPECT_EQ(model->state().errorMessage, uitext::scrapeTimedOut());
    EXPECT_FALSE(model->state().isCloning);
    EXPECT_EQ(model->state().linkInput, "https://example.com");
    EXPECT_TRUE(settings().cloneRoles.empty());
    EXPECT_FALSE(model->state().dismissed);
}

TEST_F(PersonaTest, AFileNeedsAHundredCharactersAfterTrimming) {
    for (const std::size_t length : {99u, 100u}) {
        builder->calls.clear();
        auto model = makeModel();
        // Multi-byte characters count once each.
        std::string body;
        for (std::size_t i = 0; i < length; ++i) body += (i % 2 == 0) ? "é" : "x";
        const auto file = write(dir.path() / ("source" + std::to_string(length) + ".txt"), "  \n" + body + "\n\t ");
        model->handleRoleFileImport(std::vector<std::filesystem::path>{file});
        ASSERT_TRUE(loop.runUntil([&] { return !builder->calls.empty() || model->state().errorMessage; }, 10s));
        if (length == 99) {
            EXPECT_EQ(model->state().errorMessage, uitext::contentMustBeAtLeast100Characters());
            EXPECT_TRUE(builder->calls.empty());
            continue;
        }
        ASSERT_EQ(builder->calls.size(), 1u);
        EXPECT_EQ(builder->calls[0].source, body);
        EXPECT_TRUE(builder->calls[0].isText);
        builder->finish({"prompt", ""});
        loop.runUntilIdle();
        EXPECT_EQ(model->state().statusMessage, "Role created from file.");
        EXPECT_EQ(settings().cloneRoles.back().name, "source100");
    }
    auto model = makeModel();
    model->handleRoleFileImport(std::string("The picker failed."));
    EXPECT_EQ(model->state().errorMessage, "The picker failed.");
}

TEST_F(PersonaTest, CustomRolesAreNamedAndDatedByTheirTexts) {
    struct Case {
        std::string name;
        std::string persona;
        std::string style;
        std::string storedName;
        bool dated;
    };
    const Case cases[] = {{"", "", "", "Custom Role", false},
                          {"  Ann ", "", "   ", "Ann", false},
                          {"Bo", " ", "casual", "Bo", true}};
    for (const Case& c : cases) {
        auto model = makeModel();
        model->setMode(CreateRoleMode::custom);
        model->setCustomRoleName(c.name);
        model->setCustomPersona(c.persona);
        model->setCustomStyle(c.style);
        model->addCustomRole();
        EXPECT_TRUE(model->state().dismissed);
        EXPECT_EQ(model->state().statusMessage, "Role added.");
        const CloneRole& role = settings().cloneRoles.back();
        EXPECT_EQ(role.name, c.storedName);
        EXPECT_EQ(role.systemPrompt, c.persona);
        EXPECT_EQ(role.languageStyle, c.style);
        EXPECT_EQ(role.updatedAt.has_value(), c.dated) << c.name;
        EXPECT_EQ(settings().activeCloneRoleId, role.id);
    }
    auto chinese = makeModel(false);
    chinese->addCustomRole();
    EXPECT_EQ(settings().cloneRoles.back().name, "自定义角色");
}

TEST_F(PersonaTest, ACreationOutlivesItsModelsLastOwner) {
    {
        auto model = makeModel();
        model->setLinkInput("https://example.com/a");
        model->createRoleFromLink();
    }
    loop.runUntilIdle();
    ASSERT_EQ(builder->calls.size(), 1u);
    builder->finish({"prompt", "style"});
    loop.runUntilIdle();
    ASSERT_EQ(settings().cloneRoles.size(), 1u);
    EXPECT_EQ(settings().activeCloneRoleId, settings().cloneRoles[0].id);
}

// ---- The role manager ----

TEST_F(PersonaTest, TheManagerEnsuresThePrimaryRoleOnlyForAnOlderPersona) {
    RoleManagerModel blank(storage, [this] { return now; });
    blank.appear();
    EXPECT_TRUE(settings().cloneRoles.empty());

    storage->updateSettings([](AppSettings& s) { s.cloneSystemPrompt = "Older persona"; });
    RoleManagerModel manager(storage, [this] { return now; });
    manager.appear();
    ASSERT_EQ(settings().cloneRoles.size(), 1u);
    EXPECT_EQ(settings().activeCloneRoleId, settings().cloneRoles[0].id);
}

TEST_F(PersonaTest, ActivateDeleteAndEditFollowTheStore) {
    for (const char* name : {"A", "B", "C"}) {
        storage->upsertCloneRole(CloneRole{makeUuid(), name, std::string("p") + name, "", std::nullopt}, false);
    }
    const std::vector<CloneRole> roles = settings().cloneRoles;
    RoleManagerModel manager(storage, [this] { return now; });
    manager.activate(roles[1].id);
    EXPECT_EQ(settings().activeCloneRoleId, roles[1].id);
    manager.deleteRole(roles[1].id);
    EXPECT_EQ(settings().activeCloneRoleId, roles[0].id);

    struct Case {
        std::string name;
        std::string persona;
        std::string style;
        std::string storedName;
        bool dated;
    };
    for (const Case& c : {Case{"  New ", "", "", "New", false}, Case{"   ", "", " \n", "", false},
                          Case{"X", "persona", "", "X", true}}) {
        manager.beginEditing(settings().cloneRoles[0]);
        EXPECT_EQ(manager.state().draftPersona, settings().cloneRoles[0].systemPrompt);
        manager.setDrafts(c.name, c.persona, c.style);
        manager.saveEditing();
        EXPECT_EQ(manager.state().editingRole, std::nullopt);
        const CloneRole& saved = settings().cloneRoles[0];
        EXPECT_EQ(saved.id, roles[0].id);
        EXPECT_EQ(saved.name, c.storedName);
        EXPECT_EQ(saved.systemPrompt, c.persona);
        EXPECT_EQ(saved.languageStyle, c.style);
        EXPECT_EQ(saved.updatedAt.has_value(), c.dated);
    }
    // Cancel writes nothing.
    const CloneRole before = settings().cloneRoles[0];
    manager.beginEditing(before);
    manager.setDrafts("changed", "changed", "changed");
    manager.cancelEditing();
    EXPECT_EQ(settings().cloneRoles[0], before);
    // Deleting the last roles leaves none active.
    manager.deleteRole(settings().cloneRoles[1].id);
    manager.deleteRole(settings().cloneRoles[0].id);
    EXPECT_TRUE(settings().cloneRoles.empty());
    EXPECT_EQ(settings().activeCloneRoleId, std::nullopt);
}

// The running application's builder: the persona service's failures reach the sheet's error line.
TEST_F(PersonaTest, ThePersonaServiceBehindTheSheet) {
    FakeHttpServer server;
    server.on("POST", "/v0/scrape").reply(502, "text/plain", "upstream down");
    CloneService::Options options;
    options.builtInEndpoint = server.baseURL();
    auto service = std::make_shared<CloneService>(nullptr, server.baseURL(), options);
    auto model = CreateRoleModel::create({.loop = loop,
                                          .storage = storage,
                                          .builder = std::make_shared<CloneServiceProfileBuilder>(service),
                                          .isEnglish = true});
    model->setLinkInput("https://example.com/page");
    model->createRoleFromLink();
    ASSERT_TRUE(loop.runUntil([&] { return !model->state().isCloning; }, 20s));
    EXPECT_EQ(model->state().errorMessage, "upstream down");
    EXPECT_TRUE(settings().cloneRoles.empty());
    ASSERT_FALSE(server.requests().empty());
    EXPECT_NE(server.requests().front().body.find("https://example.com/page"), std::string::npos);
}

}  // namespace
}  // namespace corvanta::testing
