// The upload scripts: the multipart body as the client writes it, the member
// check before anything is stored, the size limit, and the uploads page.
#include "Pages.h"
#include "ServiceFixture.h"

namespace zelk::service::test {
namespace {

// Posts hand-built multipart bodies to the upload scripts over HTTP, then checks the reply
// together with what was kept: the recording rows in the database and the files under
// root/db/uploads. Every test starts from a running service with two members, li and wang, so one
// can try to use the other's ID, name or recordings. The same type string normally travels twice,
// in the ContentType query and in the file part's header, and the refusal test varies one or both.
// The last two tests read the uploads page back with a member cookie.
const std::string kBoundary = "---------------------------7d52de522089a";

// The client's body: max_file_size part, then the file part.
std::string clientBody(const std::string& field, const std::string& fileName, const std::string& contentType,
                       const std::string& data) {
    // The delimiter inside a body is two hyphens plus the boundary named in the request header.
    // The boundary already begins with hyphens, so these two come on top of them.
    std::string delimiter = "--" + kBoundary;
    // The blank line ends a part's headers, and the line break after the data belongs to the next
    // delimiter. The part's content is therefore exactly the bytes of data, which the
    // byte-for-byte comparisons rely on.
    return delimiter + "\r\nContent-Disposition: form-data; name=\"max_file_size\"\r\n\r\n20000000\r\n" + delimiter +
           "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" + fileName +
           "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + data + "\r\n" + delimiter + "--\r\n";
}

class Upload : public ServiceFixture {
protected:
    // The base SetUp calls this before it creates the service, so the limit holds from the start.
    // The 50000-byte recordings fit, and the 200001-byte case is one byte over.
    void configure(ServiceOptions& o) override { o.maxUploadBytes = 200000; }

    void SetUp() override {
        // Must come first: it starts the service in whose accounts addMember registers the
        // members.
        ServiceFixture::SetUp();
        li = addMember("li", "secret_1");
        wang = addMember("wang", "secret_2");
    }

    // Six fields joined by dots, the fourth empty, hence the two dots in a row. For a member li
    // with ID 1 and code C, lesson 1201 and kind 4 give li.1.C..1201.4.
    std::string contentType(const Member& m, int lesson, int kind) const {
        return m.name + "." + std::to_string(m.id) + "." + m.code + ".." + std::to_string(lesson) + "." +
               std::to_string(kind);
    }

    // The query's type is passed apart from the body, so a test can make it disagree with the
    // part's type.
    httplib::Result post(const std::string& script, const std::string& queryType, const std::string& body) {
        return client().Post(script + "?ContentType=" + queryType, body,
                             "multipart/form-data; boundary=" + kBoundary);
    }

    // Walks subfolders too, because files lie in one folder per member ID. With the error code, a
    // missing uploads folder gives the end iterator and a count of 0 instead of an exception.
    std::size_t storedFiles() const {
        std::size_t n = 0;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(root / "db" / "uploads", ec);
             it != fs::recursive_directory_iterator(); ++it)
            n += it->is_regular_file() ? 1 : 0;
        return n;
    }

    Member li, wang;
};

TEST_F(Upload, BothScriptsAcceptTheirFieldAndReplyOk) {
    struct Case {
        const char* script;
        const char* field;
    } cases[] = {{"/zelk_ForProduct/zelk_Check_Upload.asp", "file_Targ"},
                 {"/zelk_Check_Upload.php", "userfile"},
                 {"/zelk_ForProduct/zelk_Upload.asp", "file_Targ"}};
    // Rises by one each round (1201, 1202, 1203) and also seeds the data, so rows.front() has to
    // be the upload just made, not an earlier one.
    int lesson = 1201;
    for (const Case& c : cases) {
        std::string ct = contentType(li, lesson, 4);
        std::string mp3 = fakeMp3(50000, static_cast<unsigned>(lesson));
        auto res = post(c.script, ct, clientBody(c.field, "li." + std::to_string(lesson) + "_4.mp3", ct, mp3));
        ASSERT_TRUE(res) << c.script;
        EXPECT_EQ(res->status, 200) << c.script;
        EXPECT_EQ(res->body, "OK") << c.script;
        auto rows = service->database().recordingsOf(li.id);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().lessonId, lesson);
        EXPECT_EQ(rows.front().kind, 4);
        auto stored = readFile(root / "db" / "uploads" / std::to_string(li.id) / rows.front().file);
        ASSERT_TRUE(stored);
        // Compared inside EXPECT_TRUE so that a mismatch does not print 50000 binary bytes.
        EXPECT_TRUE(std::string(stored->begin(), stored->end()) == mp3);
        ++lesson;
    }
}

