/*
 * Supplies Chinese wording for the texts Qt puts on its own dialogs, from a table compiled into
 * the program. installDialogTexts() hands the application a translator; Qt then asks it for each
 * text it translates, and the translator looks the pair of context and source up through
 * dialogText(). A pair missing from the table yields a null string, which leaves the text to other
 * translators or to Qt's original.
 */
#include "app/DialogTexts.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cstring>

namespace zelk {

namespace {

// One table row. The strings are literals in UTF-8, and context and source must match Qt's own
// spelling byte for byte, "&" and dots included.
struct Text {
    const char* context;
    const char* source;
    const char* chinese;
};

// Qt 6 names the standard buttons in QPlatformTheme; the file dialog and its
// model have their own contexts.
constexpr Text kTexts[] = {
    {"QPlatformTheme", "OK", "确定"},
    {"QPlatformTheme", "Cancel", "取消"},
    {"QPlatformTheme", "&Yes", "是(&Y)"},
    {"QPlatformTheme", "&No", "否(&N)"},
    {"QPlatformTheme", "Yes to &All", "全部是(&A)"},
    {"QPlatformTheme", "N&o to All", "全部否(&O)"},
    {"QPlatformTheme", "Save All", "全部保存"},
    {"QPlatformTheme", "Close", "关闭"},
    {"QPlatformTheme", "Open", "打开"},
    {"QPlatformTheme", "Save", "保存"},
    {"QPlatformTheme", "Apply", "应用"},
    {"QPlatformTheme", "Reset", "重置"},
    {"QPlatformTheme", "Help", "帮助"},
    {"QPlatformTheme", "Abort", "中止"},
    {"QPlatformTheme", "Retry", "重试"},
    {"QPlatformTheme", "Ignore", "忽略"},
    {"QPlatformTheme", "Discard", "放弃"},
    {"QPlatformTheme", "Don't Save", "不保存"},
    {"QPlatformTheme", "Restore Defaults", "恢复默认值"},
    {"QMessageBox", "Show Details...", "显示详细信息..."},
    {"QMessageBox", "Hide Details...", "隐藏详细信息..."},
    {"QFileDialog", "&Open", "打开(&O)"},
    {"QFileDialog", "&Save", "保存(&S)"},
    {"QFileDialog", "&Choose", "选择(&C)"},
    {"QFileDialog", "Open", "打开"},
    {"QFileDialog", "Cancel", "取消"},
    {"QFileDialog", "Look in:", "查找范围："},
    {"QFileDialog", "File &name:", "文件名(&N)："},
    {"QFileDialog", "Files of type:", "文件类型："},
    {"QFileDialog", "Back", "后退"},
    {"QFileDialog", "Forward", "前进"},
    {"QFileDialog", "Parent Directory", "上一级"},
    {"QFileDialog", "Create New Folder", "新建文件夹"},
    {"QFileDialog", "List View", "列表"},
    {"QFileDialog", "Detail View", "详细信息"},
    {"QFileDialog", "All Files (*)", "所有文件 (*)"},
    {"QFileDialog", "My Computer", "我的电脑"},
    {"QFileSystemModel", "Name", "名称"},
    {"QFileSystemModel", "Size", "大小"},
    {"QFileSystemModel", "Type", "类型"},
    {"QFileSystemModel", "Date Modified", "修改日期"},
    {"QLineEdit", "&Undo", "撤销(&U)"},
    {"QLineEdit", "&Redo", "重做(&R)"},
    {"QLineEdit", "Cu&t", "剪切(&T)"},
    {"QLineEdit", "&Copy", "复制(&C)"},
    {"QLineEdit", "&Paste", "粘贴(&P)"},
    {"QLineEdit", "Delete", "删除"},
    {"QLineEdit", "Select All", "全选"},
};

class DialogTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No translation file is loaded, so the base class would report itself empty and
    // installTranslator() would not count the installation as a success.
    bool isEmpty() const override { return false; }
    // Disambiguation and plural number are ignored: one pair has one wording.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override {
        return dialogText(context, source);
    }
};

}  // namespace

// Both parts must match: in "QFileDialog", "&Open" gives "打开(&O)" but "Open" gives "打开". The scan
// is linear and the first match wins, so a duplicate row further down would have no effect.
QString dialogText(const char* context, const char* source) {
    // strcmp() must not be given a null pointer.
    if (!context || !source) return {};
    for (const Text& t : kTexts)
        if (std::strcmp(t.context, context) == 0 && std::strcmp(t.source, source) == 0) return QString::fromUtf8(t.chinese);
    // Null rather than the source text: Qt reads a null string as "not translated" and goes on
    // searching.
    return {};
}

void installDialogTexts() {
    static DialogTranslator* installed = nullptr;
    // A call before the application object exists leaves the pointer null, so a later call can
    // still install.
    if (installed || !QCoreApplication::instance()) return;
    // The application is the parent and deletes the translator with itself.
    installed = new DialogTranslator(QCoreApplication::instance());
    // Qt asks the most recently installed translator first, so one added later takes precedence
    // over this table.
    QCoreApplication::installTranslator(installed);
}

}  // namespace zelk
