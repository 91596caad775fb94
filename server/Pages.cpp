/*
 * Builds complete HTML pages as strings from the values passed in; nothing here reads a request,
 * queries the database or keeps state between calls. A page function assembles its body, and
 * document() wraps it in the shared head, style and navigation. Titles are escaped inside
 * document(), but the body goes in as it is, so each page function must escape the outside text it
 * puts there. Forms also carry the csrf token through tokenField(), and those that can be shown
 * again after a rejected attempt start with message().
 */
#include "Pages.h"

#include <ctime>

namespace zelk::service {
namespace {

// Takes title as plain text and escapes it for both the title element and the heading. body is
// inserted as raw markup, so any outside text in it must already have gone through htmlEscape.
std::string document(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>" + htmlEscape(title) + " - zelk英语听说训练平台</title>"
           "<style>body{font-family:sans-serif;max-width:48em;margin:2em auto;padding:0 1em;color:#222}"
           "nav a{margin-right:1em}table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:.3em .6em}"
           ".msg{color:#b00}</style></head><body>"
           "<nav><a href=\"/\">首页</a><a href=\"/zelk_ForProduct/New_register.asp\">注册</a>"
           "<a href=\"/zelk_ForProduct/Current_UserCenter.asp\">我的帐户</a>"
           "<a href=\"/zelk_ForProduct/View_UserUpload.asp\">我上传的声音</a>"
           "<a href=\"/ClientQuest/Help.asp\">帮助</a></nav>\n<h1>" + htmlEscape(title) + "</h1>\n" + body +
           "\n</body></html>\n";
}

// Empty text gives no paragraph at all, so a form shown for the first time has no blank message
// line. Markup in text would appear literally, because it is escaped.
std::string message(const std::string& text) {
    return text.empty() ? std::string() : "<p class=\"msg\">" + htmlEscape(text) + "</p>";
}

// Formats seconds since 1970 in the server's local time zone, not the reader's: 0 gives
// "1970-01-01 00:00" on a server set to UTC. localtime_r fills our own tm, where localtime would
// share one buffer between threads.
std::string timeText(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

}  // namespace

// Works in a single pass, so the ampersands it adds are not escaped again: a<b&c becomes
// a&lt;b&amp;c. Calling it twice on the same text does spoil it, as &lt; turns into &amp;lt;. Both
// quote characters are covered, so the result also fits inside quoted attributes. The bytes of
// multi-byte UTF-8 characters match no case and pass through unchanged.
std::string htmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// A kind other than 2, 3 or 4 gets the general caption for a recording, so the result is never
// empty.
std::string uploadKindCaption(int kind) {
    switch (kind) {
        case 2: return "角色扮演";
        case 3: return "全文跟读";
        case 4: return "全文背诵";
    }
    return "录音";
}

std::string homePage() {
    return document("zelk英语听说训练平台",
                "<p>这是 zelk 客户端的服务：课程目录、课文下载、单词文件、噪声库，以及录音上传。</p>"
                "<ul><li><a href=\"/zelk_ForProduct/New_register.asp\">注册新用户</a></li>"
                "<li><a href=\"/zelk_ForProduct/Current_UserCenter.asp\">我的帐户</a></li>"
                "<li><a href=\"/zelk_ForProduct/View_UserUpload.asp\">看看上传的声音</a></li>"
                "<li><a href=\"/ClientQuest/Help.asp\">使用帮助</a></li></ul>");
}

std::string helpPage() {
    return document("使用帮助",
                "<h2>登录</h2><p>在客户端点击用户名区域，输入用户名和密码后登录。用户名和密码只能包含字母、数字、"
                "下划线和 @。还没有帐户？请先<a href=\"/zelk_ForProduct/New_register.asp\">注册</a>。</p>"
                "<h2>下载课程</h2><p>点击“课程目录”，打开分类，双击一本书即可看到课文列表；勾选课文后点击“下载”。</p>"
                "<h2>录音上传</h2><p>完成角色扮演、全文跟读或全文背诵的录音后，在上传面板中试听并上传。"
                "上传的声音可以在<a href=\"/zelk_ForProduct/View_UserUpload.asp\">我上传的声音</a>中收听。</p>"
                "<h2>噪声</h2><p>在工具面板中点击噪声，可以下载更多背景噪声，在噪声中练习听力。</p>");
}

// The field is sent only if it stands between the form tags, so callers add it right after the
// opening tag.
std::string tokenField(const std::string& csrf) {
    return "<input type=\"hidden\" name=\"csrf\" value=\"" + htmlEscape(csrf) + "\">";
}

// After a rejected attempt, name refills its field, while the password fields always start empty.
// The length and pattern attributes are applied by the browser alone; a request sent without this
// form is not bound by them.
std::string registerPage(const std::string& msg, const std::string& name, const std::string& csrf) {
    return document("注册新用户",
                message(msg) +
                    "<form method=\"post\" action=\"/zelk_ForProduct/New_register.asp\">" + tokenField(csrf) +
                    "<p><label>用户名：<input name=\"MemberName\" maxlength=\"25\" required pattern=\"[A-Za-z0-9_@]+\" "
                    "value=\"" + htmlEscape(name) + "\"></label></p>"
                    "<p><label>密码：<input type=\"password\" name=\"MemberPass\" minlength=\"6\" maxlength=\"64\" required "
                    "pattern=\"[A-Za-z0-9_@]+\"></label></p>"
                    "<p><label>确认密码：<input type=\"password\" name=\"MemberPass2\" minlength=\"6\" maxlength=\"64\" "
                    "required></label></p><p><button type=\"submit\">注册</button></p></form>"
                    "<p>用户名最多 25 个字符，密码 6 到 64 个字符，只能使用字母、数字、_ 和 @。</p>");
}

// Here name is part of the body, which document() does not escape, so it has to be escaped on the
// spot.
std::string registeredPage(const std::string& name) {
    return document("注册成功", "<p>用户 <b>" + htmlEscape(name) + "</b> 已注册。现在可以在客户端中登录了。</p>");
}

std::string signInPage(const std::string& msg, const std::string& next, const std::string& csrf) {
    return document("请先登录",
                message(msg) +
                    "<form method=\"post\" action=\"/zelk_ForProduct/Web_LogIn.asp\">" + tokenField(csrf) +
                    "<input type=\"hidden\" name=\"next\" value=\"" + htmlEscape(next) + "\">"
                    "<p><label>用户名：<input name=\"MemberName\" maxlength=\"25\" required></label></p>"
                    "<p><label>密码：<input type=\"password\" name=\"MemberPass\" maxlength=\"64\" required></label></p>"
                    "<p><button type=\"submit\">登录</button></p></form>");
}

std::string accountPage(const std::string& name, std::int64_t id, std::size_t recordings, const std::string& csrf,
                        const std::string& clientLink) {
    // Escaping turns each & in the link into &amp;, which the browser decodes again before
    // following it. The five minutes are only wording here and must be kept in step with the
    // token's real lifetime.
    std::string open = clientLink.empty()
                           ? std::string()
                           : "<p><a href=\"" + htmlEscape(clientLink) + "\">在客户端中打开</a>（在 5 分钟内点一次，"
                             "客户端即以此帐户登录）</p>";
    return document("我的帐户", "<table><tr><th>用户名</th><td>" + htmlEscape(name) + "</td></tr><tr><th>用户编号</th><td>" +
                                std::to_string(id) + "</td></tr><tr><th>上传的声音</th><td><a href=\"/zelk_ForProduct/"
                                "View_UserUpload.asp\">" + std::to_string(recordings) + " 个</a></td></tr></table>" + open +
                                "<p><a href=\"/zelk_ForProduct/Change_Password.asp\">修改密码</a></p>"
                                "<form method=\"post\" action=\"/zelk_ForProduct/Web_LogOut.asp\">" + tokenField(csrf) + "<p><button "
                                "type=\"submit\">退出</button></p></form>");
}

// Only the new password carries the pattern and minimum length; the old one is limited just by its
// maximum length.
std::string passwordPage(const std::string& msg, const std::string& csrf) {
    return document("修改密码",
                    message(msg) +
                        "<form method=\"post\" action=\"/zelk_ForProduct/Change_Password.asp\">" + tokenField(csrf) +
                        "<p><label>原密码：<input type=\"password\" name=\"OldPass\" maxlength=\"64\" required></label></p>"
                        "<p><label>新密码：<input type=\"password\" name=\"MemberPass\" minlength=\"6\" maxlength=\"64\" "
                        "required pattern=\"[A-Za-z0-9_@]+\"></label></p>"
                        "<p><label>确认新密码：<input type=\"password\" name=\"MemberPass2\" minlength=\"6\" "
                        "maxlength=\"64\" required></label></p><p><button type=\"submit\">修改密码</button></p></form>"
                        "<p>修改后，所有已登录的客户端和浏览器都需要用新密码重新登录。</p>");
}

std::string passwordChangedPage() {
    return document("密码已修改", "<p>密码已修改。其他已登录的客户端和浏览器需要用新密码重新登录。</p>"
                                  "<p><a href=\"/zelk_ForProduct/Current_UserCenter.asp\">返回我的帐户</a></p>");
}

// rows holds just the recordings of this page, already cut by the caller, and page counts from 1.
std::string uploadsPage(const std::string& name, const std::vector<RecordingRow>& rows, std::int64_t page,
                        std::int64_t pages, const std::function<std::string(std::int32_t)>& titleOf) {
    std::string body = "<p>" + htmlEscape(name) + " 上传的声音：</p>";
    // Only an empty first page says that nothing was uploaded. An empty later page goes on to the
    // bare table and the pager, so the reader can still get back.
    if (rows.empty() && page <= 1) return document("我上传的声音", body + "<p>还没有上传过声音。</p>");
    body += "<table><tr><th>课文</th><th>类型</th><th>上传时间</th><th>收听</th></tr>";
    for (const RecordingRow& r : rows) {
        // Calling an empty std::function would throw, so without titleOf every row falls back to
        // its lesson number, for example "课文 12".
        std::string title = titleOf ? titleOf(r.lessonId) : std::string();
        if (title.empty()) title = "课文 " + std::to_string(r.lessonId);
        // preload="none" keeps the browser from fetching audio for every row before the reader
        // presses play.
        body += "<tr><td>" + htmlEscape(title) + "</td><td>" + htmlEscape(uploadKindCaption(r.kind)) +
                "</td><td>" + timeText(r.created) + "</td><td><audio controls preload=\"none\" "
                "src=\"/zelk_ForProduct/User_Audio.asp?RecID=" + std::to_string(r.id) + "\"></audio></td></tr>";
    }
    body += "</table>";
    if (pages > 1) {
        // Inserts text without escaping, which suits the fixed captions passed below.
        auto link = [](std::int64_t p, const char* text) {
            return "<a href=\"/zelk_ForProduct/View_UserUpload.asp?page=" + std::to_string(p) + "\">" + text + "</a> ";
        };
        body += "<p class=\"pages\">";
        // Of 3 pages, page 1 gets only the next link, page 2 both, and page 3 only the previous
        // one.
        if (page > 1) body += link(page - 1, "上一页");
        body += "第 " + std::to_string(page) + " / " + std::to_string(pages) + " 页 ";
        if (page < pages) body += link(page + 1, "下一页");
        body += "</p>";
    }
    return document("我上传的声音", body);
}

std::string newerClientPage(std::int32_t listId, bool otherEdition) {
    // Starting from a std::string makes the + signs join strings, since two character pointers
    // cannot be added. The parentheses around the choice are needed because + binds tighter than
    // ?:.
    return document("下载客户端", std::string("<p>") +
                                  (otherEdition ? "这本书需要另一个版本的客户端。" : "这本书需要更新版本的客户端。") +
                                  "请向您的老师或服务管理员索取新的客户端安装包。</p><p>书号：" +
                                  std::to_string(listId) + "</p>");
}

std::string webBookPage(const std::string& bookNameUtf8, bool signedIn) {
    // The book name is passed unescaped because document() escapes titles; doing it here too would
    // show "A & B" as "A &amp; B".
    return document(bookNameUtf8.empty() ? "网络课程" : bookNameUtf8,
                signedIn ? "<p>这是一本网络课程，请在浏览器中学习。</p>" : "<p>请先在客户端登录后再打开本课程。</p>");
}

std::string wordExercisePage() { return document("单词练习", "<p>单词练习请在客户端的单词训练屏中进行。</p>"); }

// Supplies only the page text; the HTTP status has to be set by whoever sends it.
std::string notFoundPage() { return document("没有找到", "<p>您要的页面不存在。</p>"); }

}  // namespace zelk::service