TEST_F(Upload, RefusedUploadsStoreNothing) {
    const std::string asp = "/zelk_ForProduct/zelk_Check_Upload.asp";
    std::string good = contentType(li, 1201, 4);
    std::string mp3 = fakeMp3(1000, 9);
    std::string wrongCode = li.code;
    // Changes one character to z, or to y if it was z already, so the code keeps its length but
    // surely differs. The code must have at least four characters.
    wrongCode[3] = wrongCode[3] == 'z' ? 'y' : 'z';
    struct Case {
        const char* what;
        std::string script, queryType, partType, field, data;
    } cases[] = {
        {"wrong code", asp, "li." + std::to_string(li.id) + "." + wrongCode + "..1201.4", "", "file_Targ", mp3},
        {"another member's ID", asp, "li." + std::to_string(wang.id) + "." + li.code + "..1201.4", "", "file_Targ", mp3},
        {"another member's name", asp, "wang." + std::to_string(li.id) + "." + li.code + "..1201.4", "", "file_Targ",
         mp3},
        {"part type differs", asp, good, contentType(li, 1202, 4), "file_Targ", mp3},
        {"field of the other script", asp, good, good, "userfile", mp3},
        {"php with the asp field", "/zelk_Check_Upload.php", good, good, "file_Targ", mp3},
        {"kind 5", asp, "li." + std::to_string(li.id) + "." + li.code + "..1201.5", "", "file_Targ", mp3},
        {"field 4 not empty", asp, "li." + std::to_string(li.id) + "." + li.code + ".x.1201.4", "", "file_Targ", mp3},
        {"path in the name", asp, "..%2f.." + std::to_string(li.id) + "." + li.code + "..1201.4", "", "file_Targ", mp3},
        {"no type", asp, "", "", "file_Targ", mp3},
        {"empty file", asp, good, good, "file_Targ", ""},
        {"not MP3", asp, good, good, "file_Targ", "RIFF....WAVEfmt "},
        {"above the size limit", asp, good, good, "file_Targ", fakeMp3(200001, 1)},
    };
    for (Case& c : cases) {
        // An empty partType means the same type in both places, so a case fails for its own fault
        // and not for a mismatch. Only "part type differs" disagrees, with lesson 1201 in the
        // query and 1202 in the part.
        if (c.partType.empty()) c.partType = c.queryType;
        auto res = post(c.script, c.queryType, clientBody(c.field, "li.1201_4.mp3", c.partType, c.data));
        ASSERT_TRUE(res) << c.what;
        EXPECT_NE(res->body, "OK") << c.what;
    }
    // Checked once after all cases, for both members, since some cases mix li's and wang's
    // details.
    EXPECT_EQ(storedFiles(), 0u);
    EXPECT_TRUE(service->database().recordingsOf(li.id).empty());
    EXPECT_TRUE(service->database().recordingsOf(wang.id).empty());

    // A body far beyond every limit is cut off by the server, not read.
    auto huge = post(asp, good, clientBody("file_Targ", "x.mp3", good, fakeMp3(3u << 20, 2)));
    // The connection may close while the body is still being sent, leaving no reply, so a missing
    // result is accepted here; the file count below still has to be zero.
    if (huge) {
        EXPECT_NE(huge->body, "OK");
    }
    EXPECT_EQ(storedFiles(), 0u);
}

TEST_F(Upload, UploadsPageShowsPlayersForTheMembersOwnRecordings) {
    std::string ct = contentType(li, 1201, 3);
    std::string mp3 = fakeMp3(3000, 5);
    auto up = post("/zelk_Check_Upload.php", ct, clientBody("userfile", "li.1201_3.mp3", ct, mp3));
    ASSERT_TRUE(up);
    ASSERT_EQ(up->body, "OK");
    std::string liCookie = "zelk_member=" + std::to_string(li.id) + "-" + li.code;
    std::string wangCookie = "zelk_member=" + std::to_string(wang.id) + "-" + wang.code;

    auto page = client().Get("/zelk_ForProduct/View_UserUpload.asp?MainProductID=7&ProductID=1", {{"Cookie", liCookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    auto rows = service->database().recordingsOf(li.id);
    ASSERT_EQ(rows.size(), 1u);
    // The same address is looked for in the page and then fetched, so the player's link is shown
    // to work.
    std::string src = "/zelk_ForProduct/User_Audio.asp?RecID=" + std::to_string(rows[0].id);
    EXPECT_NE(page->body.find("<audio controls preload=\"none\" src=\"" + src + "\">"), std::string::npos);
    EXPECT_NE(page->body.find("全文跟读"), std::string::npos);

    auto audio = client().Get(src, {{"Cookie", liCookie}});
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->status, 200);
    EXPECT_EQ(audio->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_TRUE(audio->body == mp3);

    // Another member and a visitor without a cookie both get 404 for the recording, while the page
    // itself answers a missing cookie with 403.
    auto other = client().Get(src, {{"Cookie", wangCookie}});
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    auto anonymous = client().Get(src);
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->status, 404);
    auto wangPage = client().Get("/zelk_ForProduct/View_UserUpload.asp", {{"Cookie", wangCookie}});
    ASSERT_TRUE(wangPage);
    EXPECT_EQ(wangPage->body.find(src), std::string::npos);
    auto noCookie = client().Get("/zelk_ForProduct/View_UserUpload.asp?MainProductID=7&ProductID=1");
    ASSERT_TRUE(noCookie);
    EXPECT_EQ(noCookie->status, 403);
    EXPECT_NE(noCookie->body.find("MemberPass"), std::string::npos);  // the sign-in form
}

TEST_F(Upload, UploadsPageNamesLessonsByTitleAndComesInPages) {
    // Lesson 1201 is in a book list of the catalogue; 9999 is in none.
    for (int i = 0; i < 2 * static_cast<int>(kRecordingsPerPage) + 5; ++i) {
        // Rows go straight into the database and no audio is written, as this test never fetches a
        // recording. With 2 * kRecordingsPerPage + 5 rows there are two full pages and a third of
        // five.
        RecordingRow row;
        row.memberId = li.id;
        row.lessonId = i == 0 ? 9999 : 1201;
        row.kind = 3;
        // Later rows get later times, so row 0 with lesson 9999 is the oldest and must appear on
        // the last page.
        row.created = now + i;
        auto id = service->database().addRecording(row);
        ASSERT_TRUE(id);
        // A second step because the file name contains the ID that addRecording returns.
        ASSERT_TRUE(service->database().setRecordingFile(*id, std::to_string(*id) + ".mp3", 10));
    }
    std::string cookie = "zelk_member=" + std::to_string(li.id) + "-" + li.code;
    auto count = [](const std::string& body) {
        std::size_t n = 0;
        for (auto at = body.find("<audio"); at != std::string::npos; at = body.find("<audio", at + 1)) ++n;
        return n;
    };
    auto first = client().Get("/zelk_ForProduct/View_UserUpload.asp", {{"Cookie", cookie}});
    ASSERT_TRUE(first);
    EXPECT_EQ(count(first->body), static_cast<std::size_t>(kRecordingsPerPage));
    EXPECT_NE(first->body.find("<td>第一课 问候</td><td>全文跟读</td>"), std::string::npos);
    EXPECT_NE(first->body.find("第 1 / 3 页"), std::string::npos);
    EXPECT_NE(first->body.find("View_UserUpload.asp?page=2"), std::string::npos);
    auto last = client().Get("/zelk_ForProduct/View_UserUpload.asp?page=3", {{"Cookie", cookie}});
    ASSERT_TRUE(last);
    EXPECT_EQ(count(last->body), 5u);
    EXPECT_NE(last->body.find("<td>课文 9999</td>"), std::string::npos);  // the oldest, by its number
    auto beyond = client().Get("/zelk_ForProduct/View_UserUpload.asp?page=99", {{"Cookie", cookie}});
    ASSERT_TRUE(beyond);
    EXPECT_EQ(count(beyond->body), 5u);  // the last page
}

}  // namespace
}  // namespace zelk::service::test
